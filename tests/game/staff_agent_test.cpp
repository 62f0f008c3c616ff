// The walking-agent base: arrival (also for agents stopping short within their
// stopping distance), the hop, walk-ready set-up, recruitment through the
// formation's hooks, and AIBack.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/m_coin.h"
#include "staff/agent_arrival.h"
#include "staff/ai_back.h"
#include "staff/ai_base.h"
#include "tests/game/staff_fixture.h"

namespace game {
namespace {

using namespace staff_testing;

constexpr float kInf = std::numeric_limits<float>::infinity();

// Arrival has two routes: being within checkRange, even while moving, or standing nearly still at
// about the stopping distance. An agent that halts 1.75 away needs the second, as it stays outside
// a range of 1.
TEST(StaffArrival, DecidesFromPathStateDistanceAndSpeed) {
  struct Case {
    const char* name;
    AgentReading reading;
    float checkRange;
    Arrival expected;
  };
  // A reading holds the path-pending flag, remaining distance, stopping distance and velocity. The
  // rows bracket the tolerance: 1.95 is 0.2 past the stopping distance and counts, 2.1 is 0.35
  // past and does not. The velocity (0.3, 0, 0.4) has length 0.5, too fast to count as standing.
  const Case cases[] = {
      {"far away", {false, 6, 1.75f, {5, 0, 0}}, 1, Arrival::Walking},
      {"path still planned", {true, kInf, 1.75f, {0, 0, 0}}, 1, Arrival::Walking},
      {"within range, path pending", {true, 0.5f, 1.75f, {0, 0, 0}}, 1, Arrival::Pending},
      {"within range", {false, 0.8f, 1.75f, {0.5f, 0, 0}}, 1, Arrival::Arrived},
      {"stopped short at the stopping distance",
       {false, 1.75f, 1.75f, {0, 0, 0}},
       1,
       Arrival::Arrived},
      {"stopped just past it, within the tolerance",
       {false, 1.95f, 1.75f, {0.05f, 0, 0}},
       1,
       Arrival::Arrived},
      {"inside the stopping distance but still moving",
       {false, 1.6f, 1.75f, {2, 0, 0}},
       1,
       Arrival::Walking},
      {"stopped beyond the tolerance", {false, 2.1f, 1.75f, {0, 0, 0}}, 1, Arrival::Walking},
      {"speed taken over all axes", {false, 1.8f, 1.75f, {0.3f, 0, 0.4f}}, 1, Arrival::Walking},
      {"a wider range set by the scene", {false, 2.8f, 1.75f, {3, 0, 0}}, 3, Arrival::Arrived},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckArrival(c.reading, c.checkRange), c.expected) << c.name;
}

// An agent that counts its arrival reports.
class ProbeAgent : public AIBase {
 public:
  int arrivals = 0;
  int lookChanges = 0;
  void Arrived() override { ++arrivals; }
  void ChangeMat() override { ++lookChanges; }
};

class StaffAgentTest : public ::testing::Test {
 protected:
  // Creation order fixes the child indices: Body is child 0, where a later test hangs a second
  // figure, and Hidden is child 1, which Init switches off.
  void SetUp() override {
    MakeFloor(w);
    w.BeginLoad();
    root = w.CreateNode("Agent");
    sy::Node* body = w.CreateNode("Body", root);
    animator = w.CreateNode("Figure", body)->AddComponent<sy::Animator>();
    // Walk must be declared up front: setting an undeclared flag is ignored, and the walk checks
    // below would read false.
    animator->bools = {"Walk"};
    hidden = w.CreateNode("Hidden", root);
    agent = root->AddComponent<ProbeAgent>();
    w.EndLoad();
  }

