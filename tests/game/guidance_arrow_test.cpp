// The guidance arrow: which goal it points at in each stage, when it hides,
// and the spinning, bobbing marker.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "engine/prefs.h"
#include "tests/game/showcase_fixture.h"
#include "tests/game/staff_fixture.h"

namespace game {
namespace {

using namespace showcase_testing;

// The goal the pivot faces (its forward on the ground), or null when hidden.
sy::Node* Pointed(const Site& s) {
  // The pivot keeps facing its goal while the arrow is hidden, so visibility is asked first;
  // direction alone would report a goal for a hidden arrow.
  if (!s.arrow->activeSelf()) return nullptr;
  const sy::Vec3 from = s.target->node().position();
  const sy::Vec3 fwd = s.target->node().forward();
  for (sy::Node* goal : {s.first, s.second, s.second2}) {
    const sy::Vec3 to = glm::normalize(goal->position() - from);
    // A dot product above 0.999 allows an error of about 2.5 degrees. A shown arrow that faces
    // none of the three goals also gives null.
    if (glm::dot(fwd, to) > 0.999f) return goal;
  }
  return nullptr;
}

TEST(GuidanceArrow, ThePointedGoalFollowsTheStageAndTheHand) {
  // The values index the goals array built for each case, so both must keep the same order, with
  // kHidden on the null entry.
  enum Goal { kHidden, kFirst, kSecond, kSecondFin1 };
  struct Case {
    const char* name;
    bool baseActive;
    bool firstUsed;  // "FirstTarget" stored
    bool sec;
    std::initializer_list<ItemType> hand;
    Goal expected;
  };
  // The first stage needs an active base and no stored key, and it beats the second. Without it,
  // sec decides between hidden and the second goals. One fin1 anywhere in the hand picks second2:
  // in ori, ori, ori, fin1 the last item is enough, while fin2 alone leaves the arrow on second.
  const Case cases[] = {
      {"first launch", true, false, false, {}, kFirst},
      {"first stage wins over the second", true, false, true, {ItemType::fin1}, kFirst},
      {"base inactive, second stage off", false, false, false, {}, kHidden},
      {"entrance used, second stage off", true, true, false, {}, kHidden},
      {"second stage, raw items only", true, true, true, {ItemType::ori, ItemType::ori}, kSecond},
      {"second stage, a fin1 among raw items",
       true,
       true,
       true,
       {ItemType::ori, ItemType::ori, ItemType::ori, ItemType::fin1},
       kSecondFin1},
      {"second stage, other finished goods", true, true, true, {ItemType::fin2}, kSecond},
      {"base inactive, second stage on", false, false, true, {ItemType::fin1}, kSecondFin1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sy::World w;
    // The key's presence counts, not a nonzero value: 0 is stored and the first stage is still
    // over.
    if (c.firstUsed) w.prefs().SetInt(Target::kFirstTargetKey, 0);
    Site s = BuildSite(w, {.baseActive = c.baseActive});
    FillHand(w, *s.player.hand, c.hand);
    if (c.sec) s.target->OpenSecTarget();
    w.Tick(kStep);
    sy::Node* const goals[] = {nullptr, s.first, s.second, s.second2};
    EXPECT_EQ(Pointed(s), goals[c.expected]);
  }
}

// The stored key is read once per change of the store: using the entrance, or wiping the key,
// turns the arrow on the next frame.
TEST(GuidanceArrow, TheFirstStageEndsAndReturnsWithTheStoredKey) {
  sy::World w;
  Site s = BuildSite(w, {.baseActive = true});
  // Opened up front, so the arrow has a goal to turn to as soon as the key ends the first stage.
  s.target->OpenSecTarget();
  w.Tick(kStep);
  EXPECT_EQ(Pointed(s), s.first);
  w.prefs().SetInt(Target::kFirstTargetKey, 0);
  w.Tick(kStep);
  EXPECT_EQ(Pointed(s), s.second);
  w.prefs().DeleteKey(Target::kFirstTargetKey);
  w.Tick(kStep);
  EXPECT_EQ(Pointed(s), s.first);
}

// The pivot turns again only when its goal or its own placement moved; either way it ends
// facing the goal.
TEST(GuidanceArrow, ThePivotFollowsAMovingGoalAndAMovingParent) {
  sy::World w;
  Site s = BuildSite(w, {.baseActive = true});
  sy::Node* holder = w.CreateNode("Holder");
  s.target->node().SetParent(holder, true);
  w.Tick(kStep);
  EXPECT_EQ(Pointed(s), s.first);
  s.first->SetPosition(s.first->position() + sy::Vec3(6, 0, -9));
  w.Tick(kStep);
  EXPECT_EQ(Pointed(s), s.first);
  // A frame in which nothing moved, so the holder's turn has to be noticed after the pivot has
  // been at rest.
  w.Tick(kStep);
  // Only the parent changes here: the pivot's world placement moves although nobody touches the
  // pivot itself.
  holder->SetEulerAngles({0, 70, 0});
  w.Tick(kStep);
  EXPECT_EQ(Pointed(s), s.first);
  holder->SetPosition({-5, 0, 4});
  w.Tick(kStep);
  EXPECT_EQ(Pointed(s), s.first);
}

TEST(GuidanceArrow, HandingOverTheFin1ItemTurnsTheArrowToTheOtherGoal) {
  sy::World w;
  w.prefs().SetInt(Target::kFirstTargetKey, 0);
  Site s = BuildSite(w);
  s.target->OpenSecTarget();
  FillHand(w, *s.player.hand, {ItemType::ori, ItemType::fin1});
  w.Tick(kStep);
  EXPECT_EQ(Pointed(s), s.second2);
  // Child 1 is the fin1, the second item put in the hand. Its removal gets two frames to reach the
  // arrow.
  w.Destroy(s.player.hand->node().GetChild(1));
  w.Tick(kStep);
  w.Tick(kStep);
  EXPECT_EQ(Pointed(s), s.second);
  s.target->CloseSecTarget();
  w.Tick(kStep);
  EXPECT_EQ(Pointed(s), nullptr);
}

TEST(GuidanceArrow, TheArrowHidesWithinTwoAndAHalfUnitsOfItsGoal) {
  // The distances straddle the limit. The comparison below is strict, so at exactly 2.5 the arrow
  // is still hidden.
  for (const float d : {2.4f, 2.5f, 2.6f, 10.f}) {
    SCOPED_TRACE(d);
    sy::World w;
    Site s = BuildSite(w);
    s.first->SetPosition(s.target->node().position() + sy::Vec3(d, 0, 0));
    w.Tick(kStep);
    EXPECT_EQ(s.arrow->activeSelf(), d > Target::kHideDistance);
    // Hidden or not, the pivot faces the goal.
    EXPECT_GT(glm::dot(s.target->node().forward(), sy::Vec3(1, 0, 0)), 0.999f);
  }
}

TEST(GuidanceArrow, WithoutGoalsOrAPivotChildNothingBreaks) {
  sy::World w;
  Site s = BuildSite(w);
  s.target->tarTrans = nullptr;
  w.Tick(kStep);
  EXPECT_FALSE(s.arrow->activeSelf());
  EXPECT_EQ(staff_testing::LayoutProblem<Target>(s.target->node()), "");
  // From here s.arrow dangles and must not be used; the layout check has to report the lost child.
  w.DestroyImmediate(s.arrow);
  w.Tick(kStep);
  EXPECT_NE(staff_testing::LayoutProblem<Target>(s.target->node()).find("arrow at child 0"),
            std::string::npos);
}

TEST(GuidanceMarker, SpinsAtFiftyDegreesASecondAndBobsOverFourSeconds) {
  struct Case {
    double t;
    float yaw;
    float height;
  };
  // Yaw is 50 * t wrapped at 360: 7.5 s gives 375, so 15. Height climbs evenly from 0.5 to 0.9 in
  // two seconds and falls back in two: 7.5 s is 3.5 s into its cycle, so 0.9 - 1.5 * 0.2 = 0.6.
  const Case cases[] = {{0, 0, 0.5f},   {1, 50, 0.7f},   {2, 100, 0.9f}, {3, 150, 0.7f},
                        {4, 200, 0.5f}, {7.5, 15, 0.6f}, {8, 40, 0.5f},  {100.25, 332.5f, 0.55f}};
  const Arrow arrow;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_NEAR(arrow.YawAt(c.t), c.yaw, 1e-3f);
    EXPECT_NEAR(arrow.HeightAt(c.t), c.height, 1e-4f);
  }
}

TEST(GuidanceMarker, TheMarkerMovesOnlyItsHeightAndTurnsOnlyAboutItsAxis) {
  sy::World w;
  Site s = BuildSite(w);
  // Offsets on x and z show whether the marker overwrites more than its height.
  s.arrow->SetLocalPosition({0.3f, 0, -0.2f});
  RunSeconds(w, 1);
  const double t = w.time().time;
  const Arrow& arrow = *s.arrow->GetComponent<Arrow>();
  ExpectNear(s.arrow->localPosition(), {0.3f, arrow.HeightAt(t), -0.2f}, 1e-4f);
  const sy::Vec3 e = s.arrow->localEulerAngles();
  EXPECT_NEAR(e.x, 0, 1e-3f);
  EXPECT_NEAR(e.y, arrow.YawAt(t), 1e-2f);
  EXPECT_NEAR(e.z, 0, 1e-3f);
}

}  // namespace
}  // namespace game
