// Workers: creation look and ragdoll, seat taking, the job and its work time,
// dozing, death of wear and by obstacle, the special worker and its cue.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/staff_fixture.h"

namespace game {
namespace {

using namespace staff_testing;

// Exact equality on all four channels, with no tolerance: it suits colours taken unchanged from
// kMaterials, while a blended one would count as different.
bool SameColor(sy::Color a, sy::Color b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

TEST(StaffWorkerCreation, OneRandomBodyInTheNeutralLookWithAKinematicRagdoll) {
  // Each seed gets a world of its own, so the random choices differ between passes. The checks
  // therefore ask which body was picked instead of expecting a fixed one.
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    sy::WorldOptions options;
    options.seed = seed;
    sy::World w(options);
    AIWorker* worker = MakeWorker(w, {.variants = 3});
    const sy::Node* bodies = worker->node().GetChild(0);
    int active = 0;
    // activeSelf() adds 0 or 1, so the sum is the number of visible bodies; two shown at once
    // would fail as surely as none.
    for (int i = 0; i < 3; ++i) active += bodies->GetChild(i)->activeSelf();
    EXPECT_EQ(active, 1);
    EXPECT_TRUE(bodies->GetChild(worker->bodyIndex())->activeSelf());
    const MaterialSlots* mesh = worker->Mesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(SameColor(mesh->sharedMaterials[0], kMaterials[3]));
    EXPECT_TRUE(SameColor(mesh->sharedMaterials[1], kMaterials[3]));
    ASSERT_NE(worker->Ragdoll(), nullptr);
    EXPECT_EQ(worker->Ragdoll()->mode, RagdollMode::Kinematic);
    EXPECT_FLOAT_EQ(worker->Ragdoll()->mappingWeight, 0);
    EXPECT_EQ(worker->seatState(), 0);
    EXPECT_FALSE(worker->isUsed());
    EXPECT_EQ(worker->anm.get(), worker->FigureAnimator());

    worker->Init();  // landing at the staff station: its own look
    EXPECT_TRUE(SameColor(mesh->sharedMaterials[0], kMaterials[0]));
    const sy::Color accent = mesh->sharedMaterials[1];
    // The accent may equal the base colour, since it is drawn from the first three materials. The
    // neutral fourth would mean that Init left the creation look in place.
    EXPECT_TRUE(SameColor(accent, kMaterials[0]) || SameColor(accent, kMaterials[1]) ||
                SameColor(accent, kMaterials[2]));
    EXPECT_TRUE(worker->isUsed());
    // Child 1 is the "Hidden" node of MakeWorker, which starts out active.
    EXPECT_FALSE(worker->node().GetChild(1)->activeSelf());
  }
}

TEST(StaffWorkerTime, FiveSecondsLessHalfASecondPerLevelNeverBelowZero) {
  // The expected value is 5 - 0.5 * level, held at zero: level 9 gives 0.5 s, level 10 exactly 0,
  // and level 14 would give -2 but must still read 0.
  const std::pair<int, float> cases[] = {{0, 5}, {1, 4.5f}, {9, 0.5f}, {10, 0}, {14, 0}};
  sy::World w;
  EXPECT_FLOAT_EQ(AIWorker::WorkNeedTime(), 5);  // no upgrade panel yet
  for (const auto& [level, seconds] : cases) {
    SetLevel(w, AIWorker::kWorkTimeButton, level);
    EXPECT_FLOAT_EQ(AIWorker::WorkNeedTime(), seconds) << "level " << level;
  }
}

TEST(StaffWorkerStatics, RetiringTheSpecialWorkerStoresItsKey) {
  sy::World w;
  EXPECT_FALSE(w.prefs().HasKey("SpecilWorker"));
  // The call is static and takes no world, yet its result must turn up in the preferences of w.
  AIWorker::SpecilIsUse();
  EXPECT_TRUE(w.prefs().HasKey("SpecilWorker"));
  // The default of -1 tells a stored 0 from a key that was not written.
  EXPECT_EQ(w.prefs().GetInt("SpecilWorker", -1), 0);
}

// One desk with a single seat, a floor and a staff station, shared by the tests that need a worker
// to walk, sit and work. The worker helpers reach its parts by child index, so they depend on the
// order in which MakeWorker creates them.
class StaffWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeFloor(w);
    staff = MakeStaffStation(w);
    desk = MakeDesk(w, {.seats = 1, .waypoints = 3});
    OpenSeats(desk, 6);
  }
  // Creates a new worker on each call and waits until it sits. With one seat at the desk, call it
  // once per test and reach the same worker later through desk->workersList.
  AIWorker* Seated() {
    AIWorker* worker = SeatWorkers(w, staff, 1)[0];
    RunSeconds(w, 0.6f);  // the desk's hand-out interval has passed
    return worker;
  }
  // Feeds one item and runs until the worker has finished that job.
  void DoJob(AIWorker* worker) {
    // Jobs are counted over the worker's whole life, so waiting for a rise above the old count
    // works for the first job and for later ones alike.
    const int before = worker->workTimesDone();
    FeedDesk(w, desk);
    // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
    ASSERT_TRUE(RunUntil(
        w, [&] { return worker->workTimesDone() > before; }, 10));
  }
  sy::Animator* Anm(AIWorker* worker) { return worker->FigureAnimator(); }
  // The children of a worker are 0 bodies, 1 the hidden element, 2 the indicator and 3 the dozing
  // effect.
  sy::Node* Indicator(AIWorker* worker) { return worker->node().GetChild(2); }
  sy::Node* Zzz(AIWorker* worker) { return worker->node().GetChild(3); }
  float Fill(AIWorker* worker) {
    return worker->node().GetChild(2)->GetChild(1)->GetComponent<sy::Image>()->fillAmount;
  }

