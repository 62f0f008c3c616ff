// Hazards: spinning blades, turning posts and swinging hammers, hammers that
// rest while hidden, and obstacles that catch items off the runner's stack.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "engine/sinks.h"
#include "runner/obs_ai_control.h"
#include "runner/obs_control.h"
#include "tests/runner/haul_fixture.h"

namespace game {
namespace {

using namespace haul_testing;

// Same orientation (either sign of the quaternion).
void ExpectTurned(const sy::Node& n, sy::Vec3 euler) {
  // q and -q are the same rotation, hence the absolute value. The dot product is the cosine of
  // half the angle between the two, so 1e-4 lets through about 1.6 degrees.
  const float d = std::abs(glm::dot(n.localRotation(), sy::EulerToQuat(euler)));
  EXPECT_NEAR(d, 1, 1e-4f) << "euler " << n.localEulerAngles().x << ", " << n.localEulerAngles().y
                           << ", " << n.localEulerAngles().z;
}

// Adds a child whatever the type, so tests can check both the part that turns and the one that
// must not. The type is set after the component is attached but before the first tick.
ObsAIControl* MakeMover(sy::World& w, int type) {
  sy::Node* n = w.CreateNode("Obstacle");
  w.CreateNode("Blade", n);
  auto* obs = n->AddComponent<ObsAIControl>();
  obs->obsType = type;
  return obs;
}

// A hazard type and the turn expected after some seconds. The turning types go 50 degrees a
// second: 2 s give 100 about y, 1 s gives 50 about z with the blade tilted to -90 about x. Types 0
// and 7 stay still.
struct MotionCase {
  int type;
  float seconds;
  bool child;  // the blade turns child 0, the others the obstacle node
  sy::Vec3 euler;
};

class HazardMotion : public ::testing::TestWithParam<MotionCase> {};

TEST_P(HazardMotion, TurnsByTimeAndType) {
  const MotionCase c = GetParam();
  sy::World w;
  ObsAIControl* obs = MakeMover(w, c.type);
  RunSeconds(w, c.seconds);
  ExpectTurned(c.child ? *obs->node().GetChild(0) : obs->node(), c.euler);
  // The other node of the pair has to stay unturned, so a type that turned both would fail here.
  ExpectTurned(c.child ? obs->node() : *obs->node().GetChild(0), {0, 0, 0});
}

INSTANTIATE_TEST_SUITE_P(Types, HazardMotion,
                         ::testing::Values(MotionCase{3, 2, false, {0, 100, 0}},
                                           MotionCase{1, 1, true, {-90, 0, 50}},
                                           MotionCase{0, 3, false, {0, 0, 0}},
                                           MotionCase{7, 3, false, {0, 0, 0}}));

// Spinning hazards on one clock share their pose; each still turns by its own clock and type.
TEST(HazardMotion, HazardsShownAtDifferentTimesTurnByTheirOwnClocks) {
  sy::World w;
  ObsAIControl* firstPost = MakeMover(w, ObsAIControl::kPost);
  ObsAIControl* firstBlade = MakeMover(w, ObsAIControl::kBlade);
  RunSeconds(w, 1);
  // Starts a second late, so at 2 s it has turned 50 degrees and the first post 100; a pose taken
  // from world time would give both 100.
  ObsAIControl* laterPost = MakeMover(w, ObsAIControl::kPost);
  RunSeconds(w, 1);
  ExpectTurned(firstPost->node(), {0, 100, 0});
  ExpectTurned(*firstBlade->node().GetChild(0), {-90, 0, 100});
  ExpectTurned(laterPost->node(), {0, 50, 0});
}

// One cycle lasts 1.5 s: down to -90 by 0.5 s, back at 0 by 1.5 s, and down again by 2.0 s.
TEST(HazardHammer, SwingsDownUpAndAgain) {
  sy::World w;
  ObsAIControl* hammer = MakeMover(w, ObsAIControl::kHammer);
  const sy::Node& n = hammer->node();
  RunSeconds(w, 0.5f);
  ExpectTurned(n, {0, 0, -90});
  RunSeconds(w, 1.0f);
  ExpectTurned(n, {0, 0, 0});
  RunSeconds(w, 0.3f);  // the next swing is on its way down
  // The angle reads back as a positive value, so -90 shows as 270. At 1.8 s a reading between 280
  // and 350 means the hammer is 10 to 80 degrees into its swing.
  EXPECT_LT(n.localEulerAngles().z, 350);
  EXPECT_GT(n.localEulerAngles().z, 280);
  RunSeconds(w, 0.2f);
  ExpectTurned(n, {0, 0, -90});
}

TEST(HazardHammer, AHiddenHammerRestsAndSwingsAgainWhenShown) {
  sy::World w;
  ObsAIControl* hammer = MakeMover(w, ObsAIControl::kHammer);
  sy::Node& n = hammer->node();
  RunSeconds(w, 0.7f);
  // Hidden between the low point at 0.5 s and the return at 1.5 s. Hiding has to drop the
  // scheduled repeat and the tweens, or the 4 s that follow, more than two cycles, would move the
  // hammer.
  n.SetActive(false);
  const sy::Quat resting = n.localRotation();
  EXPECT_FALSE(hammer->IsInvoking("HammerRotate"));
  EXPECT_EQ(w.tweens().Count(), 0u);
  RunSeconds(w, 4);
  EXPECT_EQ(n.localRotation(), resting);
  EXPECT_EQ(w.tweens().Count(), 0u);

  n.SetActive(true);
  RunSeconds(w, 0.5f);
  ExpectTurned(n, {0, 0, -90});
  EXPECT_TRUE(hammer->IsInvoking("HammerRotate"));
}

TEST(HazardHammer, ADestroyedHammerLeavesNothingRunning) {
  sy::World w;
  ObsAIControl* hammer = MakeMover(w, ObsAIControl::kHammer);
  RunSeconds(w, 0.3f);
  // Destroyed in mid-swing. A tween or repeat left behind would act on a node that is gone, and
  // the 3 s allow two full cycles for that to show.
  w.Destroy(&hammer->node());
  RunSeconds(w, 3);
  EXPECT_EQ(w.tweens().Count(), 0u);
}

// The runner with its foot stack and an obstacle that catches items.
class HazardCatch : public ::testing::Test {
 protected:
  HazardCatch() : p(MakeRunnerRig(w)), foot(AddFoot(w, p)) {
    obstacle = w.CreateNode("Obstacle");
    // Away from the origin, so a catch that kept the item's local position instead of its world
    // position would show as a jump.
    obstacle->SetPosition({4, 2, 30});
    auto* box = obstacle->AddComponent<sy::BoxCollider>();
    box->isTrigger = true;
    catcher = obstacle->AddComponent<ObsControl>();
    w.Tick(kStep);
  }
  // Skips the road contact, so it sets onFoot itself before stacking the item.
  ItemControl* Carry() {
    ItemControl* item = MakeItem(w, ItemType::ori, nullptr, {0, 0, 3});
    item->onFoot = true;
    foot->OnGetItem(item);
    return item;
  }
  sy::Collider& ColliderOf(ItemControl* item) { return *item->node().GetComponent<sy::Collider>(); }

