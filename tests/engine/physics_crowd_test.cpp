// Stacks of colliders at one spot: the pair work and the events stay bounded, with one warning
// naming the scene object, and a collider left out joins in again once it moves.
#include <gtest/gtest.h>

#include <string>

#include "engine/physics.h"
#include "engine/sinks.h"

namespace sy {
namespace {

class EnterCount : public Component {
 public:
  int enters = 0;
  void OnTriggerEnter(Collider&) override { ++enters; }
};
SY_COMPONENT(EnterCount);

class PhysicsCrowdTest : public ::testing::Test {
 public:
  PhysicsWorld& physics() { return world.System<PhysicsWorld>(); }
  Node* Copy(const char* name, Vec3 pos, bool trigger, bool body) {
    Node* n = world.CreateNode(name, stack);
    n->SetPosition(pos);
    auto* c = n->AddComponent<BoxCollider>();
    c->isTrigger = trigger;
    if (body) n->AddComponent<Rigidbody>()->isKinematic = true;
    return n;
  }
  size_t Warnings() {
    size_t n = 0;
    for (const std::string& l : world.log().Lines())
      n += l.find("colliders of this size stand at this spot") != l.npos;
    return n;
  }
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) physics().FixedStep(Time::kFixedDeltaTime);
  }

  World world;
  Node* stack = world.CreateNode("Stack");
};

struct CrowdCase {
  const char* name;
  bool trigger;  // the copies
  bool body;     // each copy on a kinematic body of its own
};

class PhysicsCrowdCases : public PhysicsCrowdTest,
                          public ::testing::WithParamInterface<CrowdCase> {};

// 3000 copies at one spot and a kinematic trigger walking into them: at most the cap pair with
// it or with each other, whatever the copies are.
TEST_P(PhysicsCrowdCases, StackedCopiesPairBoundedAndWarnOnce) {
  constexpr int kCopies = 3000;
  const size_t cap = 256;
  for (int i = 0; i < kCopies; ++i) Copy("T", {0, 0.5f, 0}, GetParam().trigger, GetParam().body);
  Node* walker = world.CreateNode("Walker");
  walker->SetPosition({5, 0.5f, 0});
  walker->AddComponent<EnterCount>();
  walker->AddComponent<SphereCollider>()->isTrigger = true;
  walker->AddComponent<Rigidbody>()->isKinematic = true;
  Step();
  walker->SetPosition({0, 0.5f, 0});
  Step(2);
  EXPECT_EQ(walker->GetComponent<EnterCount>()->enters, static_cast<int>(cap));
  // Copies that pair among themselves (triggers on bodies) make cap^2/2 pairs at most.
  const size_t among = GetParam().body && GetParam().trigger ? cap * (cap - 1) / 2 : 0;
  EXPECT_LE(physics().broadphasePairCount(), cap + among + 1);
  EXPECT_EQ(physics().triggerPairCount(), cap + among);
  EXPECT_EQ(physics().crowdedOutCount(), kCopies - cap);
  EXPECT_EQ(Warnings(), 1u);
  EXPECT_NE(world.log().Lines().back().find("BoxCollider on \"Stack/T\""), std::string::npos)
      << world.log().Lines().back();
}

INSTANTIATE_TEST_SUITE_P(Copies, PhysicsCrowdCases,
                         ::testing::Values(CrowdCase{"StaticTriggers", true, false},
                                           CrowdCase{"Scenery", false, false},
                                           CrowdCase{"TriggersOnBodies", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The spot frees as copies go, and a copy left out joins in where it moves to.
TEST_F(PhysicsCrowdTest, LeftOutCopyJoinsWhenItMovesOrTheSpotFrees) {
  std::vector<Node*> copies;
  for (int i = 0; i < 300; ++i) copies.push_back(Copy("T", {0, 0.5f, 0}, true, false));
  Node* walker = world.CreateNode("Walker");
  walker->SetPosition({10, 0.5f, 0});
  walker->AddComponent<EnterCount>();
  walker->AddComponent<SphereCollider>()->isTrigger = true;
  walker->AddComponent<Rigidbody>()->isKinematic = true;
  Step();
  // The last copy was left out; moved next to the walker, it is in again.
  copies.back()->SetPosition({10, 0.5f, 0.2f});
  Step();
  EXPECT_EQ(walker->GetComponent<EnterCount>()->enters, 1);
  EXPECT_EQ(physics().triggerPairCount(), 1u);
  EXPECT_EQ(Warnings(), 1u);
  // Moving a counted copy away frees its place at the spot for good: re-enabled, one more copy
  // that was left out finds room there.
  copies[0]->SetPosition({-10, 0.5f, 0});
  Step();
  copies[299 - 1]->SetActive(false);
  copies[299 - 1]->SetActive(true);
  walker->SetPosition({0, 0.5f, 0});
  Step(2);
  EXPECT_EQ(walker->GetComponent<EnterCount>()->enters, 1 + 256);
  EXPECT_EQ(physics().crowdedOutCount(), 300u - 256 - 2);
}

}  // namespace
}  // namespace sy

namespace sy {
namespace {

// A body of the copies' own size that starts inside the stack is not one of the stack.
TEST_F(PhysicsCrowdTest, BodyStartingInAStackOfSceneryStillHearsIt) {
  for (int i = 0; i < 300; ++i) Copy("T", {0, 0.5f, 0}, true, false);
  Node* walker = world.CreateNode("Walker");
  walker->SetPosition({0, 0.5f, 0});
  walker->AddComponent<EnterCount>();
  walker->AddComponent<BoxCollider>()->isTrigger = true;
  walker->AddComponent<Rigidbody>()->isKinematic = true;
  Step();
  EXPECT_EQ(walker->GetComponent<EnterCount>()->enters, 256);
}

}  // namespace
}  // namespace sy
