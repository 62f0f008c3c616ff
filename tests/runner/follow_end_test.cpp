// The end of the staff road: the end trigger fires once for the runner
// running the staff road (also when its contact is missed), the followers
// board the finish car, and the ride brings them to the staff waiting station
// and the game back to the idle mode, with or without followers or a car.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runner/ride_to_site.h"
#include "tests/runner/follow_fixture.h"

namespace game {
namespace {

using namespace follow_testing;

constexpr float kFarAhead = 5000;  // the runner never gets there by itself

class FollowEnd : public ::testing::Test {
 protected:
  void Build(float endZ) {
    MakeStaffLayout(w, "StaffEnd", endZ);
    h = BuildFollowWorld(w, "StaffEnd");
  }
  // `n` staff members taken straight into the formation.
  std::vector<AIWorker*> Recruit(int n) {
    std::vector<AIWorker*> out;
    for (int i = 0; i < n; ++i) {
      out.push_back(staff_testing::MakeWorker(w, {.at = {-200, 0, 20.f * i}}));
      h.follow->OnGetAI(out.back());
    }
    return out;
  }
  sy::Collider& RunnerBox() { return *h.player().root->GetComponent<sy::Collider>(); }
  bool Logged(const std::string& start) {
    const auto& lines = w.log().Lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  }

  sy::World w;
  FollowWorld h;
};

TEST_F(FollowEnd, TheRunnerFiresTheEndOnceAndTheFollowersBoard) {
  Build(kFarAhead);
  EnterStaffRoad(w, h);
  Recruit(2);
  ASSERT_EQ(h.end()->finishCar(), h.car);

  h.end()->OnTriggerEnter(RunnerBox());
  ExpectEndFired(h, 2);
  EXPECT_EQ(h.follow->FollowerCount(), 0);

  h.player().runner->back = false;  // even with the runner running again
  Recruit(1);
  h.end()->OnTriggerEnter(RunnerBox());
  EXPECT_EQ(h.car->Count(), 2);
  EXPECT_EQ(h.follow->FollowerCount(), 1);
}

enum class Run { staffRoad, backOnSite, halted };

struct EndCase {
  const char* what;
  bool byRunner;  // the contact is the runner's own collider
  Run run;
  bool fires;
};

class FollowEndContacts : public FollowEnd, public ::testing::WithParamInterface<EndCase> {};

TEST_P(FollowEndContacts, OnlyTheRunnerRunningTheStaffRoadEndsIt) {
  const EndCase c = GetParam();
  Build(kFarAhead);
  EnterStaffRoad(w, h);
  if (c.run == Run::backOnSite) {
    h.r.manager->ChangeMode(GameMode::idrk, 0, nullptr);
    RunSeconds(w, 1);
  }
  h.player().runner->back = c.run == Run::halted;
  Recruit(1);
  AIWorker* roadStaff = staff_testing::MakeWorker(w, {.at = {-300, 0, 0}});
  h.end()->OnTriggerEnter(c.byRunner ? RunnerBox()
                                     : *roadStaff->node().GetComponent<sy::Collider>());
  EXPECT_EQ(h.end()->used(), c.fires);
  EXPECT_EQ(h.car->Count(), c.fires ? 1 : 0);
  EXPECT_EQ(h.layout()->GetChild(2)->activeSelf(), !c.fires);
}

INSTANTIATE_TEST_SUITE_P(Contacts, FollowEndContacts,
                         ::testing::Values(EndCase{"runner", true, Run::staffRoad, true},
                                           EndCase{"staff_member", false, Run::staffRoad, false},
                                           EndCase{"player_back_on_the_site", true, Run::backOnSite,
                                                   false},
                                           EndCase{"runner_halted", true, Run::halted, false}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(FollowEnd, AMissedContactStillEndsTheRoadWhenTheRunnerPassesIt) {
  Build(60);
  EnterStaffRoad(w, h);
  h.end()->node().GetComponent<sy::Collider>()->SetEnabled(false);
  Recruit(1);
  const float endZ = h.end()->node().position().z;
  ASSERT_GT(endZ, h.player().root->position().z);
  ASSERT_TRUE(RunUntil(
      w, [&] { return h.end()->used(); }, 3));
  EXPECT_GE(h.player().root->position().z, endZ);
  EXPECT_LT(h.player().root->position().z, endZ + 2);  // on the frame it passed
  EXPECT_EQ(h.car->Count(), 1);
}

struct RideCase {
  const char* what;
  int followers;
  bool car;
};

class FollowRide : public FollowEnd, public ::testing::WithParamInterface<RideCase> {};

TEST_P(FollowRide, TheRideEndsInTheIdleModeAfterFourAndAHalfSeconds) {
  const RideCase c = GetParam();
  MakeStaffLayout(w, "StaffEnd", kFarAhead);
  h = BuildFollowWorld(w, "StaffEnd");
  if (!c.car) {
    w.Destroy(h.car);
    w.Tick(kStep);
  }
  EnterStaffRoad(w, h);
  if (!c.car) {
    EXPECT_TRUE(Logged("AIEndTrigger on \"End\": no AICarControl"));
  }
  const std::vector<AIWorker*> staff = Recruit(c.followers);
  h.end()->OnTriggerEnter(RunnerBox());
  ASSERT_TRUE(h.end()->used());

  RunSeconds(w, RideToSite::kToIdle - 0.1f);
  EXPECT_EQ(h.mode(), GameMode::runner);
  RunSeconds(w, 0.2f);
  EXPECT_EQ(h.mode(), GameMode::idrk);
  EXPECT_FALSE(h.player().runner->back);
  RunSeconds(w, 1.1f);  // the hop onto the station
  if (c.car) {
    EXPECT_EQ(h.staff.station->ItemNum(), c.followers);
    EXPECT_EQ(h.staff.station->workers.size(), static_cast<size_t>(c.followers));
    EXPECT_EQ(h.follow->FollowerCount(), 0);
  } else {
    EXPECT_TRUE(Logged("PlayerFollow: the end trigger found no finish car; 2 follower(s)"));
    EXPECT_EQ(h.follow->FollowerCount(), c.followers);
    EXPECT_EQ(h.staff.station->ItemNum(), 0);
  }
  // The model is back at its normal size although the run enlarged it.
  ExpectNear(h.player().model->localScale(), sy::Vec3(3.4f), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Rides, FollowRide,
                         ::testing::Values(RideCase{"two_followers", 2, true},
                                           RideCase{"empty_formation", 0, true},
                                           RideCase{"no_finish_car", 2, false}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace game
