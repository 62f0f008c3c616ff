// A trigger without a body that turns in place every step is placed exactly only when something
// tests against it. Whatever meets it later (a body arriving, a sweep, a ray, an overlap query)
// must see where it is now, not where it was last placed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/physics.h"
#include "engine/world.h"

namespace sy {
namespace {

std::vector<std::string>* g_events = nullptr;

class TurnLog : public Component {
 public:
  void OnTriggerEnter(Collider&) override { g_events->push_back("Enter"); }
  void OnTriggerExit(Collider&) override { g_events->push_back("Exit"); }
};
SY_COMPONENT(TurnLog);

constexpr float kProbeRadius = 0.25f;
constexpr Vec3 kFar{50, 0, 0};

class TurningTrigger : public ::testing::Test {
 protected:
  TurningTrigger() {
    g_events = &events;
    world.System<PhysicsWorld>();
    pivot = world.CreateNode("Pivot");
    // An arm 6 long from its node's origin along local +z, like a swinging hazard.
    arm = world.CreateNode("Arm", pivot);
    auto* box = arm->AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->center = {0, 0, 3};
    box->size = {1, 1, 6};
    probe = world.CreateNode("Probe");
    probe->SetPosition(kFar);
    probe->AddComponent<SphereCollider>()->radius = kProbeRadius;
    body = probe->AddComponent<Rigidbody>();
    body->isKinematic = true;
    body->useGravity = false;
    probe->AddComponent<TurnLog>();
  }
  ~TurningTrigger() override { g_events = nullptr; }

  std::vector<std::string> Step() {
    world.Tick(Time::kFixedDeltaTime);
    std::vector<std::string> out;
    out.swap(events);
    return out;
  }
  void Turn(float deg) { arm->SetLocalEulerAngles({0, deg, 0}); }
  // Steps with the probe far away, turning the arm: it is left unplaced all along.
  void SpinAlone(int steps) {
    for (int i = 0; i < steps; ++i) {
      Turn(static_cast<float>(i * 7));
      EXPECT_TRUE(Step().empty());
    }
  }
  // Does the probe's sphere overlap the arm as the nodes stand?
  bool Overlaps() const {
    const Vec3 p = arm->InverseTransformPoint(probe->position());
    const float dx = std::max(std::abs(p.x) - 0.5f, 0.f);
    const float dy = std::max(std::abs(p.y) - 0.5f, 0.f);
    const float dz = std::max({-p.z, p.z - 6, 0.f});
    return dx * dx + dy * dy + dz * dz < kProbeRadius * kProbeRadius;
  }

