// Switching between the idle mode and the runner roads: what each switch
// shows, parks, swaps and refuses.
#include <gtest/gtest.h>

#include "engine/prefs.h"
#include "tests/runner/runner_fixture.h"

namespace game {
namespace {

using namespace runner_testing;

// Each test gets its own world, already one frame old and idle. Enter and Return call ChangeMode
// directly, so a test decides the exact moment of a switch without walking the player into an
// entrance trigger.
class ModeSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    r = BuildRunnerWorld(w);
    w.Tick(kStep);
  }
  // Meant for roads 0 and 1 only, the two whose ItemRunnerRoad these tests read.
  sy::Node* Layout(int k) const { return r.roads[k]->GetComponent<ItemRunnerRoad>()->oldRoad; }
  // The walking controller is present in idle mode and absent during a run. Its removal lands at
  // the end of the frame, so after an entry this turns false only once a tick has passed.
  bool HasWalker() const { return r.player.root->GetComponent<PlayerMove>() != nullptr; }
  void Enter(int k) { r.manager->ChangeMode(GameMode::runner, k, r.player.root); }
  void Return() { r.manager->ChangeMode(GameMode::idrk, 0, nullptr); }

  sy::World w;
  RunnerWorld r;
};

TEST_F(ModeSwitchTest, TheWorldStartsIdle) {
  EXPECT_EQ(ModeChangeManager::ins.get(), r.manager);
  EXPECT_EQ(RunnerPlayerMove::ins.get(), r.player.runner);
  EXPECT_EQ(r.manager->modeNow(), GameMode::idrk);
  EXPECT_TRUE(HasWalker());
  EXPECT_EQ(w.log().Count(), 0u) << w.log().Lines()[0];
}

TEST_F(ModeSwitchTest, EnteringARoadShowsOnlyItAndSwapsTheController) {
  for (int k = 0; k < kRoads; ++k) {
    SCOPED_TRACE("road " + std::to_string(k));
    // A fresh world for each road, because a manager that is already in a run refuses a second
    // entry.
    sy::World world;
    RunnerWorld s = BuildRunnerWorld(world);
    world.Tick(kStep);
    // Kept only to compare addresses. No tick runs between this and the comparison below, so the
    // old layout has not been taken apart yet and its address cannot have been reused.
    sy::Node* before = k < 2 ? s.roads[k]->GetComponent<ItemRunnerRoad>()->oldRoad.get() : nullptr;
    s.manager->ChangeMode(GameMode::runner, k, s.player.root);

    EXPECT_EQ(s.manager->modeNow(), GameMode::runner);
    EXPECT_EQ(s.manager->lastType(), k);
    for (int j = 0; j < kRoads; ++j) EXPECT_EQ(s.roads[j]->activeSelf(), j == k) << j;
    EXPECT_FLOAT_EQ(s.player.animator->GetFloat("Speed"), 1);
    EXPECT_FLOAT_EQ(s.player.runner->MoveSpeed(), RunnerPlayerMove::kSpeedBase[k]);
    EXPECT_TRUE(s.player.runner->TakesRoadContact(k));
    if (k < 2) {
      sy::Node* after = s.roads[k]->GetComponent<ItemRunnerRoad>()->oldRoad.get();
      ASSERT_NE(after, nullptr);
      EXPECT_NE(after, before);
      EXPECT_EQ(after->parent(), s.roads[k]->GetChild(2));
    } else {
      // Road 2 gets no layout on entry; its segments are added while the run goes on.
      EXPECT_EQ(s.roads[k]->GetChild(2)->childCount(), 0);
    }

    world.Tick(kStep);  // the walker goes at the end of the frame
    EXPECT_EQ(s.player.root->GetComponent<PlayerMove>(), nullptr);
    // One tick plus 0.4 s falls short of the 0.5 s delay and the next 0.12 s passes it, so the two
    // checks pin the flip of both groups between those moments.
    RunSeconds(world, 0.4f);  // the groups keep their flags for 0.5 s
    EXPECT_TRUE(s.idleGroup->activeSelf());
    EXPECT_FALSE(s.runnerGroup->activeSelf());
    RunSeconds(world, 0.12f);
    EXPECT_FALSE(s.idleGroup->activeSelf());
    EXPECT_TRUE(s.runnerGroup->activeSelf());
    // Just over 1 s since the entry, so the one-second tweens are done: the player stands on the
    // road's centre line and the model has grown from 3.4 to 4.
    RunSeconds(world, 0.5f);  // the run-in ends on the start node
    EXPECT_NEAR(s.player.root->position().x, ModeChangeManager::kMid[k], 1e-3f);
    EXPECT_NEAR(s.player.model->localScale().x, 4, 1e-4f);
  }
}

