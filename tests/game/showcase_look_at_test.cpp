// The three area showcases: what arms each, what it queues for the camera,
// which wall it opens and the keys it leaves; the third one's special worker;
// entries kept while the idle controller is away; the desk that arms the second.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/prefs.h"
#include "engine/sinks.h"
#include "tests/game/showcase_fixture.h"
#include "tests/game/staff_fixture.h"

namespace game {
namespace {

using namespace showcase_testing;

// Every test gets a fresh world with its own prefs and log, so stored keys never carry over
// between tests. One frame has already run when a test body starts, so whatever a test arms is
// armed after that first frame.
class ShowcaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s = BuildSite(w);
    w.Tick(kStep);
  }
  // True once the wall is slightly below its starting height of 0, so it shows that the opening
  // has begun, not that it is complete.
  bool Sinking(int i) const { return s.wall[i]->localPosition().y < -1e-4f; }
  // The fallback is -99 because showcase 0 stores 0: with the usual default of 0, a missing key
  // would look like a used one.
  int Key(int i) { return w.prefs().GetInt(LookAtControl::KeyFor(i), -99); }
  // Answers the special workers' cue with `listed`, as the workers would.
  void ListSpecialWorkers(std::vector<sy::Ref<sy::Node>> listed) {
    // The list is captured by value because the cue comes long after this call returns. The answer
    // replaces whatever the list held before.
    RunnerSeams::Of().specilDie.Add(
        [listed](std::vector<sy::Ref<sy::Node>>& shown) { shown = listed; });
  }
  // Includes the frame that takes the flag, so the waits in the tests count from just after
  // arming.
  void ArmThird() {
    s.look->thi = true;
    w.Tick(kStep);
  }

  // The site holds plain pointers into this world, so they are good only while the world lives and
  // the node has not been destroyed.
  sy::World w;
  Site s;
};

TEST_F(ShowcaseTest, NothingIsArmedAtAFreshStart) {
  RunSeconds(w, 1);
  EXPECT_TRUE(Queued(s.player).empty());
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(s.look->CheckUse(i)) << i;
    EXPECT_FALSE(Sinking(i)) << i;
  }
  // The message is evaluated only on failure, so the first line is not read from an empty log.
  EXPECT_EQ(w.log().Count(), 0u) << w.log().Lines()[0];
}

TEST_F(ShowcaseTest, EachShowcaseQueuesItsAreaOpensItsWallAndStoresItsKey) {
  struct Case {
    int i;
    std::function<void(Site&)> arm;
    int value;       // stored at once
    int laterValue;  // one second later
  };
  // The third showcase stores 2 when armed and 1 a second later; the others keep their first
  // value.
  const Case cases[] = {
      {0, [](Site& t) { t.arming->SetActive(true); }, 0, 0},
      {1, [](Site& t) { t.look->sec = true; }, 1, 1},
      {2, [](Site& t) { t.look->thi = true; }, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.i);
    // A world per case keeps the keys, queue and walls of one showcase out of the next one's
    // checks.
    sy::World fresh;
    Site t = BuildSite(fresh);
    fresh.Tick(kStep);
    c.arm(t);
    fresh.Tick(kStep);
    EXPECT_EQ(fresh.prefs().GetInt(LookAtControl::KeyFor(c.i), -99), c.value);
    for (int other = 0; other < 3; ++other)
      if (other != c.i) {
        EXPECT_FALSE(t.look->CheckUse(other)) << other;
      }
    RunSeconds(fresh, 1.05f);
    EXPECT_EQ(fresh.prefs().GetInt(LookAtControl::KeyFor(c.i), -99), c.laterValue);
    // No special worker on this site: the third shows its area all the same.
    const std::vector<sy::Node*> expected{t.area[c.i]};
    EXPECT_EQ(Queued(t.player), expected);
    EXPECT_LT(t.wall[c.i]->localPosition().y, 0);
    for (int other = 0; other < 3; ++other)
      if (other != c.i) {
        EXPECT_EQ(t.wall[other]->localPosition().y, 0) << other;
      }
  }
}

