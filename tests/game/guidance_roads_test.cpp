// The guidance and the showcases meet the roads: the first entrance ends the
// arrow's first stage for good, the selling road switches its second stage
// off, and the first return from the selling road asks for the third showcase.
#include <gtest/gtest.h>

#include "engine/prefs.h"
#include "player/look_at_control.h"
#include "player/target.h"
#include "tests/game/core_temp_dir.h"
#include "tests/runner/runner_fixture.h"

namespace game {
namespace {

using namespace runner_testing;

struct Guide {
  Target* target = nullptr;
  sy::Node* arrow = nullptr;
  sy::Node* first = nullptr;
  LookAtControl* look = nullptr;
};

// The guidance pivot with its goals, and the showcase controller on the player.
Guide AddGuide(sy::World& w, const RunnerWorld& r) {
  Guide g;
  w.BeginLoad();
  sy::Node* pivot = w.CreateNode("Guide");
  pivot->SetPosition({0, 1, 0});
  g.target = pivot->AddComponent<Target>();
  g.arrow = w.CreateNode("Arrow", pivot);
  g.first = w.CreateNode("FirstGoal");
  g.first->SetPosition({0, 1, 30});
  g.target->tarTrans = g.first;
  g.target->secTrans = w.CreateNode("SecondGoal");
  g.target->secTrans_2 = w.CreateNode("SecondGoalFin1");
  g.target->baseObject = w.CreateNode("Base");
  g.look = r.player.root->AddComponent<LookAtControl>();
  for (int i = 0; i < 3; ++i) g.look->lookTrans.emplace_back(w.CreateNode("Area"));
  w.EndLoad();
  return g;
}

TEST(GuidanceRoads, TheFirstEntranceEndsTheFirstStageAlsoAfterARestart) {
  const testing::TempDir dir;
  const auto prefsFile = dir.path() / "prefs.json";
  {
    sy::World w(testing::Folders(dir.path(), prefsFile));
    RunnerWorld r = BuildRunnerWorld(w);
    Guide g = AddGuide(w, r);
    w.Tick(kStep);
    EXPECT_TRUE(g.arrow->activeSelf());
    r.player.root->SetPosition(r.entrances[0]->node().position());
    RunSeconds(w, 0.1f);
    ASSERT_EQ(r.manager->modeNow(), GameMode::runner);
    EXPECT_FALSE(g.arrow->activeSelf());
    r.manager->ChangeMode(GameMode::idrk, 0, nullptr);
    RunSeconds(w, 0.1f);
    EXPECT_FALSE(g.arrow->activeSelf());
  }
  sy::World again(testing::Folders(dir.path(), prefsFile));
  RunnerWorld r = BuildRunnerWorld(again);
  Guide g = AddGuide(again, r);
  RunSeconds(again, 0.1f);
  EXPECT_FALSE(g.arrow->activeSelf());
}

TEST(GuidanceRoads, TheSellingRoadSwitchesTheSecondStageOff) {
  for (int road = 0; road < 3; ++road) {
    SCOPED_TRACE(road);
    sy::World w;
    w.prefs().SetInt(Target::kFirstTargetKey, 0);
    RunnerWorld r = BuildRunnerWorld(w);
    Guide g = AddGuide(w, r);
    g.target->OpenSecTarget();
    FillHand(w, *r.player.hand, {ItemType::fin1});
    w.Tick(kStep);
    r.manager->ChangeMode(GameMode::runner, road, r.player.root);
    EXPECT_EQ(g.target->sec, road != 2);
  }
}

TEST(GuidanceRoads, TheFirstReturnFromTheSellingRoadAsksForTheThirdShowcase) {
  struct Case {
    int road;
    bool usedBefore;
    bool asked;
  };
  for (const Case c :
       {Case{2, false, true}, Case{2, true, false}, Case{0, false, false}, Case{1, false, false}}) {
    SCOPED_TRACE(::testing::Message() << c.road << c.usedBefore);
    sy::World w;
    if (c.usedBefore) w.prefs().SetInt(LookAtControl::KeyFor(2), 1);
    RunnerWorld r = BuildRunnerWorld(w);
    Guide g = AddGuide(w, r);
    FillHand(w, *r.player.hand, {ItemType::fin1});
    w.Tick(kStep);
    r.manager->ChangeMode(GameMode::runner, c.road, r.player.root);
    RunSeconds(w, 0.1f);
    EXPECT_FALSE(g.look->thi);
    r.manager->ChangeMode(GameMode::idrk, 0, nullptr);
    EXPECT_EQ(g.look->thi, c.asked);
    w.Tick(kStep);
    // Taken at the next frame tick: the idle controller is back at once.
    EXPECT_FALSE(g.look->thi);
    EXPECT_EQ(w.prefs().GetInt(LookAtControl::KeyFor(2), -1), c.usedBefore ? 1 : c.asked ? 2 : -1);
  }
}

}  // namespace
}  // namespace game
