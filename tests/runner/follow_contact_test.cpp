// What road staff do when touched: the runner or one of its followers
// recruits them, an obstacle fells a follower, and neither counts unless the
// runner is running the staff road.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/seam_guard.h"
#include "tests/runner/follow_fixture.h"

namespace game {
namespace {

using namespace follow_testing;

// Drives AIWorker::OnTriggerEnter by hand and reads the result back from the worker, the
// formation's slots and the runner's steering limits. No test ticks the world, so what is checked
// is the immediate effect of the contacts, in the order they are made. The fixture starts out
// running the staff road. The parameterized tests recruit first and only then switch the run
// state, so a follower is already in place even in cases where contacts must not count.
enum class Run { staffRoad, idle, itemRoad, halted };

// Writes all three fields, and each state other than staffRoad differs from it in exactly one:
// idle clears runnerMove, itemRoad sets type 0, halted sets back. A failing case therefore points
// at a single condition.
void SetRun(RunnerPlayerMove& runner, Run run) {
  runner.runnerMove = run != Run::idle;
  runner.type = run == Run::itemRoad ? 0 : kStaffRoad;
  runner.back = run == Run::halted;
}

// GoogleTest accepts only letters, digits and underscores in parameter names, so "the idle player"
// becomes "the_idle_player". Other punctuation in a case's text would need adding here.
std::string Named(std::string n) {
  for (char& ch : n)
    if (ch == ' ' || ch == ',') ch = '_';
  return n;
}

class FollowContact : public ::testing::Test {
 protected:
  sy::Collider& PlayerBox() { return *f.p.root->GetComponent<sy::Collider>(); }
  static sy::Collider& BoxOf(AIWorker& worker) {
    return *worker.node().GetComponent<sy::Collider>();
  }
  // Has neither the "Obs" tag nor a worker, so it stands for a contact that is no runner, follower
  // or obstacle.
  sy::Collider& Crate() {
    sy::Node* n = f.w.CreateNode("Crate");
    return *n->AddComponent<sy::BoxCollider>();
  }