TEST_F(ModeSwitchTest, SwitchesThatDoNotFitTheModeDoNothing) {
  struct Case {
    const char* what;
    bool enterFirst;
    GameMode mode;
    int type;
  };
  // Roads are numbered 0 to 2, so 3 and -1 lie just outside either end. With enterFirst the world
  // is already running on road 0 when the refused switch comes.
  for (const Case c :
       {Case{"idle to idle", false, GameMode::idrk, 0},
        Case{"a second run", true, GameMode::runner, 1},
        Case{"the same run again", true, GameMode::runner, 0},
        Case{"road 3", false, GameMode::runner, 3}, Case{"road -1", false, GameMode::runner, -1}}) {
    SCOPED_TRACE(c.what);
    sy::World world;
    RunnerWorld s = BuildRunnerWorld(world);
    world.Tick(kStep);
    if (c.enterFirst) s.manager->ChangeMode(GameMode::runner, 0, s.player.root);
    // The snapshot is taken after the optional first entry, so that entry's own changes are not
    // mistaken for effects of the refused switch.
    ItemRunnerRoad* roads[2] = {s.roads[0]->GetComponent<ItemRunnerRoad>(),
                                s.roads[1]->GetComponent<ItemRunnerRoad>()};
    sy::Node* layouts[2] = {roads[0]->oldRoad, roads[1]->oldRoad};
    bool active[kRoads];
    for (int j = 0; j < kRoads; ++j) active[j] = s.roads[j]->activeSelf();
    const GameMode mode = s.manager->modeNow();

    s.manager->ChangeMode(c.mode, c.type, s.player.root);
    EXPECT_EQ(s.manager->modeNow(), mode);
    // Holds for each row: either no road was entered yet or road 0 was. A refused type such as 1,
    // 3 or -1 must not be recorded.
    EXPECT_EQ(s.manager->lastType(), 0);
    for (int j = 0; j < 2; ++j) EXPECT_EQ(roads[j]->oldRoad.get(), layouts[j]) << j;
    for (int j = 0; j < kRoads; ++j) EXPECT_EQ(s.roads[j]->activeSelf(), active[j]) << j;
    // A walker that was wrongly removed would vanish only at the end of the frame, so the check
    // has to follow a tick.
    world.Tick(kStep);
    EXPECT_EQ(s.player.root->GetComponent<PlayerMove>() != nullptr, !c.enterFirst);
  }
}

