// Swept triggers: a kinematic body that moves further in a step than a
// trigger is deep still enters and leaves it, at any frame rate; and trigger
// flags written by game code every frame or flipped under a body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics.h"

namespace sy {
namespace {

using Log = std::vector<std::string>;
Log* g_sweepLog = nullptr;

// Records every trigger call as "Node.Phase(OtherNode)".
class SweepLog : public Component {
 public:
  void OnTriggerEnter(Collider& o) override { Record("Enter", o); }
  void OnTriggerStay(Collider& o) override { Record("Stay", o); }
  void OnTriggerExit(Collider& o) override { Record("Exit", o); }

 private:
  void Record(const char* phase, const Collider& o) {
    if (g_sweepLog)
      g_sweepLog->push_back(node().name() + "." + phase + "(" + o.node().name() + ")");
  }
};
SY_COMPONENT(SweepLog);

class DeactivateOnEnter : public Component {
 public:
  Node* target = nullptr;
  void OnTriggerEnter(Collider&) override {
    if (target) target->SetActive(false);
  }
};
SY_COMPONENT(DeactivateOnEnter);

class SweepTest : public ::testing::Test {
 public:
  void SetUp() override { g_sweepLog = &log; }
  void TearDown() override { g_sweepLog = nullptr; }

  BoxCollider* Box(const char* name, Vec3 pos, Vec3 size, bool trigger, Node* parent = nullptr) {
    Node* n = world.CreateNode(name, parent);
    n->SetPosition(pos);
    n->AddComponent<SweepLog>();
    auto* b = n->AddComponent<BoxCollider>();
    b->size = size;
    b->isTrigger = trigger;
    return b;
  }
  // A kinematic mover with a solid box, like the runner's root.
  Node* Mover(Vec3 pos, Vec3 size = {1, 1, 0.2f}) {
    Node* m = &Box("M", pos, size, false)->node();
    m->AddComponent<Rigidbody>()->isKinematic = true;
    return m;
  }
  int Count(const std::string& entry) const {
    int n = 0;
    for (const std::string& e : log) n += e == entry;
    return n;
  }