  // Declared first, so it is built before and destroyed after the members below, which hold plain
  // pointers to components living in this world.
  sy::World w;
  StaffStation staff;
  WorkDeskControl* desk = nullptr;
};

TEST_F(StaffWorkerTest, TakesItsSeatOnceSitsAndDozes) {
  AIWorker* worker = Seated();
  RunSeconds(w, 0.5f);  // arrival keeps being reported at the seat
  // A second entry would mean that a repeated arrival report had seated the same worker again.
  EXPECT_EQ(desk->workersList.size(), 1u);
  EXPECT_EQ(worker->seatState(), 2);
  EXPECT_TRUE(Anm(worker)->GetBool("Sit"));
  EXPECT_TRUE(Anm(worker)->GetBool("Sleep"));
  EXPECT_FALSE(Anm(worker)->GetBool("Work"));
  EXPECT_FALSE(Anm(worker)->GetBool("Walk"));
  EXPECT_TRUE(Zzz(worker)->activeSelf());
  EXPECT_FALSE(Indicator(worker)->activeSelf());
}

TEST_F(StaffWorkerTest, AJobTakesTheUpgradedWorkTime) {
  struct Case {
    int level;
    float job;  // from the hop into the hands to the hand-back
  };
  // Each job is 0.4 s of handling plus the work time: level 0 adds 5 s, level 6 adds 5 - 3 = 2 s,
  // and level 10 adds nothing.
  for (const Case c : {Case{0, 0.4f + 5}, Case{6, 0.4f + 2}, Case{10, 0.4f}}) {
    SCOPED_TRACE(c.level);
    SetLevel(w, AIWorker::kWorkTimeButton, c.level);
    // Only the first pass creates a worker. The later ones reuse it, so its wear adds up from case
    // to case.
    AIWorker* worker = c.level == 0 ? Seated() : desk->workersList[0].get();
    FeedDesk(w, desk);
    ASSERT_TRUE(RunUntil(
        w, [&] { return worker->heldItem() != nullptr; }, 3));
    // The clock starts once the item is held, which keeps the wait on the input pile out of the
    // measured time.
    const double start = w.time().time;
    const int before = worker->workTimesDone();
    EXPECT_TRUE(Anm(worker)->GetBool("Work"));
    EXPECT_TRUE(Indicator(worker)->activeSelf());
    EXPECT_FALSE(Zzz(worker)->activeSelf());
    ASSERT_TRUE(RunUntil(
        w, [&] { return worker->workTimesDone() > before; }, 7));
    EXPECT_NEAR(w.time().time - start, c.job, 0.07);
    // Each finished job takes a fifth off the fill, so the three passes expect 0.8, 0.6 and 0.4. A
    // fifth job would kill the worker, which limits how many cases this loop can take.
    EXPECT_NEAR(Fill(worker), 1.f - 0.2f * static_cast<float>(worker->workTimesDone()), 0.02f);
    RunSeconds(w, 3);  // back to the pile, and the worker dozes off again
  }
}

