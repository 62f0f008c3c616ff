// A busy kinematic scene, step by step: scenery and triggers of every shape (some turning in
// place, some relocated now and then, one destroyed), bodies circling, turning and pausing, some
// sweeping, one flipping isTrigger, one collider switched off and on. The whole event sequence
// is pinned: how trigger pairs are found must never change which events arrive, or their order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/physics.h"
#include "engine/world.h"

namespace sy {
namespace {

uint64_t g_digest = 0;
long g_count = 0;
int g_step = 0;

void Mix(const std::string& s) {
  for (const char ch : s) g_digest = (g_digest ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
  ++g_count;
}

class MixLog : public Component {
 public:
  void Note(const char* what, Collider& other) {
    Mix(std::to_string(g_step) + node().name() + what + other.node().name());
  }
  void OnTriggerEnter(Collider& o) override { Note("+", o); }
  void OnTriggerStay(Collider& o) override { Note("=", o); }
  void OnTriggerExit(Collider& o) override { Note("-", o); }
};
SY_COMPONENT(MixLog);

struct SceneRun {
  uint64_t digest;
  long events;
};

SceneRun MixedScene(int steps) {
  g_digest = 1469598103934665603ull;
  g_count = 0;
  World world;
  world.System<PhysicsWorld>();
  const auto shape = [](Node* n, int kind, float s) -> Collider* {
    switch (kind % 3) {
      case 0: {
        auto* c = n->AddComponent<BoxCollider>();
        c->size = Vec3(s, s * 0.7f, s * 1.3f);
        return c;
      }
      case 1: {
        auto* c = n->AddComponent<SphereCollider>();
        c->radius = s * 0.5f;
        return c;
      }
      default: {
        auto* c = n->AddComponent<CapsuleCollider>();
        c->radius = s * 0.25f;
        c->height = s * 1.4f;
        c->direction = kind % 2 == 0 ? 1 : 0;
        return c;
      }
    }
  };
  std::vector<Node*> statics, turning, movers;
  for (int i = 0; i < 2000; ++i) {
    Node* n = world.CreateNode("S" + std::to_string(i));
    n->SetPosition({static_cast<float>(i % 50) * 1.7f, 0.5f * static_cast<float>(i % 3),
                    static_cast<float>(i / 50) * 1.7f});
    n->SetEulerAngles({0, static_cast<float>(i * 37 % 360), 0});
    n->AddComponent<MixLog>();
    shape(n, i, 0.6f + 0.1f * static_cast<float>(i % 7))->isTrigger = i % 3 != 0;
    statics.push_back(n);
    if (i % 97 == 5) turning.push_back(n);
  }
  for (int i = 0; i < 120; ++i) {
    Node* n = world.CreateNode("M" + std::to_string(i));
    n->AddComponent<MixLog>();
    Collider* c = shape(n, i, 0.8f);
    c->isTrigger = i % 4 != 0;  // every fourth is a solid kinematic body
    auto* rb = n->AddComponent<Rigidbody>();
    rb->isKinematic = true;
    rb->sweepTriggers = i % 2 == 0;
    movers.push_back(n);
  }
  Collider* flipper = movers[3]->GetComponent<Collider>();
  Collider* blinker = movers[7]->GetComponent<Collider>();
  for (g_step = 0; g_step < steps; ++g_step) {
    const float t = static_cast<float>(g_step) * Time::kFixedDeltaTime;
    for (size_t i = 0; i < movers.size(); ++i) {
      const float fi = static_cast<float>(i);
      if ((g_step / 40 + static_cast<int>(i)) % 5 == 0) continue;  // pausing
      const float speed = 1.f + static_cast<float>(i % 6);         // up to fast movers
      const float a = t * speed + fi;
      const Vec3 home{static_cast<float>(i % 12) * 7 + 3, 0.4f, static_cast<float>(i / 12) * 8 + 3};
      movers[i]->SetPosition(home + Vec3(std::cos(a) * 4, 0, std::sin(a) * 3));
      movers[i]->SetEulerAngles({0, t * 90 * fi, 0});
    }
    for (Node* n : turning) n->SetEulerAngles({0, t * 200, t * 50});
    if (g_step % 150 == 75) flipper->isTrigger = !flipper->isTrigger;
    if (g_step % 90 == 30) blinker->SetEnabled(!blinker->enabled());
    if (g_step % 60 == 20) {  // relocate some scenery
      Node* n = statics[static_cast<size_t>(g_step * 13 % 2000)];
      n->SetPosition(n->position() + Vec3(1.1f, 0, -0.9f));
    }
    if (g_step == 700) world.Destroy(statics[777]);
    world.Tick(Time::kFixedDeltaTime);
  }
  return {g_digest, g_count};
}

TEST(PhysicsMixedScene, EventSequenceIsPinned) {
  const SceneRun run = MixedScene(1500);
  EXPECT_GT(run.events, 10000);
  EXPECT_EQ(run.digest, 11482954311193276153ull) << "events " << run.events;
}

}  // namespace
}  // namespace sy