  World world;
  std::vector<std::string> events;
  Node* pivot = nullptr;
  Node* arm = nullptr;
  Node* probe = nullptr;
  Rigidbody* body = nullptr;
};

TEST_F(TurningTrigger, ABodyArrivingLaterGetsExactEntersAndExits) {
  SpinAlone(40);
  body->sweepTriggers = false;  // the step positions alone decide here
  probe->SetPosition({0, 0, 4.5f});
  bool inside = false;
  int enters = 0;
  // Two full turns in 5 degree steps; the edges (9.6 degrees either side of the probe's
  // bearing) never fall on a step.
  for (int deg = 0; deg <= 720; deg += 5) {
    Turn(static_cast<float>(deg));
    const bool now = Overlaps();
    std::vector<std::string> want;
    if (now != inside) want.push_back(now ? "Enter" : "Exit");
    enters += now && !inside;
    inside = now;
    EXPECT_EQ(Step(), want) << deg << " degrees";
  }
  EXPECT_EQ(enters, 3);  // at the start and once per turn
}

TEST_F(TurningTrigger, ASweepPastItSeesItsCurrentTurn) {
  struct Case {
    float deg;
    bool crossed;
  };
  // The probe jumps from x = -3 to 3 along z = 4.5: across the arm when it points along z. The
  // arm turns to its angle in that same step.
  for (const Case& c : {Case{0, true}, Case{90, false}, Case{180, false}, Case{360, true}}) {
    body->sweepTriggers = false;
    probe->SetPosition(kFar);
    SpinAlone(10);
    Turn(c.deg + 90);
    probe->SetPosition({-3, 0, 4.5f});
    EXPECT_TRUE(Step().empty()) << c.deg;
    body->sweepTriggers = true;
    EXPECT_TRUE(Step().empty()) << c.deg;
    Turn(c.deg);
    probe->SetPosition({3, 0, 4.5f});
    const std::vector<std::string> want =
        c.crossed ? std::vector<std::string>{"Enter", "Exit"} : std::vector<std::string>{};
    EXPECT_EQ(Step(), want) << c.deg << " degrees";
  }
}

TEST_F(TurningTrigger, RaysAndOverlapsSeeItsCurrentTurn) {
  PhysicsWorld& physics = *world.FindSystem<PhysicsWorld>();
  SpinAlone(20);
  for (float deg : {0.f, 90.f, 180.f, 270.f, 30.f}) {
    Turn(deg);
    Step();
    Turn(deg);  // unchanged: still where the step left it
    // Where the arm's middle is now, and where it was a quarter turn ago.
    const Vec3 tip = arm->TransformPoint({0, 0, 4.5f});
    const Vec3 before = Vec3(glm::angleAxis(glm::radians(-90.f), Vec3(0, 1, 0)) * tip);
    RaycastHit hit;
    EXPECT_TRUE(physics.Raycast(tip + Vec3(0, 5, 0), {0, -1, 0}, 10, &hit, true)) << deg;
    EXPECT_EQ(hit.node(), arm) << deg;
    EXPECT_FALSE(physics.Raycast(before + Vec3(0, 5, 0), {0, -1, 0}, 10, nullptr, true)) << deg;
    EXPECT_EQ(physics.OverlapSphere(tip, 0.1f, true).size(), 1u) << deg;
    EXPECT_TRUE(physics.OverlapSphere(before, 0.1f, true).empty()) << deg;
    // A turn by code after the step, before any sync: the query syncs first.
    Turn(deg + 90);
    EXPECT_FALSE(physics.Raycast(tip + Vec3(0, 5, 0), {0, -1, 0}, 10, nullptr, true)) << deg;
  }
}

TEST_F(TurningTrigger, MovingItOrWhatCarriesItPlacesItAgain) {
  // Each change brings the resting arm (along +z, 6 long) onto a probe it missed, then back.
  Node* elsewhere = world.CreateNode("Elsewhere");
  elsewhere->SetPosition({20, 0, 0});
  struct Case {
    const char* what;
    Vec3 probeAt;
    void (*change)(Node& pivot, Node& arm, Node& elsewhere, bool there);
  };
  const Case cases[] = {
      {"arm moved",
       {20, 0, 4.5f},
       [](Node&, Node& arm, Node&, bool there) {
         arm.SetLocalPosition(there ? Vec3(20, 0, 0) : Vec3(0));
       }},
      {"pivot moved",
       {20, 0, 4.5f},
       [](Node& pivot, Node&, Node&, bool there) {
         pivot.SetLocalPosition(there ? Vec3(20, 0, 0) : Vec3(0));
       }},
      {"arm re-parented",
       {20, 0, 4.5f},
       [](Node& pivot, Node& arm, Node& elsewhere, bool there) {
         arm.SetParent(there ? &elsewhere : &pivot, false);
       }},
      {"arm scaled",
       {0, 0, 8},
       [](Node&, Node& arm, Node&, bool there) {
         arm.SetLocalScale({1, 1, there ? 1.5f : 1});
       }},
  };
  for (const Case& c : cases) {
    probe->SetPosition(c.probeAt);
    SpinAlone(15);
    Turn(0);
    EXPECT_TRUE(Step().empty()) << c.what;
    c.change(*pivot, *arm, *elsewhere, true);
    EXPECT_EQ(Step(), std::vector<std::string>{"Enter"}) << c.what;
    c.change(*pivot, *arm, *elsewhere, false);
    EXPECT_EQ(Step(), std::vector<std::string>{"Exit"}) << c.what;
  }
}

}  // namespace
}  // namespace sy
