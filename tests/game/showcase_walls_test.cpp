// The area walls: hidden at start-up for areas shown in earlier launches (with
// the shop, the further trigger and the special worker's retirement for the
// third), sinking when their area is shown, solid while they stand, and the
// scene check of their layout.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "engine/physics.h"
#include "engine/prefs.h"
#include "tests/game/showcase_fixture.h"
#include "tests/game/staff_fixture.h"

namespace game {
namespace {

using namespace showcase_testing;

// The starting state comes from stored prefs alone: no wall is opened during this test, so
// whatever is hidden or active was decided at start-up.
TEST(ShowcaseWalls, WallsOfAreasShownBeforeAreGoneAtStartUp) {
  struct Case {
    std::set<int> used;
  };
  const Case cases[] = {{{}}, {{0}}, {{1}}, {{0, 2}}, {{2}}, {{0, 1, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.used.size() << " used, 2 among them: " << c.used.count(2));
    sy::World w;
    // Stored before the site is built and ticked, so start-up finds the keys. Area 0 stores the
    // value 0 and its wall must still be gone, so a check for a nonzero value would miss it.
    for (int i : c.used) w.prefs().SetInt(LookAtControl::KeyFor(i), i);
    Site s = BuildSite(w);
    AIWorker* special = staff_testing::MakeWorker(w, {.special = true, .at = {10, 0, 10}});
    ASSERT_TRUE(special);
    w.Tick(kStep);
    // For the set {0, 2}, walls 0 and 2 are inactive and wall 1 still stands.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.wall[i]->activeSelf(), !c.used.count(i)) << i;
    // Only area 2 matters here: {1} leaves the shop button and the trigger off, while {2} alone
    // turns both on.
    const bool third = c.used.count(2) > 0;
    EXPECT_EQ(s.shopButton->activeSelf(), third);
    EXPECT_EQ(s.other->activeSelf(), third);
    // A launch that ended before the third wall's timer retires the worker here.
    EXPECT_EQ(w.prefs().HasKey(AIWorker::kSpecilKey), third);
    // Nothing is shown again.
    RunSeconds(w, 0.5f);
    EXPECT_TRUE(Queued(s.player).empty());
  }
}

TEST(ShowcaseWalls, WallTwoSinksOverSixAndAHalfSecondsAndTheShopOpensAfterThree) {
  sy::World w;
  Site s = BuildSite(w);
  w.Tick(kStep);
  s.walls->OnWallOpen(2);
  // Stops 0.05 s short of the three-second mark; the next 0.1 s run ends 0.05 s past it.
  RunSeconds(w, 2.95f);
  EXPECT_FALSE(s.shopButton->activeSelf());
  EXPECT_FALSE(s.other->activeSelf());
  // Strictly between 0 and the negative kSinkY, so the wall slides down rather than jumping.
  const float y = s.wall[2]->localPosition().y;
  EXPECT_LT(y, 0);
  EXPECT_GT(y, RunnerWallControl::kSinkY);
  RunSeconds(w, 0.1f);
  EXPECT_TRUE(s.shopButton->activeSelf());
  EXPECT_TRUE(s.other->activeSelf());
  EXPECT_GT(s.wall[2]->localPosition().y, RunnerWallControl::kSinkY + 0.01f);
  // Brings the total to 6.55 s, just past the end of the sinking.
  RunSeconds(w, 3.5f);
  EXPECT_NEAR(s.wall[2]->localPosition().y, RunnerWallControl::kSinkY, 1e-4f);
  EXPECT_FALSE(s.target->sec);  // only wall 1 switches the arrow's second stage
  EXPECT_EQ(s.wall[0]->localPosition().y, 0);
}

TEST(ShowcaseWalls, WallOneSwitchesOnTheArrowsSecondStage) {
  sy::World w;
  Site s = BuildSite(w);
  w.Tick(kStep);
  EXPECT_FALSE(s.target->sec);
  s.walls->OnWallOpen(1);
  // No tick has run since the call, so the switch must happen inside OnWallOpen itself.
  EXPECT_TRUE(s.target->sec);
  // Long enough to outlast the three-second delay after which wall 2 would open the shop.
  RunSeconds(w, 4);
  EXPECT_FALSE(s.shopButton->activeSelf());
}

TEST(ShowcaseWalls, AStandingWallStopsThePlayerAndASunkOneLetsItThrough) {
  sy::World w;
  Site s = BuildSite(w);
  const sy::Vec3 before = s.wall[0]->position() - sy::Vec3(0, 0, 4);
  s.player.root->SetPosition(before);
  w.Tick(kStep);
  auto& physics = w.System<sy::PhysicsWorld>();
  sy::Collider& body = *s.player.root->GetComponent<sy::Collider>();
  // The player starts 4 units before the wall's centre, so a full walk ends 4 units beyond it; a
  // result under 4 means it never reached the centre.
  const sy::Vec3 walk{0, 0, 8};
  EXPECT_LT(physics.MoveKinematic(body, walk).z, 4);
  s.walls->OnWallOpen(0);
  RunSeconds(w, RunnerWallControl::kSinkTime + 0.1f);
  EXPECT_NEAR(physics.MoveKinematic(body, walk).z, 8, 1e-3f);
}

TEST(ShowcaseWalls, TheSceneCheckWantsThreeSolidWallsAndOneController) {
  struct Case {
    const char* name;
    std::function<void(sy::World&, Site&)> breakIt;
    const char* expected;
  };
  const Case cases[] = {
      {"intact", [](sy::World&, Site&) {}, ""},
      {"two walls", [](sy::World& w, Site& t) { w.DestroyImmediate(t.wall[2]); },
       "has 2 child(ren)"},
      {"a trigger wall",
       [](sy::World&, Site& t) { t.wall[1]->GetComponent<sy::BoxCollider>()->isTrigger = true; },
       "wall 1 (\"Wall1\") has no solid BoxCollider"},
      {"a wall without a collider",
       [](sy::World& w, Site& t) { w.Destroy(t.wall[0]->GetComponent<sy::BoxCollider>()); },
       "wall 0 (\"Wall0\") has no solid BoxCollider"},
      {"two controllers",
       [](sy::World& w, Site&) {
         // The second controller gets three solid walls of its own, so its own layout is in order
         // and the duplicate is what gets reported.
         sy::Node* more = w.CreateNode("MoreWalls");
         for (int i = 0; i < 3; ++i) w.CreateNode("Wall", more)->AddComponent<sy::BoxCollider>();
         more->AddComponent<RunnerWallControl>();
       },
       "more than one RunnerWallControl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sy::World w;
    Site t = BuildSite(w);
    c.breakIt(w, t);
    const std::string what = staff_testing::LayoutProblem<RunnerWallControl>(t.walls->node());
    // The intact case needs an exact comparison: searching for an empty string succeeds in any
    // message, so the find below would pass even if a problem were reported.
    if (*c.expected == 0) {
      EXPECT_EQ(what, "");
    } else {
      EXPECT_NE(what.find(c.expected), std::string::npos) << what;
    }
  }
}

}  // namespace
}  // namespace game
