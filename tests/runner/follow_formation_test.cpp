// The follower formation by itself: slots fill in order, the outermost
// followers narrow the steering range, lost followers stay behind and vanish,
// and the end of the road boards the followers slot by slot.
#include <gtest/gtest.h>

#include <vector>

#include "tests/runner/follow_fixture.h"

namespace game {
namespace {

using namespace follow_testing;

class FollowFormation : public ::testing::Test {
 protected:
  Formation f;
  sy::World& w = f.w;
};

struct RangeCase {
  const char* what;
  int recruits;           // into slots 0.. in order
  std::vector<int> lost;  // slots whose follower is then lost
  float min, max;
};

class FollowRange : public FollowFormation, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(FollowRange, TheOutermostFollowersNarrowTheSteeringRangeAtOnce) {
  const RangeCase c = GetParam();
  const std::vector<AIWorker*> staff = f.Recruit(c.recruits);
  for (int slot : c.lost) f.follow->LoseAI(staff[static_cast<size_t>(slot)]);
  EXPECT_FLOAT_EQ(f.Min(), c.min);
  EXPECT_FLOAT_EQ(f.Max(), c.max);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, FollowRange,
    ::testing::Values(RangeCase{"first two taken", 2, {}, 24.5f, 38.5f},
                      RangeCase{"all four taken", 4, {}, 24.5f, 35.5f},
                      RangeCase{"the only right follower lost", 3, {2}, 24.5f, 38.5f},
                      RangeCase{"both left followers lost", 4, {0, 1}, 21.5f, 35.5f},
                      RangeCase{"everyone lost", 2, {0, 1}, 21.5f, 38.5f}),
    [](const auto& info) {
      std::string n = info.param.what;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

TEST_F(FollowFormation, ARecruitWalksIntoTheFirstFreeSlot) {
  AIWorker* staff = f.Staff();
  sy::Node& n = staff->node();
  n.SetLocalEulerAngles({0, 120, 0});
  // What a recruit gives up: a solid collider on its body, the hidden child.
  auto* bodyBox = n.GetChild(0)->AddComponent<sy::BoxCollider>();
  sy::Node* hidden = staff->anm->node().parent()->GetChild(1);
  hidden->SetActive(true);

  f.follow->OnGetAI(staff);
  EXPECT_EQ(n.parent(), f.follow->node().GetChild(0));
  EXPECT_TRUE(bodyBox->isTrigger);
  EXPECT_FALSE(hidden->activeSelf());
  EXPECT_TRUE(staff->anm->GetBool("Walk"));
  RunSeconds(w, PlayerFollow::kWalkIn + 0.05f);
  ExpectNear(n.localPosition(), {0, 0, 0});
  ExpectNear(n.localEulerAngles(), {0, 0, 0}, 0.05f);
}

TEST_F(FollowFormation, ANewcomerTakesTheThirdSlotWhenOnlyThatIsFree) {
  std::vector<AIWorker*> staff = f.Recruit(4);
  f.follow->LoseAI(staff[2]);
  AIWorker* newcomer = f.Staff(4);
  f.follow->OnGetAI(newcomer);
  EXPECT_EQ(Slots(*f.follow), (std::vector<AIBase*>{staff[0], staff[1], newcomer, staff[3]}));
}

TEST_F(FollowFormation, AFullFormationLeavesTheRecruitWhereItStands) {
  f.Recruit(4);
  AIWorker* late = f.Staff(4);
  const sy::Vec3 at = late->node().position();
  f.follow->OnGetAI(late);
  EXPECT_EQ(late->node().parent(), nullptr);
  ExpectNear(late->node().position(), at);
  EXPECT_FLOAT_EQ(f.Min(), 24.5f);
  EXPECT_FLOAT_EQ(f.Max(), 35.5f);
}

TEST_F(FollowFormation, ALostFollowerStaysWhereItFellForFiveSecondsAndIsGoneAfterTen) {
  AIWorker* staff = f.Recruit(1)[0];
  RunSeconds(w, 0.3f);  // still walking into its slot
  f.follow->LoseAI(staff);
  const sy::Ref<sy::Node> lost(&staff->node());
  EXPECT_EQ(lost->parent(), nullptr);
  const sy::Vec3 fell = lost->position();
  RunSeconds(w, 1);
  ExpectNear(lost->position(), fell);  // neither walking on nor following
  RunSeconds(w, PlayerFollow::kHideLost - 1.1f);
  EXPECT_TRUE(lost->activeSelf());
  RunSeconds(w, 0.2f);
  ASSERT_TRUE(lost);
  EXPECT_FALSE(lost->activeSelf());
  RunSeconds(w, PlayerFollow::kDestroyLost - PlayerFollow::kHideLost - 0.2f);
  EXPECT_TRUE(lost);
  RunSeconds(w, 0.2f);
  EXPECT_FALSE(lost);
}

TEST_F(FollowFormation, TheEndBoardsTheFollowersSlotBySlotOntoTheCargoSlots) {
  std::vector<AIWorker*> staff = f.Recruit(3);
  RunSeconds(w, PlayerFollow::kWalkIn);
  AIWorker* walking = f.Staff(3);  // recruited into slot 3 just before the end
  f.follow->OnGetAI(walking);
  f.follow->LoseAI(staff[1]);
  RunSeconds(w, 0.2f);
  ASSERT_EQ(Slots(*f.follow), (std::vector<AIBase*>{staff[0], nullptr, staff[2], walking}));
  CarNodes c;
  auto* car = MakeCar<AICarControl>(w, {kMid + 12, 0, 60}, 3, nullptr, &c);

  f.follow->EndItemPutCar(car);
  EXPECT_TRUE(f.p.runner->back);
  EXPECT_EQ(f.follow->FollowerCount(), 0);
  const std::vector<AIWorker*> boarded = {staff[0], staff[2], walking};
  ASSERT_EQ(c.cargo->childCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c.cargo->GetChild(i), &boarded[static_cast<size_t>(i)]->node()) << i;
    EXPECT_FALSE(boarded[static_cast<size_t>(i)]->anm->GetBool("Walk")) << i;
  }
  EXPECT_FLOAT_EQ(f.Max(), 35.5f);  // the range is not widened when they board
  // Past the end of the recruit's walk-in: every follower rests on its spot.
  RunSeconds(w, 1);
  for (int i = 0; i < 3; ++i)
    ExpectNear(boarded[static_cast<size_t>(i)]->node().localPosition(),
               CargoSpot(c.slots, i + 1, AICarControl::kLayer));
}

}  // namespace
}  // namespace game