TEST_F(StaffWorkerTest, ANewItemWithinTwoSecondsKeepsTheWorkerAwake) {
  // With the 0.4 s of handling the second job lasts about 2.4 s, so it is still running when the 2
  // s doze delay of the first job would have run out.
  SetLevel(w, AIWorker::kWorkTimeButton, 6);  // 2 s jobs
  AIWorker* worker = Seated();
  DoJob(worker);
  FeedDesk(w, desk);  // reserved again at once
  bool dozed = false;
  for (int i = 0; i < 110; ++i) {  // past the 2 s after the first job
    w.Tick(kStep);
    // Checked on every tick, because a short doze in between would be missed by a single look at
    // the end.
    dozed = dozed || Anm(worker)->GetBool("Sleep");
  }
  EXPECT_FALSE(dozed);
  ASSERT_TRUE(RunUntil(
      w, [&] { return !worker->isWorking; }, 3));
  // The doze delay counts from the end of the second job: still awake at 1.9 s, asleep by 2.1 s.
  RunSeconds(w, 1.9f);
  EXPECT_FALSE(Anm(worker)->GetBool("Sleep"));
  RunSeconds(w, 0.2f);
  EXPECT_TRUE(Anm(worker)->GetBool("Sleep"));
}

TEST_F(StaffWorkerTest, TheFifthJobEndsWithTheItemOnItsWayAndTheWorkerCollapsed) {
  // Level 10 brings the work time to zero, so five jobs pass quickly.
  SetLevel(w, AIWorker::kWorkTimeButton, 10);
  AIWorker* worker = Seated();
  // Four jobs leave the fill at about 0.2, the last step before the worker is worn out.
  for (int job = 0; job < 4; ++job) DoJob(worker);
  EXPECT_FALSE(worker->die);
  sy::Node* rig = worker->Rig();
  EXPECT_FALSE(rig->activeSelf());
  DoJob(worker);
  EXPECT_TRUE(worker->die);
  EXPECT_TRUE(rig->activeSelf());  // the collapse is shown, not just simulated
  EXPECT_EQ(worker->Ragdoll()->mode, RagdollMode::Active);
  EXPECT_TRUE(Anm(worker)->GetBool("Die"));
  RunSeconds(w, 0.35f);
  EXPECT_TRUE(SameColor(worker->Mesh()->sharedMaterials[0], kMaterials[3]));
  EXPECT_FALSE(Indicator(worker)->activeSelf());
  EXPECT_NEAR(Fill(worker), 0, 1e-4f);
  // About 1.05 s after the collapse the blend has reached its end values: the ragdoll nearly takes
  // over the pose and is hardly pinned to it.
  RunSeconds(w, 0.7f);
  EXPECT_NEAR(worker->Ragdoll()->mappingWeight, 0.9f, 1e-3f);
  EXPECT_NEAR(worker->Ragdoll()->pinWeight, 0.1f, 1e-3f);
  // The fifth item was still moving when its worker died; it must reach the finished pile all the
  // same, or goods would be lost.
  ASSERT_TRUE(RunUntil(
      w, [&] { return desk->FinishNum() == 5; }, 3));
  // Still seated and listed, never given another item, until replaced.
  FeedDesk(w, desk);
  RunSeconds(w, 1);
  EXPECT_FALSE(worker->isWorking);
  // The sixth item stays on the raw pile, since the only seat is taken by a dead worker.
  EXPECT_EQ(desk->ItemNum(), 1);
  EXPECT_EQ(desk->workersList.size(), 1u);
}