TEST_F(ModeSwitchTest, AnItemRoadRunParksTheWholeStackAndTheReturnBringsItBack) {
  FillHand(w, *r.player.hand,
           {ItemType::ori, ItemType::fin1, ItemType::ori, ItemType::fin2, ItemType::ori});
  Enter(0);
  sy::Node* parked = r.waiting[0]->GetChild(0);
  // All five are parked whatever their type, finished goods included, unlike on the selling road.
  EXPECT_EQ(parked->childCount(), 5);
  EXPECT_EQ(r.player.hand->HandItemNum(), 0);
  // Long enough for the entry's group flip at 0.5 s, so the group checks below see the return flip
  // them back.
  RunSeconds(w, 1);

  Return();
  EXPECT_EQ(r.manager->modeNow(), GameMode::idrk);
  EXPECT_EQ(r.player.hand->HandItemNum(), 5);
  EXPECT_EQ(parked->childCount(), 0);
  EXPECT_FLOAT_EQ(r.player.animator->GetFloat("Speed"), 0);
  // No tick is needed here: the return adds the walker within the call, while an entry removes it
  // at the end of the frame.
  EXPECT_TRUE(HasWalker());
  EXPECT_FALSE(r.player.runner->TakesRoadContact(0));
  for (int j = 0; j < kRoads; ++j) EXPECT_TRUE(r.roads[j]->activeSelf()) << j;
  RunSeconds(w, 0.52f);
  EXPECT_TRUE(r.idleGroup->activeSelf());
  EXPECT_FALSE(r.runnerGroup->activeSelf());
  // Together with the 0.52 s above this passes 1 s, the length of the camera's move back to the
  // idle view.
  RunSeconds(w, 0.5f);
  ExpectNear(r.player.camera->localPosition(), RunnerPlayerMove::kIdleCamPos);
}

TEST_F(ModeSwitchTest, TheSellingRoadKeepsTheFinishedGoodsInTheHands) {
  FillHand(w, *r.player.hand, {ItemType::ori, ItemType::fin1});
  Enter(2);
  // Of the two items only the ori is parked; the fin1 stays in the hands to be sold.
  ASSERT_EQ(r.player.hand->HandItemNum(), 1);
  EXPECT_EQ(r.player.hand->GetLastType(), ItemType::fin1);
  EXPECT_EQ(r.waiting[2]->GetChild(0)->childCount(), 1);
  RunSeconds(w, 1);
  // Return passes type 0, so getting the ori back from place 2 shows that the manager goes by the
  // road it last entered, not by the argument.
  Return();  // after a selling run the ori comes back from waiting place 2
  EXPECT_EQ(r.player.hand->HandItemNum(), 2);
  EXPECT_EQ(r.waiting[2]->GetChild(0)->childCount(), 0);
}

TEST_F(ModeSwitchTest, EnteringTheItemRoadTwiceReplacesTheLayoutEachTime) {
  // A Ref can be asked whether its node still exists, which a raw pointer cannot. Right after an
  // entry the replaced layout is still alive, hidden under the destroy queue's node.
  sy::Ref<sy::Node> first = Layout(0);
  Enter(0);
  sy::Ref<sy::Node> second = Layout(0);
  EXPECT_FALSE(first->activeSelf());
  EXPECT_EQ(first->parent(), &r.destroy->node());
  RunSeconds(w, 1);
  Return();
  RunSeconds(w, 1);
  Enter(0);
  EXPECT_NE(Layout(0), second.get());
  EXPECT_FALSE(second->activeSelf());
  // The full item count shows that the second entry laid a complete copy.
  EXPECT_EQ(Layout(0)->childCount(), kLayoutItems);
}

TEST_F(ModeSwitchTest, AnEntranceSwitchesOnlyForThePlayerAndMarksTheFirstUse) {
  // Something else walking in does nothing.
  sy::Node* crate = w.CreateNode("Crate");
  crate->AddComponent<sy::Rigidbody>()->isKinematic = true;
  crate->AddComponent<sy::BoxCollider>();
  crate->SetPosition(r.entrances[0]->node().position());
  RunSeconds(w, 0.1f);
  EXPECT_EQ(r.manager->modeNow(), GameMode::idrk);
  EXPECT_FALSE(w.prefs().HasKey("FirstTarget"));

  r.player.root->SetPosition(r.entrances[0]->node().position());
  RunSeconds(w, 0.1f);
  EXPECT_EQ(r.manager->modeNow(), GameMode::runner);
  EXPECT_EQ(r.manager->lastType(), 0);
  EXPECT_EQ(r.manager->lastPlayerRoot(), r.player.root);
  EXPECT_TRUE(w.prefs().HasKey("FirstTarget"));
  // The fallback of 7 differs from the stored 0, so a missing key could not pass for the recorded
  // value.
  EXPECT_EQ(w.prefs().GetInt("FirstTarget", 7), 0);
}

