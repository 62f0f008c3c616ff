// One whole run of the staff road, with physics: the runner recruits two staff
// members and its first follower a third, an obstacle fells one of them, the
// end sends the other two to the staff waiting station, and a desk with free
// seats hires them.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/runner/follow_fixture.h"

namespace game {
namespace {

using namespace follow_testing;

// On the runner's line at local z 40 and 100; at z 160 on the line of slot 0
// (x -3), where only that slot's follower touches it; an obstacle at z 230 on
// the line of slot 2 (x 1.5), where the third recruit walks; the end at 300.
void MakeRunLayout(sy::World& w) {
  sy::Node* t = MakeStaffLayout(w, "StaffRun", 300);
  MakeRoadWorker(w, t, {0, 0, 40});
  MakeRoadWorker(w, t, {0, 0, 100});
  MakeRoadWorker(w, t, {kSlotX[0], 0, 160});
  MakeObs(w, t, {kSlotX[2], 0, 230});
}

TEST(FollowRun, TwoOfThreeRecruitsReachTheStationAndTakeDeskSeats) {
  sy::World w;
  MakeRunLayout(w);
  FollowWorld h = BuildFollowWorld(w, "StaffRun");
  staff_testing::MakeFloor(w, kStationAt + sy::Vec3(10, 0, 0));
  WorkDeskControl* desk = staff_testing::MakeDesk(w, {.at = kStationAt + sy::Vec3(8, 0, 8)});
  staff_testing::OpenSeats(desk, desk->lockedSeats());
  EnterStaffRoad(w, h);
  sy::Node* layout = h.layout();
  AIWorker* staff[3];
  for (int i = 0; i < 3; ++i) staff[i] = layout->GetChild(4 + i)->GetComponent<AIWorker>();

  ASSERT_TRUE(RunUntil(
      w, [&] { return h.follow->FollowerCount() == 3; }, 5));
  EXPECT_EQ(Slots(*h.follow), (std::vector<AIBase*>{staff[0], staff[1], staff[2], nullptr}));
  ASSERT_TRUE(RunUntil(
      w, [&] { return staff[2]->die; }, 3));
  EXPECT_EQ(staff[2]->node().parent(), nullptr);
  EXPECT_FALSE(staff[0]->die);
  EXPECT_FALSE(staff[1]->die);
  EXPECT_FLOAT_EQ(h.player().runner->limitMax, kMid + kSide);
  ASSERT_TRUE(RunUntil(
      w, [&] { return h.end()->used(); }, 3));
  EXPECT_EQ(h.car->Count(), 2);

  ASSERT_TRUE(RunUntil(
      w, [&] { return h.mode() == GameMode::idrk; }, 5));
  ASSERT_TRUE(RunUntil(
      w, [&] { return staff[0]->workDesk() == desk && staff[1]->workDesk() == desk; }, 5));
  EXPECT_TRUE(RunUntil(
      w, [&] { return staff[0]->seatState() == 2 && staff[1]->seatState() == 2; }, 10));
  EXPECT_EQ(h.staff.station->ItemNum(), 0);
  EXPECT_TRUE(staff[0]->isUsed());
  EXPECT_TRUE(h.staff.station->workers.empty());
  EXPECT_EQ(h.follow->FollowerCount(), 0);
}

}  // namespace
}  // namespace game