  sy::World w;
  RunnerRig p;
  PlayerFoot* foot;
  sy::Node* obstacle = nullptr;
  ObsControl* catcher = nullptr;
};

TEST_F(HazardCatch, AnItemTouchingTheObstacleStaysBehindHangingOnIt) {
  StartRunning(*p.runner);
  std::vector<ItemControl*> items{Carry(), Carry(), Carry()};
  RunSeconds(w, 0.5f);
  const size_t logged = w.log().Count();
  ItemControl* caught = items[1];
  const sy::Vec3 where = caught->node().position();
  catcher->OnTriggerEnter(ColliderOf(caught));

  EXPECT_EQ(caught->node().parent(), obstacle);
  ExpectNear(caught->node().position(), where);
  EXPECT_TRUE(caught->isKinematic);
  ASSERT_EQ(w.log().Count(), logged + 1);
  EXPECT_EQ(w.log().Lines().back(), "Lose");
  EXPECT_EQ(foot->ItemNum(), 2);

  // It no longer moves when told to; the stack closes up 0.1 s later.
  caught->ChangePos({0, 0, 0}, 0.1f, true);
  // Either order would be done within 0.1 s, so the position check 0.48 s after the catch would
  // notice it.
  caught->JumpPos({9, 9, 9}, 0.1f, false);
  RunSeconds(w, 0.08f);
  EXPECT_NEAR(items[0]->node().localPosition().y, 3.0f, 1e-3f);
  RunSeconds(w, 0.4f);
  ExpectNear(caught->node().position(), where);
  EXPECT_NEAR(items[0]->node().localPosition().y, 1.5f, 1e-3f);
  EXPECT_NEAR(items[2]->node().localPosition().y, 0, 1e-3f);
}

TEST_F(HazardCatch, ACaughtItemTurnsWithItsObstacle) {
  StartRunning(*p.runner);
  auto* post = obstacle->AddComponent<ObsAIControl>();
  post->obsType = ObsAIControl::kPost;
  ItemControl* item = Carry();
  RunSeconds(w, 0.5f);
  catcher->OnTriggerEnter(ColliderOf(item));
  const sy::Vec3 local = item->node().localPosition();
  const sy::Vec3 offset = item->node().position() - obstacle->position();
  // 1.8 s at 50 degrees a second is 90. The local position stays fixed, so the world offset keeps
  // its length and only changes direction.
  RunSeconds(w, 1.8f);  // the post turns 90 degrees more
  ExpectNear(item->node().localPosition(), local);
  const sy::Vec3 now = item->node().position() - obstacle->position();
  EXPECT_NEAR(glm::length(now), glm::length(offset), 1e-3f);
  EXPECT_GT(glm::length(now - offset), 0.5f);
}

TEST_F(HazardCatch, OnlyItemsAreCaughtAndOnlyDuringARunOnTheItemRoad) {
  ItemControl* item = Carry();
  sy::Node* other = w.CreateNode("Staff");
  auto* staffBox = other->AddComponent<sy::BoxCollider>();

  StartRunning(*p.runner);
  catcher->OnTriggerEnter(*staffBox);
  catcher->OnTriggerEnter(*p.root->GetComponent<sy::Collider>());  // the runner itself
  p.runner->back = true;                                           // halted at the car
  catcher->OnTriggerEnter(ColliderOf(item));
  StartRunning(*p.runner, 1);  // the staff road
  catcher->OnTriggerEnter(ColliderOf(item));
  p.runner->runnerMove = false;  // idle on the site
  StartRunning(*p.runner);
  // StartRunning has just set the road back to 0 and cleared the halt, so idleness alone has to
  // refuse this contact.
  p.runner->runnerMove = false;
  catcher->OnTriggerEnter(ColliderOf(item));

  EXPECT_EQ(item->node().parent(), &foot->node());
  EXPECT_FALSE(item->isKinematic);
  EXPECT_EQ(other->parent(), nullptr);
  EXPECT_EQ(w.log().Count(), 0u);
}

TEST_F(HazardCatch, ACaughtItemStaysOnItsFirstObstacle) {
  StartRunning(*p.runner);
  ItemControl* item = Carry();
  catcher->OnTriggerEnter(ColliderOf(item));
  sy::Node* second = w.CreateNode("Second");
  // This contact must change nothing: no new parent, and no second loss in the log.
  second->AddComponent<ObsControl>()->OnTriggerEnter(ColliderOf(item));
  EXPECT_EQ(item->node().parent(), obstacle);
  EXPECT_EQ(w.log().Count(), 1u);
}

}  // namespace
}  // namespace game