  Formation f;
  // Refers into f, so it must stay declared after it.
  sy::World& w = f.w;
};

enum class Toucher { player, follower, other };

struct RecruitCase {
  const char* what;
  Toucher by;
  Run run;
  bool recruited;
};

class FollowRecruit : public FollowContact, public ::testing::WithParamInterface<RecruitCase> {};

TEST_P(FollowRecruit, OnlyTheRunnerOrAFollowerOnTheStaffRoadRecruits) {
  const RecruitCase c = GetParam();
  AIWorker* first = f.Recruit(1)[0];
  AIWorker* staff = f.Staff(1);
  SetRun(*f.p.runner, c.run);
  sy::Collider& other =
      c.by == Toucher::player ? PlayerBox() : (c.by == Toucher::follower ? BoxOf(*first) : Crate());
  staff->OnTriggerEnter(other);
  EXPECT_EQ(staff->isFollowing(), c.recruited);
  // Slot 0 is held by the first follower, so a recruit can only land in slot 1.
  EXPECT_EQ(f.follow->FollowerIn(1), c.recruited ? staff : nullptr);
  EXPECT_EQ(WearsOwnLook(*staff), c.recruited);
}

INSTANTIATE_TEST_SUITE_P(
    Contacts, FollowRecruit,
    ::testing::Values(
        RecruitCase{"the runner", Toucher::player, Run::staffRoad, true},
        RecruitCase{"a follower", Toucher::follower, Run::staffRoad, true},
        RecruitCase{"anything else", Toucher::other, Run::staffRoad, false},
        RecruitCase{"the idle player", Toucher::player, Run::idle, false},
        RecruitCase{"a follower in the idle mode", Toucher::follower, Run::idle, false},
        RecruitCase{"the runner on the item road", Toucher::player, Run::itemRoad, false},
        RecruitCase{"the runner during the ride", Toucher::player, Run::halted, false}),
    [](const auto& info) { return Named(info.param.what); });

TEST_F(FollowContact, ASecondContactAfterRecruitmentDoesNothing) {
  AIWorker* first = f.Recruit(1)[0];
  AIWorker* staff = f.Staff(1);
  staff->OnTriggerEnter(PlayerBox());
  ASSERT_EQ(f.follow->FollowerIn(1), staff);
  // A second ChangeMat would show the own look again; a second join would
  // move it to the next slot.
  staff->Mesh()->SetMaterials(staff_testing::kMaterials[3], staff_testing::kMaterials[3]);
  // Both kinds of recruiting contact are repeated, since either could trigger a second join.
  staff->OnTriggerEnter(PlayerBox());
  staff->OnTriggerEnter(BoxOf(*first));
  EXPECT_FALSE(WearsOwnLook(*staff));
  EXPECT_EQ(f.follow->FollowerIn(1), staff);
  EXPECT_EQ(f.follow->FollowerCount(), 2);
}

// The refused first contact uses up the worker's only chance: losing staff[0] frees slot 0, yet
// the next touch leaves it empty.
TEST_F(FollowContact, StaffTouchedWhileTheFormationIsFullAreNeverTakenLater) {
  std::vector<AIWorker*> staff = f.Recruit(4);
  AIWorker* late = f.Staff(4);
  late->OnTriggerEnter(PlayerBox());
  EXPECT_EQ(late->node().parent(), nullptr);
  f.follow->LoseAI(staff[0]);
  late->OnTriggerEnter(PlayerBox());
  EXPECT_EQ(late->node().parent(), nullptr);
  EXPECT_EQ(f.follow->FollowerIn(0), nullptr);
}

TEST_F(FollowContact, AFallenStaffMemberIsNotRecruited) {
  AIWorker* staff = f.Staff();
  sy::Node* saw = MakeObs(w, nullptr, {0, 0, 0});
  // The obstacle fells this worker although it never joined the formation.
  staff->OnTriggerEnter(*saw->GetComponent<sy::Collider>());
  ASSERT_TRUE(staff->die);
  staff->OnTriggerEnter(PlayerBox());
  EXPECT_FALSE(staff->isFollowing());
  EXPECT_EQ(f.follow->FollowerCount(), 0);
}

struct ObsCase {
  const char* what;
  Run run;
  bool struck;
};

class FollowObstacle : public FollowContact, public ::testing::WithParamInterface<ObsCase> {};

// Three recruits fill the slots at x -3, -1.5 and 1.5, so staff[2] alone narrows the right limit,
// from 38.5 to 37.
TEST_P(FollowObstacle, AFollowerTouchingAnObstacleLeavesAtOnceAndCollapses) {
  const ObsCase c = GetParam();
  std::vector<AIWorker*> staff = f.Recruit(3);
  sy::Node* saw = MakeObs(w, nullptr, {0, 0, 0});
  SetRun(*f.p.runner, c.run);
  staff[2]->OnTriggerEnter(*saw->GetComponent<sy::Collider>());
  EXPECT_EQ(staff[2]->node().parent() == nullptr, c.struck);
  EXPECT_EQ(staff[2]->die, c.struck);
  EXPECT_EQ(staff[2]->Ragdoll()->mode == RagdollMode::Active, c.struck);
  // The only right follower is gone: the right limit is back at centre + 8.5.
  EXPECT_FLOAT_EQ(f.Max(), c.struck ? kMid + kSide : kMid + kSide - 1.5f);
}

INSTANTIATE_TEST_SUITE_P(Runs, FollowObstacle,
                         ::testing::Values(ObsCase{"on the staff road", Run::staffRoad, true},
                                           ObsCase{"in the idle mode", Run::idle, false},
                                           ObsCase{"during the ride", Run::halted, false}),
                         [](const auto& info) { return Named(info.param.what); });

TEST_F(FollowContact, AStruckFollowerSkipsFurtherObstacles) {
  AIWorker* staff = f.Recruit(1)[0];
  sy::Node* saw = MakeObs(w, nullptr, {0, 0, 0});
  sy::Node* blade = MakeObs(w, nullptr, {0, 0, 5});
  RunnerSeams& seams = RunnerSeams::Of();
  int losses = 0;
  // A copy, taken before the seam is replaced, lets the counter forward to the real loss instead
  // of calling itself.
  const auto lose = seams.lose;
  const world_testing::SeamGuard count(seams.lose, [&](AIWorker& a) {
    ++losses;
    return lose(a);
  });
  staff->OnTriggerEnter(*saw->GetComponent<sy::Collider>());
  staff->OnTriggerEnter(*blade->GetComponent<sy::Collider>());
  // Touching the first obstacle again must count no more than touching a new one.
  staff->OnTriggerEnter(*saw->GetComponent<sy::Collider>());
  EXPECT_EQ(losses, 1);
}

}  // namespace
}  // namespace game
