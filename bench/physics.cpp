// Physics step cost: 5000 static colliders and 200 trigger volumes on
// kinematic bodies that move every step (swept, as kinematic bodies are by
// default, and not), next to a naive all-pairs bounding box test on the same
// data (200 x 5200 tests per step). The naive test only finds box overlaps;
// the physics step also tests the exact shapes, tracks Enter/Stay/Exit and
// calls the handlers. Then the runner on the item road (a swept body among
// 100 triggers, with and without a foot stack riding on it) and the idle
// walk's character move among 200 solid colliders.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

  explicit Scene(bool sweep = true) {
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
      auto* rb = n->AddComponent<sy::Rigidbody>();
      rb->isKinematic = true;
      rb->sweepTriggers = sweep;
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

// STACKYARD_BENCH_STEPS=n runs the step benchmarks for exactly n timed steps: instruction
// counts of two such runs differ by the steps alone, the scene's build and first steps left out.
void FixedSteps(benchmark::internal::Benchmark* b) {
  if (const char* steps = std::getenv("STACKYARD_BENCH_STEPS"))
    if (const long n = std::strtol(steps, nullptr, 10); n > 0) b->Iterations(n);
}

void BM_PhysicsStep(benchmark::State& state) {
  Scene scene(state.range(0) != 0);
  int step = 0;
  for (; step < 10; ++step) {  // settle the broadphase
    scene.Move(step);
    scene.physics().FixedStep(kDt);
  }
  EventCounter::events = 0;
  size_t pairs = 0, bp = 0;
  for (auto _ : state) {
    scene.Move(step++);
    scene.physics().FixedStep(kDt);
    pairs += scene.physics().triggerPairCount();
    bp += scene.physics().broadphasePairCount();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["overlaps"] = static_cast<double>(pairs) / n;
  state.counters["candidates"] = static_cast<double>(bp) / n;
  state.counters["events"] = static_cast<double>(EventCounter::events) / n;
}
BENCHMARK(BM_PhysicsStep)
    ->ArgName("sweep")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(FixedSteps);

// The same scene with nothing moving: the fixed cost of 5200 colliders.
void BM_PhysicsStepIdle(benchmark::State& state) {
  Scene scene;
  scene.Move(0);
  for (int i = 0; i < 10; ++i) scene.physics().FixedStep(kDt);
  for (auto _ : state) scene.physics().FixedStep(kDt);
}
BENCHMARK(BM_PhysicsStepIdle)->Unit(benchmark::kMicrosecond)->Apply(FixedSteps);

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

// The item road: 100 thin triggers (items and hazards in three lanes, 3 units
// apart) between solid side fences, and the runner's kinematic root with
// `range(0)` items riding on its foot, 2.4 units a step (1.2 a frame at 30
// frames a second), back and forth along the road.
void BM_RunnerRoad(benchmark::State& state) {
  sy::World world;
  constexpr int kTriggers = 100;
  constexpr float kLength = kTriggers * 3.f;
  for (int i = 0; i < kTriggers; ++i) {
    sy::Node* n = world.CreateNode("T");
    n->SetPosition({static_cast<float>(i % 3 - 1) * 3, 0.5f, static_cast<float>(i) * 3});
    n->AddComponent<EventCounter>();
    auto* c = n->AddComponent<sy::BoxCollider>();
    c->size = {1.5f, 1, 0.5f};
    c->isTrigger = true;
  }
  for (const float side : {-9.f, 9.f}) {
    sy::Node* n = world.CreateNode("Fence");
    n->SetPosition({side, 1, kLength / 2});
    n->AddComponent<sy::BoxCollider>()->size = {0.2f, 2, kLength};
  }
  sy::Node* runner = world.CreateNode("Runner");
  runner->SetPosition({0, 0, -5});
  auto* body = runner->AddComponent<sy::BoxCollider>();
  body->center = {0, 1.6f, 0};
  body->size = {1.4f, 3.2f, 1.4f};
  runner->AddComponent<sy::Rigidbody>()->isKinematic = true;
  sy::Node* foot = world.CreateNode("Foot", runner);
  for (int i = 0; i < state.range(0); ++i) {
    sy::Node* item = world.CreateNode("Item", foot);
    item->SetLocalPosition({0, 1.5f * static_cast<float>(i), 0});
    item->AddComponent<sy::BoxCollider>()->size = {1, 0.5f, 1};
  }
  sy::PhysicsWorld& physics = world.System<sy::PhysicsWorld>();
  physics.FixedStep(kDt);
  float dir = 1;
  EventCounter::events = 0;
  for (auto _ : state) {
    const float z = runner->position().z;
    if (z > kLength + 5) dir = -1;
    if (z < -5) dir = 1;
    // A swerve as well, so the stack meets the other lanes.
    runner->SetPosition({std::sin(z * 0.05f) * 4, 0, z + dir * 2.4f});
    physics.FixedStep(kDt);
  }
  state.counters["events"] =
      static_cast<double>(EventCounter::events) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RunnerRoad)->ArgName("riders")->Arg(0)->Arg(30)->Unit(benchmark::kMicrosecond);

// The idle walk: one character move (MoveKinematic) of 0.5 units a step
// among 200 solid boxes (desks, fences) and 50 triggers, circling through
// the site so it keeps meeting and sliding along obstacles.
void BM_CharacterMove(benchmark::State& state) {
  sy::World world;
  for (int i = 0; i < 250; ++i) {
    sy::Node* n = world.CreateNode("S");
    n->SetPosition({static_cast<float>(i % 16) * 5, 1, static_cast<float>(i / 16) * 5});
    auto* c = n->AddComponent<sy::BoxCollider>();
    c->size = {2, 2, 1 + static_cast<float>(i % 3)};
    c->isTrigger = i % 5 == 0;
  }
  sy::Node* walker = world.CreateNode("Walker");
  walker->SetPosition({2.5f, 0, 2.5f});
  auto* shape = walker->AddComponent<sy::BoxCollider>();
  shape->center = {0, 1.6f, 0};
  shape->size = {1.4f, 3.2f, 1.4f};
  walker->AddComponent<sy::Rigidbody>()->isKinematic = true;
  sy::PhysicsWorld& physics = world.System<sy::PhysicsWorld>();
  physics.FixedStep(kDt);
  int step = 0;
  double moved = 0;
  for (auto _ : state) {
    const float a = static_cast<float>(step++) * 0.01f;
    const sy::Vec3 d = physics.MoveKinematic(*shape, sy::Vec3(std::cos(a), 0, std::sin(a)) * 0.5f);
    walker->Translate(d);
    moved += glm::length(d);
  }
  state.counters["moved"] = moved / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CharacterMove)->Unit(benchmark::kMicrosecond);

// A scene file's worst case: `range(0)` trigger copies stacked at one spot (range(1) = 0), or
// spread on a grid 2 units apart (1), and a kinematic trigger standing in them; built and
// stepped 3 times per iteration. Past 256 at one spot the copies are left out (with one
// warning), so the stack costs less than the same number spread out.
void BM_StackedTriggers(benchmark::State& state) {
  const int copies = static_cast<int>(state.range(0));
  const bool spread = state.range(1) != 0;
  size_t pairs = 0;
  for (auto _ : state) {
    sy::World world;
    for (int i = 0; i < copies; ++i) {
      sy::Node* n = world.CreateNode("T");
      n->SetPosition(spread ? sy::Vec3((i % 200) * 2.f, 0.5f, (i / 200) * 2.f)
                            : sy::Vec3(0, 0.5f, 0));
      auto* c = n->AddComponent<sy::BoxCollider>();
      c->isTrigger = true;
    }
    sy::Node* walker = world.CreateNode("Walker");
    walker->SetPosition({0, 0.5f, 0});
    walker->AddComponent<sy::SphereCollider>()->isTrigger = true;
    walker->AddComponent<sy::Rigidbody>()->isKinematic = true;
    sy::PhysicsWorld& physics = world.System<sy::PhysicsWorld>();
    for (int step = 0; step < 3; ++step) physics.FixedStep(kDt);
    pairs += physics.triggerPairCount();
  }
  state.counters["pairs"] = static_cast<double>(pairs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StackedTriggers)
    ->ArgNames({"copies", "spread"})
    ->ArgsProduct({{12500, 25000, 50000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