TEST_F(StaffWorkerTest, AnObstacleFellsAFollowerAtOnceInTheNeutralLook) {
  AIWorker* worker = MakeWorker(w, {.at = {20, 0, 20}});
  // A new worker already wears the neutral look. Without this call the colour check after the hit
  // would pass even if the hit changed nothing.
  worker->ChangeMat();
  int lost = 0;
  const SeamGuard hook(RunnerSeams::Of().lose, [&](AIWorker&) {
    ++lost;
    return true;
  });
  sy::Node* obstacle = w.CreateNode("Saw");
  obstacle->SetTag("Obs");
  obstacle->SetPosition({40, 0, 40});
  obstacle->AddComponent<sy::Rigidbody>()->isKinematic = true;
  obstacle->AddComponent<sy::BoxCollider>();
  // One tick with the obstacle far away, so that the next move brings it into contact from
  // outside.
  w.Tick(kStep);
  obstacle->SetPosition({20, 0.5f, 20});
  w.Tick(kStep);
  EXPECT_TRUE(worker->die);
  EXPECT_TRUE(worker->Rig()->activeSelf());
  EXPECT_EQ(worker->Ragdoll()->mode, RagdollMode::Active);
  EXPECT_TRUE(SameColor(worker->Mesh()->sharedMaterials[0], kMaterials[3]));
  // Moving away and back makes a second contact, which must not report the same worker as lost
  // again.
  obstacle->SetPosition({40, 0, 40});
  w.Tick(kStep);
  obstacle->SetPosition({20, 0.5f, 20});
  w.Tick(kStep);
  EXPECT_EQ(lost, 1);
  RunSeconds(w, 0.3f);
  EXPECT_NEAR(worker->Ragdoll()->pinWeight, 0.1f, 1e-3f);
}

TEST_F(StaffWorkerTest, TheSpecialWorkerIsReadyAtTheStationAndCannotBeHit) {
  // Neither Init nor WaitAtStation is called here: creation alone has to make a special worker
  // ready.
  AIWorker* special = MakeWorker(w, {.special = true, .at = staff.station->node().position()});
  EXPECT_TRUE(special->isUsed());
  EXPECT_TRUE(special->agent);
  w.Tick(kStep);
  EXPECT_EQ(special->node().GetComponent<sy::Collider>(), nullptr);
  EXPECT_EQ(RunnerSeams::Of().specilDie.size(), 1u);
}

TEST_F(StaffWorkerTest, ARetiredSpecialWorkerIsGoneBeforeAnyDeskCanEmployIt) {
  // The key has to be stored before the worker is made, because creation already acts on it.
  w.prefs().SetInt(AIWorker::kSpecilKey, 0);
  AIWorker* special = MakeWorker(w, {.special = true, .at = staff.station->node().position()});
  // Listed by the scene; creation takes it off again.
  EXPECT_TRUE(staff.station->workers.empty());
  // Put back by hand, so the registry and the desk would have a candidate to hire if the worker
  // outlived its retirement.
  staff.station->workers.emplace_back(special);
  const sy::Ref<AIWorker> ref(special);
  RunSeconds(w, 1);
  EXPECT_FALSE(ref);
  EXPECT_FALSE(staff.registry->HaveWorker());
  EXPECT_EQ(Seat(desk, 0)->childCount(), 0);
  EXPECT_TRUE(RunnerSeams::Of().specilDie.empty());
}

