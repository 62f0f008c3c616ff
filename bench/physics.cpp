// Physics step cost: 5000 static colliders and 200 trigger volumes on
// kinematic bodies that move every step, next to a naive all-pairs bounding
// box test on the same data (200 x 5200 tests per step). The naive test only
// finds box overlaps; the physics step also tests the exact shapes, tracks
// Enter/Stay/Exit and calls the handlers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/physics.h"

namespace {

constexpr int kStatics = 5000;
constexpr int kMovers = 200;
constexpr float kDt = sy::Time::kFixedDeltaTime;

class EventCounter : public sy::Component {
 public:
  static inline long events = 0;
  void OnTriggerEnter(sy::Collider&) override { ++events; }
  void OnTriggerStay(sy::Collider&) override { ++events; }
  void OnTriggerExit(sy::Collider&) override { ++events; }
};
SY_COMPONENT(EventCounter);

struct Aabb {
  sy::Vec3 min, max;
};

bool Overlaps(const Aabb& a, const Aabb& b) {
  return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
         a.min.z <= b.max.z && a.max.z >= b.min.z;
}

// Scenery on a 100 x 50 grid (boxes, spheres, capsules of varied size) and
// movers that circle around their start point, crossing several cells a second.
struct Scene {
  sy::World world;
  std::vector<sy::Node*> movers;
  std::vector<sy::Vec3> moverHome;
  std::vector<Aabb> staticBounds;
  static constexpr float kMoverRadius = 0.6f;

  Scene() {
    for (int i = 0; i < kStatics; ++i) {
      const int gx = i % 100, gz = i / 100;
      sy::Node* n = world.CreateNode("S");
      const sy::Vec3 p{gx * 2.f, 0.5f, gz * 2.f};
      n->SetPosition(p);
      const float s = 0.8f + 0.1f * static_cast<float>(i % 5);
      sy::Vec3 half;
      switch (i % 10) {
        case 0:
        case 1:
          n->AddComponent<sy::SphereCollider>()->radius = s * 0.5f;
          half = sy::Vec3(s * 0.5f);
          break;
        case 2: {
          auto* c = n->AddComponent<sy::CapsuleCollider>();
          c->radius = 0.3f;
          c->height = s * 1.5f;
          half = {0.3f, s * 0.75f, 0.3f};
          break;
        }
        default:
          n->AddComponent<sy::BoxCollider>()->size = sy::Vec3(s);
          half = sy::Vec3(s * 0.5f);
          break;
      }
      staticBounds.push_back({p - half, p + half});
    }
    for (int i = 0; i < kMovers; ++i) {
      sy::Node* n = world.CreateNode("M");
      const sy::Vec3 home{static_cast<float>(i % 20) * 10.f + 1, 0.5f,
                          static_cast<float>(i / 20) * 10.f + 1};
      n->SetPosition(home);
      n->AddComponent<EventCounter>();
      auto* c = n->AddComponent<sy::SphereCollider>();
      c->radius = kMoverRadius;
      c->isTrigger = true;
      n->AddComponent<sy::Rigidbody>()->isKinematic = true;
      movers.push_back(n);
      moverHome.push_back(home);
    }
  }

  void Move(int step) {
    const float t = static_cast<float>(step) * kDt;
    for (int i = 0; i < kMovers; ++i) {
      const float a = t * 2.f + static_cast<float>(i);
      movers[static_cast<size_t>(i)]->SetPosition(moverHome[static_cast<size_t>(i)] +
                                                  sy::Vec3(std::cos(a) * 3, 0, std::sin(a) * 3));
    }
  }

  sy::PhysicsWorld& physics() { return world.System<sy::PhysicsWorld>(); }
};

void BM_PhysicsStep(benchmark::State& state) {
  Scene scene;
  int step = 0;
  for (; step < 10; ++step) {  // settle the broadphase
    scene.Move(step);
    scene.physics().FixedStep(kDt);
  }
  EventCounter::events = 0;
  size_t pairs = 0;
  for (auto _ : state) {
    scene.Move(step++);
    scene.physics().FixedStep(kDt);
    pairs += scene.physics().triggerPairCount();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["overlaps"] = static_cast<double>(pairs) / n;
  state.counters["events"] = static_cast<double>(EventCounter::events) / n;
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);

// The same scene with nothing moving: the fixed cost of 5200 colliders.
void BM_PhysicsStepIdle(benchmark::State& state) {
  Scene scene;
  scene.Move(0);
  for (int i = 0; i < 10; ++i) scene.physics().FixedStep(kDt);
  for (auto _ : state) scene.physics().FixedStep(kDt);
}
BENCHMARK(BM_PhysicsStepIdle)->Unit(benchmark::kMicrosecond);

// Naive: every mover's box against every collider's box (static and moving).
void BM_NaiveAllPairs(benchmark::State& state) {
  Scene scene;
  std::vector<Aabb> all = scene.staticBounds;
  all.resize(kStatics + kMovers);
  int step = 10;
  size_t overlaps = 0;
  const sy::Vec3 r(Scene::kMoverRadius);
  for (auto _ : state) {
    scene.Move(step++);
    for (int i = 0; i < kMovers; ++i) {
      const sy::Vec3 p = scene.movers[static_cast<size_t>(i)]->position();
      all[static_cast<size_t>(kStatics + i)] = {p - r, p + r};
    }
    for (int i = 0; i < kMovers; ++i) {
      const Aabb& m = all[static_cast<size_t>(kStatics + i)];
      for (size_t j = 0; j < all.size(); ++j)
        if (j != static_cast<size_t>(kStatics + i) && Overlaps(m, all[j])) ++overlaps;
    }
    benchmark::DoNotOptimize(overlaps);
  }
  state.counters["overlaps"] =
      static_cast<double>(overlaps) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_NaiveAllPairs)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