TEST_F(ModeSwitchTest, AShowcaseInFlightGivesTheCameraBackBeforeTheRunnerViewStarts) {
  PlayerMove* walker = r.player.root->GetComponent<PlayerMove>();
  sy::Node* target = w.CreateNode("Showcase");
  target->SetPosition({40, 0, 40});
  walker->cTarTrans.emplace_back(target);
  // The camera has no parent while a showcase flies it. Waiting for that makes sure the entry
  // below interrupts a real flight.
  ASSERT_GT(TicksUntil(w, [&] { return r.player.camera->parent() == nullptr; }), 0);
  RunSeconds(w, 0.3f);  // flying

  Enter(1);
  EXPECT_EQ(r.player.camera->parent(), r.player.root);
  RunSeconds(w, 1.05f);
  // Checked again after the one-second view change: a flight that was still running would have
  // pulled the camera away from the player by now.
  EXPECT_EQ(r.player.camera->parent(), r.player.root);
  ExpectNear(r.player.camera->localPosition(), RunnerPlayerMove::kRunnerCamPos);
  // 30 is the centre line of road 1.
  EXPECT_NEAR(r.player.camera->position().x, 30, 1e-3f);
}

TEST(ModeSwitchDataTest, ShortListsAreReportedOnceAndTheirRoadGoesWithout) {
  sy::World w;
  RunnerWorld r = BuildRunnerWorld(w);
  // A second manager whose lists stop at road 1.
  w.BeginLoad();
  sy::Node* modes = w.CreateNode("ShortModes");
  w.CreateNode("Idle", modes);
  w.CreateNode("Runner", modes);
  auto* m = modes->AddComponent<ModeChangeManager>();
  for (int k = 0; k < 2; ++k) {
    m->runnerStartPosList.emplace_back(r.starts[k]);
    m->temporary.emplace_back(r.waiting[k]);
    m->carTrans.emplace_back(r.cars[k]);
    m->runnerRoad.emplace_back(r.roads[k]);
  }
  // A null entry inside a list counts as a gap of its own, apart from the missing tail: 4 + 1 = 5
  // lines.
  m->runnerRoad[1] = nullptr;
  w.EndLoad();
  EXPECT_EQ(w.log().Count(), 5u);  // four lists short of road 2, one gap at road 1
  w.Tick(kStep);

  FillHand(w, *r.player.hand, {ItemType::ori, ItemType::fin1});
  // Road 2 has no entry in any of the four lists, yet the mode still changes and the return below
  // still works.
  m->ChangeMode(GameMode::runner, 2, r.player.root);
  EXPECT_EQ(m->modeNow(), GameMode::runner);
  EXPECT_EQ(r.player.hand->HandItemNum(), 2);  // nowhere to park: the stack stays
  RunSeconds(w, 1.1f);
  m->ChangeMode(GameMode::idrk, 0, nullptr);
  EXPECT_EQ(m->modeNow(), GameMode::idrk);
  // The gaps were reported at load; running into them during the switches adds no further lines.
  EXPECT_EQ(w.log().Count(), 5u);
}

TEST(ModeSwitchDataTest, ARootWithoutTheRunnerControllerIsNotSwitched) {
  sy::World w;
  RunnerWorld r = BuildRunnerWorld(w);
  w.Tick(kStep);
  sy::Node* stranger = w.CreateNode("Stranger");
  // The tag alone does not qualify a root: the switch also needs the runner controller on it.
  stranger->SetTag("Player");
  r.manager->ChangeMode(GameMode::runner, 0, stranger);
  EXPECT_EQ(r.manager->modeNow(), GameMode::idrk);
  r.manager->ChangeMode(GameMode::runner, 0, nullptr);
  EXPECT_EQ(r.manager->modeNow(), GameMode::idrk);
  // One line for the stranger and one for the null root.
  EXPECT_EQ(w.log().Count(), 2u);
}

}  // namespace
}  // namespace game