  sy::World w;
  sy::Node* root = nullptr;
  sy::Node* hidden = nullptr;
  sy::Animator* animator = nullptr;
  ProbeAgent* agent = nullptr;
};

TEST_F(StaffAgentTest, InitMakesTheAgentWalkReadyOnce) {
  EXPECT_FALSE(agent->agent);
  EXPECT_FALSE(agent->isUsed());
  agent->Init();
  agent->Init();  // a second landing keeps one navigation agent
  ASSERT_TRUE(agent->agent);
  EXPECT_EQ(root->GetComponents<sy::NavMeshAgent>().size(), 1u);
  EXPECT_FLOAT_EQ(agent->agent->stoppingDistance, 1.75f);
  EXPECT_FLOAT_EQ(agent->agent->speed, 5);
  EXPECT_EQ(agent->anm.get(), animator);
  EXPECT_TRUE(agent->isUsed());
  EXPECT_FALSE(hidden->activeSelf());
}

TEST_F(StaffAgentTest, NothingIsReportedBeforeInit) {
  RunSeconds(w, 0.2f);
  EXPECT_EQ(agent->arrivals, 0);
}

TEST_F(StaffAgentTest, WalksToItsTargetAndReportsArrivalOnEveryPhysicsTickThere) {
  agent->Init();
  w.Tick(kStep);  // the navigation mesh is built on the first frame
  // The goal is sqrt(81 + 16), about 9.85, away. At speed 5 the walk to the stopping distance
  // takes roughly 1.6 s, well inside the 6 s limit below.
  const sy::Vec3 goal{9, 0, 4};
  agent->SetTarPos(goal);
  agent->arrivals = 0;  // an agent without a destination stands at it
  w.Tick(kStep);
  EXPECT_FALSE(agent->collect);
  EXPECT_TRUE(animator->GetBool("Walk"));
  ASSERT_TRUE(RunUntil(
      w, [&] { return agent->arrivals > 0; }, 6));
  // The agent halts at its stopping distance, outside the default range of 1:
  // stopping short counts as arrived.
  EXPECT_LE(FlatDistance(root->position(), goal), 1.75f + kArrivalTolerance);
  EXPECT_TRUE(agent->collect);
  EXPECT_FALSE(animator->GetBool("Walk"));
  // Arrival is a standing condition, not a single event: five frames at the goal give five more
  // reports, so an Arrived override must cope with repeated calls.
  const int before = agent->arrivals;
  for (int i = 0; i < 5; ++i) w.Tick(kStep);
  EXPECT_EQ(agent->arrivals, before + 5);
}

TEST_F(StaffAgentTest, TheWalkFlagFollowsAReplacedAnimatorAndALateDeclaration) {
  agent->Init();
  w.Tick(kStep);
  agent->SetTarPos({9, 0, 4});
  EXPECT_TRUE(animator->GetBool("Walk"));

  // A figure without the parameter first: setting it is ignored until it is declared.
  sy::Animator* other = w.CreateNode("Other", root->GetChild(0))->AddComponent<sy::Animator>();
  agent->anm = other;
  agent->SetTarPos({9, 0, 4});
  EXPECT_FALSE(other->GetBool("Walk"));
  other->params().DeclareBool("Walk");
  agent->SetTarPos({9, 0, 4});
  EXPECT_TRUE(other->GetBool("Walk"));

  // Back on the first figure, stopping at the goal clears its flag, not the other's.
  agent->anm = animator;
  // Only anm was switched back, with no new SetTarPos. The first figure still has Walk set from
  // before the swap, so stopping has a flag to clear.
  w.Tick(kStep);
  ASSERT_FALSE(agent->collect);
  ASSERT_TRUE(RunUntil(
      w, [&] { return agent->collect; }, 6));
  EXPECT_FALSE(animator->GetBool("Walk"));
  EXPECT_TRUE(other->GetBool("Walk"));
}

TEST_F(StaffAgentTest, TheWalkFlagFollowsItsParameterWhenDeclarationsMoveIt) {
  agent->Init();
  w.Tick(kStep);
  agent->SetTarPos({9, 0, 4});
  ASSERT_TRUE(animator->GetBool("Walk"));
  // Enough later declarations to move every entry of the animator's parameters.
  const void* before = animator->params().storage();
  for (int i = 0; animator->params().storage() == before; ++i)
    animator->params().DeclareBool("Extra" + std::to_string(i));
  w.Tick(kStep);
  ASSERT_FALSE(agent->collect);
  ASSERT_TRUE(RunUntil(
      w, [&] { return agent->collect; }, 6));
  EXPECT_FALSE(animator->GetBool("Walk"));
  EXPECT_FALSE(animator->GetBool("Extra0"));
  agent->SetTarPos({-9, 0, -4});
  EXPECT_TRUE(animator->GetBool("Walk"));
}

TEST_F(StaffAgentTest, AStoppedAgentWithinItsStoppingDistanceArrives) {
  agent->Init();
  w.Tick(kStep);
  agent->SetTarPos({1.5f, 0, 0});
  agent->agent->SetIsStopped(true);  // held 1.5 away: outside checkRange 1
  agent->arrivals = 0;
  for (int i = 0; i < 3; ++i) w.Tick(kStep);
  // The distance of 1.5 lies between checkRange (1) and the stopping distance (1.75), so only the
  // rule for agents standing short of the target can have reported.
  EXPECT_GT(agent->agent->remainingDistance(), agent->checkRange);
  EXPECT_GT(agent->arrivals, 0);
}

TEST_F(StaffAgentTest, ArrivalWaitsForThePathEvenInsideTheRange) {
  agent->Init();
  w.Tick(kStep);
  agent->SetTarPos(root->position() + sy::Vec3(0.3f, 0, 0));
  agent->arrivals = 0;
  // The physics tick of this frame comes before the path is planned.
  w.Tick(kStep);
  EXPECT_EQ(agent->arrivals, 0);
  // By the physics tick of this second frame the path is planned, and 0.3 is within the range of
  // 1, so exactly one report follows.
  w.Tick(kStep);
  EXPECT_EQ(agent->arrivals, 1);
}

// Only x and z come from the requested point: (3, 7, -2) asked for at height 0.4 becomes (3, 0.4,
// -2).
TEST_F(StaffAgentTest, TheTargetKeepsTheAgentsOwnHeight) {
  agent->Init();
  root->SetPosition({0, 0.4f, 0});
  agent->SetTarPos({3, 7, -2});
  ExpectNear(agent->tarPos, {3, 0.4f, -2});
}

TEST_F(StaffAgentTest, HopsOnePointHighAndLandsUpright) {
  root->SetLocalEulerAngles({0, 70, 20});
  agent->JumpPos({4, 0, 0}, 1, false);
  // Halfway through the 1 s hop, x is half of 4 and the height is at its peak. The second run ends
  // at 0.5 + 0.52 = 1.02 s, just past landing, when the initial turn of 70 and tilt of 20 must be
  // gone.
  RunSeconds(w, 0.5f);
  EXPECT_NEAR(root->position().x, 2, 0.1f);
  EXPECT_NEAR(root->position().y, AIBase::kHopHeight, 0.05f);
  RunSeconds(w, 0.52f);
  ExpectNear(root->position(), {4, 0, 0});
  ExpectNear(root->localEulerAngles(), {0, 0, 0}, 0.05f);
}

TEST_F(StaffAgentTest, RecruitsOnceThroughTheFormationAndOnlyWhenOneExists) {
  // The player starts on top of the agent, so the first contact comes before a join hook is
  // installed. It must leave the agent free to be recruited later.
  Player p = MakePlayer(w, {0, 0, 0});
  auto* trigger = root->AddComponent<sy::BoxCollider>();
  trigger->isTrigger = true;
  // No formation in this build: contacts do nothing.
  RunSeconds(w, 0.1f);
  EXPECT_FALSE(agent->isFollowing());

  int joined = 0;
  const SeamGuard hook(RunnerSeams::Of().join, [&](AIBase&) {
    ++joined;
    return true;
  });
  p.root->SetPosition({30, 0, 0});  // leave, then touch again
  RunSeconds(w, 0.1f);
  p.root->SetPosition({0, 0, 0});
  RunSeconds(w, 0.1f);
  // This second round of leaving and touching meets an agent that already follows, so neither the
  // join nor the look change may repeat.
  p.root->SetPosition({30, 0, 0});
  RunSeconds(w, 0.1f);
  p.root->SetPosition({0, 0, 0});
  RunSeconds(w, 0.1f);
  EXPECT_TRUE(agent->isFollowing());
  EXPECT_EQ(joined, 1);
  EXPECT_EQ(agent->lookChanges, 1);
}

TEST(StaffAIBack, PutsItsParentBackOnlyOnceTheStartWasRecorded) {
  struct Case {
    const char* name;
    sy::Vec3 start;
    float deactivateAfter;
    bool movedBack;
  };
  // The start is recorded somewhere between 0.04 s and 0.2 s after creation. A start at the origin
  // counts as no record, so in the last row the parent stays at (7, 0, 7).
  const Case cases[] = {
      {"recorded start", {2, 0, 3}, 0.2f, true},
      {"deactivated before the record", {2, 0, 3}, 0.04f, false},
      {"recorded at the origin", {0, 0, 0}, 0.2f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sy::World w;
    sy::Node* parent = w.CreateNode("Staff");
    parent->SetLocalPosition(c.start);
    sy::Node* child = w.CreateNode("Back", parent);
    child->AddComponent<AIBack>();
    RunSeconds(w, c.deactivateAfter);
    parent->SetLocalPosition({7, 0, 7});
    // Deactivating the child triggers the move back. The parent is displaced first, or a restore
    // could not be told from no change.
    child->SetActive(false);
    const sy::Vec3 expected = c.movedBack ? c.start : sy::Vec3(7, 0, 7);
    ExpectNear(parent->localPosition(), expected);
  }
}

}  // namespace
}  // namespace game