  World world;
  Log log;
};

// --- crossing thin triggers at speed ---

struct CrossingCase {
  float depth;       // of the trigger, along the run
  float speed;       // units per second
  float frameDelta;  // seconds per frame; the mover moves once a frame
};

class Crossing : public SweepTest, public ::testing::WithParamInterface<CrossingCase> {};

TEST_P(Crossing, ExactlyOneEnterAndOneExitOnBothSides) {
  const CrossingCase c = GetParam();
  Box("T", {0, 0, 0}, {4, 4, c.depth}, true);
  const float perFrame = c.speed * c.frameDelta;
  // The start is offset so that the runs meet the trigger at different phases.
  Node* m = Mover({0, 0, -20 + perFrame * 0.37f});
  world.Tick(Time::kFixedDeltaTime);
  while (m->position().z < 20) {
    m->Translate({0, 0, perFrame});
    world.Tick(c.frameDelta);
  }
  world.Tick(0.1f);
  EXPECT_EQ(Count("T.Enter(M)"), 1);
  EXPECT_EQ(Count("M.Enter(T)"), 1);
  EXPECT_EQ(Count("T.Exit(M)"), 1);
  EXPECT_EQ(Count("M.Exit(T)"), 1);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "T.Enter(M)");
  EXPECT_EQ(log.back(), "M.Exit(T)");
}

std::vector<CrossingCase> CrossingCases() {
  std::vector<CrossingCase> out;
  for (const float depth : {0.05f, 0.5f, 2.f})
    for (const float speed : {24.f, 72.f, 400.f})
      for (const float dt : {1 / 30.f, 1 / 60.f, 1 / 144.f}) out.push_back({depth, speed, dt});
  return out;
}

INSTANTIATE_TEST_SUITE_P(DepthsSpeedsFrameRates, Crossing, ::testing::ValuesIn(CrossingCases()),
                         [](const auto& info) {
                           const CrossingCase& c = info.param;
                           return "d" + std::to_string(static_cast<int>(c.depth * 100)) + "_v" +
                                  std::to_string(static_cast<int>(c.speed)) + "_fps" +
                                  std::to_string(static_cast<int>(1 / c.frameDelta + 0.5f));
                         });

TEST_F(SweepTest, MoverThatStopsInsideEntersAndStays) {
  Box("T", {0, 0, 0}, {4, 4, 1}, true);
  Node* m = Mover({0, 0, -8});
  world.Tick(Time::kFixedDeltaTime);
  m->SetPosition({0, 0, 0.2f});  // one long jump that ends inside
  world.Tick(Time::kFixedDeltaTime);
  world.Tick(Time::kFixedDeltaTime);
  EXPECT_EQ(log, (Log{"T.Enter(M)", "M.Enter(T)", "T.Stay(M)", "M.Stay(T)"}));
}

TEST_F(SweepTest, ARiderUnderTheBodySweepsAndItsBodyHearsIt) {
  // An item riding on the runner's foot: a solid box on a child of the body.
  Node* root = world.CreateNode("Root");
  root->SetPosition({0, 0, -5});
  root->AddComponent<SweepLog>();
  root->AddComponent<Rigidbody>()->isKinematic = true;
  Box("Item", {0, 3, -5}, {1, 1, 0.2f}, false, root);
  Box("Obstacle", {0, 3, 0}, {2, 2, 0.1f}, true);
  world.Tick(Time::kFixedDeltaTime);
  root->Translate({0, 0, 10});
  world.Tick(Time::kFixedDeltaTime);
  EXPECT_EQ(log, (Log{"Item.Enter(Obstacle)", "Root.Enter(Obstacle)", "Obstacle.Enter(Item)",
                      "Item.Exit(Obstacle)", "Root.Exit(Obstacle)", "Obstacle.Exit(Item)"}));
}

TEST_F(SweepTest, CrossingsOfOneStepComeInCreationOrder) {
  Node* m = Mover({0, 0, 10});
  // Created A, B, C but crossed C, B, A.
  Box("A", {0, 0, -2}, {4, 4, 0.1f}, true);
  Box("B", {0, 0, 0}, {4, 4, 0.1f}, true);
  Box("C", {0, 0, 2}, {4, 4, 0.1f}, true);
  world.Tick(Time::kFixedDeltaTime);
  m->SetPosition({0, 0, -10});
  world.Tick(Time::kFixedDeltaTime);
  EXPECT_EQ(log,
            (Log{"M.Enter(A)", "A.Enter(M)", "M.Exit(A)", "A.Exit(M)", "M.Enter(B)", "B.Enter(M)",
                 "M.Exit(B)", "B.Exit(M)", "M.Enter(C)", "C.Enter(M)", "M.Exit(C)", "C.Exit(M)"}));
}

TEST_F(SweepTest, HandlerThatDeactivatesTheMoverDropsItsLaterCrossings) {
  Node* m = Mover({0, 0, 10});
  Box("A", {0, 0, -2}, {4, 4, 0.1f}, true)->node().AddComponent<DeactivateOnEnter>()->target = m;
  Box("B", {0, 0, 0}, {4, 4, 0.1f}, true);
  world.Tick(Time::kFixedDeltaTime);
  m->SetPosition({0, 0, -10});
  world.Tick(Time::kFixedDeltaTime);
  // The Exits are owed at once, to both sides; B is never entered.
  EXPECT_EQ(log, (Log{"M.Enter(A)", "A.Enter(M)", "M.Exit(A)", "A.Exit(M)"}));
}

TEST_F(SweepTest, WithSweepingOffAJumpOverATriggerIsMissed) {
  Box("T", {0, 0, 0}, {4, 4, 0.5f}, true);
  Node* m = Mover({0, 0, -5});
  m->GetComponent<Rigidbody>()->sweepTriggers = false;
  world.Tick(Time::kFixedDeltaTime);
  m->SetPosition({0, 0, 5});
  world.Tick(Time::kFixedDeltaTime);
  EXPECT_TRUE(log.empty());
}

TEST_F(SweepTest, ATeleportFromANewBodyDoesNotSweep) {
  // A collider that just joined the body has no path yet.
  Box("T", {0, 0, 0}, {4, 4, 0.5f}, true);
  Node* m = &Box("M", {0, 0, -5}, {1, 1, 0.2f}, false)->node();
  world.Tick(Time::kFixedDeltaTime);
  m->AddComponent<Rigidbody>()->isKinematic = true;
  m->SetPosition({0, 0, 5});
  world.Tick(Time::kFixedDeltaTime);
  EXPECT_TRUE(log.empty());
}

// --- trigger flags written by game code ---

TEST_F(SweepTest, RewritingAnUnchangedTriggerFlagKeepsTheOverlap) {
  BoxCollider* gate = Box("Gate", {0, 0, 0}, {4, 4, 4}, true);
  Mover({0, 0, 0});
  for (int i = 0; i < 5; ++i) {
    gate->isTrigger = true;  // what an entrance's gate does every frame
    world.Tick(Time::kFixedDeltaTime);
  }
  EXPECT_EQ(Count("Gate.Enter(M)"), 1);
  EXPECT_EQ(Count("Gate.Stay(M)"), 4);
  EXPECT_EQ(Count("Gate.Exit(M)"), 0);
}

TEST_F(SweepTest, SolidEntranceTurnedPassableEntersAtTheNextStep) {
  BoxCollider* gate = Box("Gate", {0, 0, 0}, {4, 4, 4}, false);
  Mover({0, 0, 0});
  world.Tick(Time::kFixedDeltaTime);
  EXPECT_TRUE(log.empty());
  gate->isTrigger = true;
  world.Tick(Time::kFixedDeltaTime);
  EXPECT_EQ(log, (Log{"Gate.Enter(M)", "M.Enter(Gate)"}));
  log.clear();
  gate->isTrigger = false;  // and solid again: the overlap ends
  world.Tick(Time::kFixedDeltaTime);
  EXPECT_EQ(log, (Log{"Gate.Exit(M)", "M.Exit(Gate)"}));
}

}  // namespace
}  // namespace sy