TEST_F(ShowcaseTest, AnArmedShowcaseIsQueuedWithinOneFrame) {
  s.arming->SetActive(true);
  w.Tick(kStep);
  const std::vector<sy::Node*> expected{s.area[0]};
  EXPECT_EQ(Queued(s.player), expected);
  EXPECT_TRUE(Sinking(0));
  EXPECT_EQ(Key(0), 0);
  // Used: the object staying active arms nothing more.
  RunSeconds(w, 0.2f);
  EXPECT_EQ(Queued(s.player), expected);
}

TEST_F(ShowcaseTest, AShowcaseUsedInAnEarlierLaunchIsNotArmedAgain) {
  // None of the showcases stores 7, so a key written again would be noticed.
  for (int i = 0; i < 3; ++i) w.prefs().SetInt(LookAtControl::KeyFor(i), 7);
  s.arming->SetActive(true);
  s.look->sec = true;
  s.look->thi = true;
  RunSeconds(w, 6);
  EXPECT_TRUE(Queued(s.player).empty());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Key(i), 7) << i;
    EXPECT_FALSE(Sinking(i)) << i;
  }
  EXPECT_TRUE(s.look->thi);  // never taken
}

TEST_F(ShowcaseTest, TheThirdShowsTheFirstSpecialWorkerStillThereThenTheArea) {
  sy::Node* gone = At(w, "SpecialA", {5, 0, 5});
  sy::Node* shown = At(w, "SpecialB", {6, 0, 5});
  ListSpecialWorkers({gone, shown});
  // The destroyed worker stays first in the list, so the showcase has to skip an entry whose node
  // is gone.
  w.Destroy(gone);
  w.Tick(kStep);
  ArmThird();
  EXPECT_FALSE(s.look->thi);
  EXPECT_EQ(Key(2), 2);
  RunSeconds(w, 0.9f);
  // The checks at 0.9 s and 1.05 s bracket the one-second delay before anything is queued.
  EXPECT_TRUE(Queued(s.player).empty());
  RunSeconds(w, 0.15f);
  EXPECT_EQ(Key(2), 1);
  const std::vector<sy::Node*> expected{shown, s.area[2]};
  EXPECT_EQ(Queued(s.player), expected);
  // Stops the test here if the log is empty, since the next line reads its last entry.
  ASSERT_GT(w.log().Count(), 0u);
  EXPECT_EQ(w.log().Lines().back(), "SpecialB");
  // The wall waits for the worker's showcase: it opens 5 s after arming.
  RunSeconds(w, 3.9f);
  // 0.9 + 0.15 + 3.9 = 4.95 s since arming; the next step takes it to 5.05 s, past the opening.
  EXPECT_FALSE(Sinking(2));
  RunSeconds(w, 0.1f);
  EXPECT_TRUE(Sinking(2));
}

TEST_F(ShowcaseTest, WithNoSpecialWorkerLeftTheThirdStillOpensItsArea) {
  ListSpecialWorkers({});
  ArmThird();
  RunSeconds(w, 1.05f);
  EXPECT_EQ(Key(2), 1);
  const std::vector<sy::Node*> expected{s.area[2]};
  EXPECT_EQ(Queued(s.player), expected);
  // With no worker to show first, the wall is already moving at 1.05 s instead of waiting for 5 s.
  EXPECT_TRUE(Sinking(2));
  RunSeconds(w, 3);
  EXPECT_TRUE(s.shopButton->activeSelf());
  EXPECT_TRUE(s.other->activeSelf());
}

