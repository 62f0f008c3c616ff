// Moving colliders without a body keep a wider box in the broadphase than they fill; events
// must still follow the shapes exactly: a bar turning in place and a box sliding past a body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics.h"
#include "engine/world.h"

namespace sy {
namespace {

std::vector<std::string>* g_events = nullptr;

class EventLog : public Component {
 public:
  void OnTriggerEnter(Collider&) override { g_events->push_back("Enter"); }
  void OnTriggerExit(Collider&) override { g_events->push_back("Exit"); }
};
SY_COMPONENT(EventLog);

class WideBounds : public ::testing::Test {
 protected:
  WideBounds() {
    g_events = &events;
    world.System<PhysicsWorld>();
    Node* probe = world.CreateNode("Probe");
    probe->SetPosition({3, 0, 0});
    probe->AddComponent<SphereCollider>()->radius = 0.25f;
    auto* rb = probe->AddComponent<Rigidbody>();
    rb->isKinematic = true;
    rb->useGravity = false;
    probe->AddComponent<EventLog>();
  }
  ~WideBounds() override { g_events = nullptr; }
  std::vector<std::string> Step() {
    world.Tick(Time::kFixedDeltaTime);
    std::vector<std::string> out;
    out.swap(events);
    return out;
  }
  Node* Trigger(Vec3 at, Vec3 size) {
    Node* n = world.CreateNode("Trigger");
    n->SetPosition(at);
    auto* box = n->AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = size;
    return n;
  }

  World world;
  std::vector<std::string> events;
};

TEST_F(WideBounds, ABarTurningInPlaceMeetsTheProbeOnlyWhereItReaches) {
  // 8 long along x, 1 wide: it covers the probe (3 out, radius 0.25) while 3 |sin a| < 0.75,
  // i.e. within 14.5 degrees of either end of the turn.
  Node* bar = Trigger({0, 0, 0}, {8, 1, 1});
  EXPECT_EQ(Step(), std::vector<std::string>{"Enter"});
  const std::vector<std::pair<int, const char*>> expected = {
      {20, "Exit"}, {170, "Enter"}, {200, "Exit"}, {350, "Enter"}};
  for (int deg = 10; deg <= 360; deg += 10) {
    bar->SetEulerAngles({0, static_cast<float>(deg), 0});
    std::vector<std::string> want;
    for (const auto& [at, what] : expected)
      if (at == deg) want.push_back(what);
    EXPECT_EQ(Step(), want) << deg << " degrees";
  }
}

TEST_F(WideBounds, ABoxSlidingPastEntersAndExitsAtTheRightSteps) {
  // A unit box sliding along x through the probe at x = 3 (radius 0.25): the shapes overlap
  // while the box's center is within 0.75 of 3, i.e. from x = 2.25 to 3.75 exclusive.
  Node* box = Trigger({0, 0, 0}, {1, 1, 1});
  Step();
  for (int i = 1; i <= 60; ++i) {
    const float x = 0.1f * static_cast<float>(i);
    box->SetPosition({x, 0, 0});
    const std::vector<std::string> e = Step();
    if (i == 23) {
      EXPECT_EQ(e, std::vector<std::string>{"Enter"}) << x;
    } else if (i == 38) {
      EXPECT_EQ(e, std::vector<std::string>{"Exit"}) << x;
    } else {
      EXPECT_TRUE(e.empty()) << x;
    }
  }
}

// A trigger that keeps sliding keeps the size it had only while nothing reshaped it: each case
// grows it (a field, its node's or its parent's scale) in a step where it also moved, so that it
// reaches the probe only as grown, then shrinks it back.
struct Reshape {
  const char* name;
  void (*grow)(Node& trigger, bool big);
};
const Reshape kReshapes[] = {
    {"box size",
     [](Node& n, bool big) { n.GetComponent<BoxCollider>()->size = Vec3(big ? 3.6f : 1, 1, 1); }},
    {"node scale", [](Node& n, bool big) { n.SetLocalScale(Vec3(big ? 3.6f : 1, 1, 1)); }},
    {"parent scale", [](Node& n, bool big) { n.parent()->SetLocalScale(Vec3(big ? 3.6f : 1)); }},
    {"sphere radius",
     [](Node& n, bool big) { n.GetComponent<SphereCollider>()->radius = big ? 1.8f : 0.5f; }},
    {"capsule height",
     [](Node& n, bool big) { n.GetComponent<CapsuleCollider>()->height = big ? 3.6f : 1; }},
};

TEST_F(WideBounds, ASlidingTriggerReshapedOnTheMoveMeetsTheProbeAsReshaped) {
  for (const Reshape& r : kReshapes) {
    SCOPED_TRACE(r.name);
    const std::string name = r.name;
    Node* parent = world.CreateNode("Carrier");
    Node* n = world.CreateNode("Slider");
    n->SetParent(parent);
    Collider* c = nullptr;
    if (name == "sphere radius") {
      c = n->AddComponent<SphereCollider>();
    } else if (name == "capsule height") {
      auto* cap = n->AddComponent<CapsuleCollider>();
      cap->direction = 0;
      cap->height = 1;
      c = cap;
    } else {
      c = n->AddComponent<BoxCollider>();
    }
    c->isTrigger = true;
    EXPECT_TRUE(Step().empty());
    // Moves only, so that the next reshape is the one change of its shape.
    for (float x : {0.5f, 1.f}) {
      n->SetLocalPosition({x, 0, 0});
      EXPECT_TRUE(Step().empty()) << x;
    }
    // At x = 1.1 (parent scaled: 1.1 * 3.6) a half length of 1.8 reaches past 2.75.
    n->SetLocalPosition({1.1f, 0, 0});
    r.grow(*n, true);
    EXPECT_EQ(Step(), std::vector<std::string>{"Enter"});
    n->SetLocalPosition({1.2f, 0, 0});
    r.grow(*n, false);
    EXPECT_EQ(Step(), std::vector<std::string>{"Exit"});
    world.Destroy(parent);
    Step();
  }
}

}  // namespace
}  // namespace sy