TEST_F(StaffWorkerTest, TheCueSetsOffOneSpecialDeathPerRunAndOnlyAfterAJob) {
  SetLevel(w, AIWorker::kWorkTimeButton, 10);
  AIWorker* special = MakeWorker(w, {.special = true, .at = staff.station->node().position()});
  staff.station->workers.emplace_back(special);
  // Waits for this worker directly, as Seated() would bring in an ordinary one to compete for the
  // single seat.
  ASSERT_TRUE(RunUntil(
      w, [&] { return special->seatState() == 2; }, 20));
  // No job done yet: nothing happens, the answer is empty.
  EXPECT_TRUE(AIWorker::RaiseSpecilDie().empty());
  // Longer than the delay of 1.1 to 1.25 s between a cue and the death, so a death wrongly set off
  // by the early cue would show here.
  RunSeconds(w, 1.5f);
  EXPECT_FALSE(special->die);
  RunSeconds(w, 0.6f);
  DoJob(special);
  const auto shown = AIWorker::RaiseSpecilDie();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].get(), &special->node());
  // Together with the next wait this brackets the delay: still alive 1.1 s after the cue, dead by
  // 1.25 s.
  RunSeconds(w, 1.1f);
  EXPECT_FALSE(special->die);
  RunSeconds(w, 0.15f);
  EXPECT_TRUE(special->die);
  EXPECT_TRUE(special->Rig()->activeSelf());
  EXPECT_EQ(AIWorker::RaiseSpecilDie().size(), 1u);  // the same list, no second death
  EXPECT_TRUE(*AIWorker::dieOne);
}

TEST_F(StaffWorkerTest, ADestroyedSpecialWorkerNoLongerAnswersTheCue) {
  AIWorker* special = MakeWorker(w, {.special = true});
  w.Destroy(&special->node());
  // The tick lets the destruction take effect before the list is read.
  w.Tick(kStep);
  EXPECT_TRUE(AIWorker::RaiseSpecilDie().empty());
  EXPECT_TRUE(RunnerSeams::Of().specilDie.empty());
}

TEST(StaffWorkerLayout, TheSceneCheckNamesWhatIsMissing) {
  // Each case damages one thing in an otherwise complete worker, because LayoutProblem returns
  // only the first complaint it meets.
  struct Case {
    const char* name;
    std::function<void(sy::World&, AIWorker*)> breakIt;
    const char* expected;
  };
  const Case cases[] = {
      {"intact", [](sy::World&, AIWorker*) {}, ""},
      {"three materials", [](sy::World&, AIWorker* wk) { wk->materials.pop_back(); },
       "materials has 3 entries"},
      {"no fill image",
       [](sy::World& w, AIWorker* wk) { w.DestroyImmediate(wk->node().GetChild(2)->GetChild(1)); },
       "work indicator"},
      {"no dozing effect",
       [](sy::World& w, AIWorker* wk) { w.DestroyImmediate(wk->node().GetChild(3)); },
       "children; needs"},
      {"a rig without its ragdoll",
       [](sy::World& w, AIWorker* wk) {
         w.Destroy(
             wk->node().GetChild(0)->GetChild(1)->GetChild(1)->GetComponent<RagdollControl>());
       },
       "body variant 1 (\"Body1\"): the rig (child 1) has no RagdollControl"},
      {"two special workers",
       [](sy::World& w, AIWorker* wk) {
         // The complaint depends on a second worker elsewhere in the world, so this rule has to
         // look beyond the node it is given.
         wk->isSpecil = true;
         MakeWorker(w, {.special = true, .collider = false})->isSpecil = true;
       },
       "more than one special worker"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case keeps the damage of one from reaching the next.
    sy::World w;
    AIWorker* worker = MakeWorker(w);
    c.breakIt(w, worker);
    const std::string what = LayoutProblem<AIWorker>(worker->node());
    // The intact case needs its own comparison: searching for an empty string succeeds in any
    // text, so find() would accept every complaint.
    if (*c.expected == 0) {
      EXPECT_EQ(what, "");
    } else {
      EXPECT_NE(what.find(c.expected), std::string::npos) << what;
    }
  }
}

}  // namespace
}  // namespace game