TEST_F(ShowcaseTest, EntriesWaitWhileThePlayerIsOnARoad) {
  sy::Node* special = At(w, "Special", {5, 0, 5});
  ListSpecialWorkers({special});
  ArmThird();
  // The player leaves for a road before the worker is queued.
  PlayerMove* walker = s.player.root->GetComponent<PlayerMove>();
  walker->StopShowcase();
  w.Destroy(walker);
  s.arming->SetActive(true);  // showcase 0 armed meanwhile
  RunSeconds(w, 2);
  // Queued() returns an empty list without a PlayerMove, so the waiting entries are read from the
  // look control itself.
  EXPECT_EQ(s.look->waiting().size(), 2u);
  EXPECT_FALSE(s.look->CheckUse(0));  // waits for the idle mode as well
  EXPECT_FALSE(Sinking(0));

  // This new component did not exist when the showcases were armed, so its queue can only be
  // filled from what the look control kept, in arming order.
  s.player.root->AddComponent<PlayerMove>();
  w.Tick(kStep);
  const std::vector<sy::Node*> expected{special, s.area[2], s.area[0]};
  EXPECT_EQ(Queued(s.player), expected);
  EXPECT_TRUE(s.look->waiting().empty());
  EXPECT_EQ(Key(0), 0);
}

TEST_F(ShowcaseTest, TheThirdRetiresARealSpecialWorkerThatHasWorked) {
  AIWorker* special = staff_testing::MakeWorker(w, {.special = true, .at = {10, 0, 10}});
  special->WorkFinish();  // one job done
  ArmThird();
  RunSeconds(w, 1.05f);
  const std::vector<sy::Node*> expected{&special->node(), s.area[2]};
  EXPECT_EQ(Queued(s.player), expected);
  EXPECT_FALSE(special->die);
  RunSeconds(w, 1.2f);
  EXPECT_TRUE(special->die);
  EXPECT_FALSE(w.prefs().HasKey(AIWorker::kSpecilKey));
  // Wall 2 opens 5 s after arming, the retirement follows 3 s later.
  RunSeconds(w, 2.75f + 2.9f);
  // 1.05 + 1.2 + 2.75 + 2.9 = 7.9 s since arming, just short of 5 + 3 = 8 s; the last wait reaches
  // 8.1 s. The die flag is set much earlier, by 2.25 s, so flag and key are separate steps.
  EXPECT_FALSE(w.prefs().HasKey(AIWorker::kSpecilKey));
  RunSeconds(w, 0.2f);
  EXPECT_TRUE(w.prefs().HasKey(AIWorker::kSpecilKey));
}

TEST_F(ShowcaseTest, TheFourthFinishedGoodOfALookoutDeskShowsAreaOne) {
  WorkDeskControl* desk = staff_testing::MakeDesk(w, {.cameraLook = true, .at = {-40, 0, -40}});
  for (int i = 0; i < 4; ++i) {
    // Checked before each delivery, so the last pass proves that three goods are not enough.
    EXPECT_FALSE(s.look->CheckUse(1)) << i;
    desk->ItemFinish(MakeItem(w, ItemType::fin1));
    w.Tick(kStep);
  }
  EXPECT_EQ(Key(1), 1);
  const std::vector<sy::Node*> expected{s.area[1]};
  EXPECT_EQ(Queued(s.player), expected);
  EXPECT_TRUE(Sinking(1));
  EXPECT_TRUE(s.target->sec);  // the arrow's second stage
}

TEST(ShowcaseLayout, TheSceneCheckNamesTheMissingAreasAndTheArmingObject) {
  struct Case {
    const char* name;
    std::function<void(Site&)> breakIt;
    const char* expected;
  };
  const Case cases[] = {
      {"intact", [](Site&) {}, ""},
      {"two areas", [](Site& t) { t.look->lookTrans.pop_back(); }, "lookTrans has 2 entries"},
      {"an area none", [](Site& t) { t.look->lookTrans[1] = nullptr; }, "lookTrans[1] is none"},
      {"no arming object", [](Site& t) { t.look->needObj.clear(); }, "needObj[0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sy::World w;
    Site t = BuildSite(w);
    c.breakIt(t);
    const std::string what = staff_testing::LayoutProblem<LookAtControl>(*t.player.root);
    // Searching for an empty string succeeds in any text, so the intact site needs an exact
    // comparison or it would pass with a problem reported.
    if (*c.expected == 0) {
      EXPECT_EQ(what, "");
    } else {
      EXPECT_NE(what.find(c.expected), std::string::npos) << what;
    }
  }
}

}  // namespace
}  // namespace game
