// Items: kinds and stacking heights, the staged kind change, moves, paths and
// hops, and "the last movement call wins".
#include <gtest/gtest.h>

#include <vector>

#include "engine/scene_loader.h"
#include "tests/game/items_fixture.h"

namespace game {
namespace {

using namespace items_testing;

// Exercises ItemControl alone: its height table, its change of look, and its moves. An item node
// has one child per kind, and each of those has stage children, so the active flags of this tree
// show what the player would see. ChangeType switches the kind at once and then uses tween timers
// for the stages, while ChangePos, JumpPos and PathPos move the node through tweens. Both need
// ticks to progress, so the tests run part of the time, look, and run the rest.
bool StageShown(const ItemControl& item, int kind, int stage) {
  return item.node().GetChild(kind)->GetChild(stage)->activeSelf();
}

// Also fails when the wanted kind is hidden, because each child's flag is compared with k == kind.
bool OnlyKindShown(const ItemControl& item, int kind) {
  for (int k = 0; k < kItemTypeCount; ++k)
    if (item.node().GetChild(k)->activeSelf() != (k == kind)) return false;
  return true;
}

TEST(ItemsItem, StackingHeightByKind) {
  struct Case {
    int type;
    float height;
  };
  // Values outside the four kinds give height 0, so they add nothing to a stack.
  const Case cases[] = {{0, 1.8f}, {1, 1.1f}, {2, 2.2f}, {3, 1.3f}, {4, 0}, {-1, 0}, {99, 0}};
  sy::World w;
  ItemControl* item = MakeItem(w, ItemType::ori);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Written straight to the field, because ChangeType would ignore the invalid values.
    item->type = static_cast<ItemType>(c.type);
    EXPECT_FLOAT_EQ(item->GetHight(), c.height);
  }
}

TEST(ItemsItem, ChangeTypeShowsTheNewKindAndGrowsInThirds) {
  sy::World w;
  ItemControl* item = MakeItem(w, ItemType::ori);
  item->ChangeType(ItemType::fin2, 3);
  EXPECT_EQ(item->type, ItemType::fin2);
  EXPECT_TRUE(OnlyKindShown(*item, 2));
  EXPECT_TRUE(StageShown(*item, 2, 0));

  // For 3 s the stages change at about 1 s and 2 s. The checks fall at 0.98, 1.02 and 2.06 s,
  // close on either side of the first change and just after the second.
  RunSeconds(w, 0.98f);
  EXPECT_TRUE(StageShown(*item, 2, 0));
  RunSeconds(w, 0.04f);  // one third of 3 s has passed
  EXPECT_FALSE(StageShown(*item, 2, 0));
  EXPECT_TRUE(StageShown(*item, 2, 1));
  EXPECT_FALSE(StageShown(*item, 2, 2));

  RunSeconds(w, 1.04f);  // two thirds (the second timer starts one pass later)
  EXPECT_FALSE(StageShown(*item, 2, 1));
  EXPECT_TRUE(StageShown(*item, 2, 2));
  // Past the full time the last stage remains, with no wrap back to the first.
  RunSeconds(w, 2);
  EXPECT_TRUE(StageShown(*item, 2, 2));
}

// The second timer starts once the first has finished, so even with no time the two steps need two
// passes and stage 1 is visible for one frame.
TEST(ItemsItem, ChangeTypeWithNoTimeGrowsOnTheNextTwoTweenPasses) {
  sy::World w;
  ItemControl* item = MakeItem(w, ItemType::ori);
  item->ChangeType(ItemType::fin1, 0);
  EXPECT_TRUE(StageShown(*item, 1, 0));
  w.Tick(kStep);
  EXPECT_TRUE(StageShown(*item, 1, 1));
  EXPECT_FALSE(StageShown(*item, 1, 2));
  w.Tick(kStep);
  EXPECT_FALSE(StageShown(*item, 1, 1));
  EXPECT_TRUE(StageShown(*item, 1, 2));
}

TEST(ItemsItem, ChangeTypeOutsideTheKindsIsIgnored) {
  sy::World w;
  ItemControl* item = MakeItem(w, ItemType::fin3);
  // -1 and 4 are the nearest values outside the range 0 to 3.
  for (int bad : {-1, 4, 1000}) {
    item->ChangeType(static_cast<ItemType>(bad), 0);
    EXPECT_EQ(item->type, ItemType::fin3);
    EXPECT_TRUE(OnlyKindShown(*item, 3));
  }
  // Running on shows that a rejected call left no stage timer behind, which would have hidden
  // stage 0.
  RunSeconds(w, 0.1f);
  EXPECT_TRUE(StageShown(*item, 3, 0));
}

TEST(ItemsItem, ChangeTypeWithNegativeTimeActsAsZero) {
  sy::World w;
  ItemControl* item = MakeItem(w, ItemType::ori);
  item->ChangeType(ItemType::fin1, -5);
  w.Tick(kStep);
  w.Tick(kStep);
  EXPECT_TRUE(StageShown(*item, 1, 2));
}

TEST(ItemsItem, JumpRisesFiveAboveTheStraightLineAtMidTimeAndLands) {
  sy::World w;
  ItemControl* item = MakeItem(w, ItemType::ori, nullptr, {0, 0, 0});
  // Starts turned by 90 degrees, so the final check proves that the jump also brings the rotation
  // back to zero.
  item->node().SetLocalEulerAngles({0, 90, 0});
  item->JumpPos({4, 2, 0}, 1, false);
  RunSeconds(w, 0.5f);
  // Half way along the straight line is (2, 1, 0), and the top of the arc adds 5 to y.
  ExpectNear(item->node().position(), {2, 1 + 5, 0}, 1e-3f);
  RunSeconds(w, 0.5f);
  ExpectNear(item->node().position(), {4, 2, 0});
  ExpectNear(item->node().localEulerAngles(), {0, 0, 0}, 1e-2f);
}

TEST(ItemsItem, LocalTargetsFollowAMovingParent) {
  sy::World w;
  sy::Node* car = w.CreateNode("Car");
  ItemControl* item = MakeItem(w, ItemType::ori, car, {0, 0, 0});
  item->JumpPos({0, 1, 0}, 1, true);
  RunSeconds(w, 0.5f);
  // The parent moves in mid-jump. A target fixed in world space would leave the item at x = 0, but
  // the local one carries it to x = 10.
  car->SetPosition({10, 0, 0});
  RunSeconds(w, 0.6f);
  ExpectNear(item->node().position(), {10, 1, 0});
}

TEST(ItemsItem, ChangePosIsAStraightLinearMove) {
  sy::World w;
  ItemControl* item = MakeItem(w, ItemType::ori);
  item->ChangePos({10, 0, 0}, 1, false);
  RunSeconds(w, 0.5f);
  // Half the distance at half the time means no easing, and y = 0 means no arc.
  ExpectNear(item->node().position(), {5, 0, 0});
  RunSeconds(w, 0.5f);
  ExpectNear(item->node().position(), {10, 0, 0});
}

TEST(ItemsItem, TheLastMovementCallOfAFrameWins) {
  sy::World w;
  ItemControl* item = MakeItem(w, ItemType::ori);
  item->JumpPos({0, 0, 10}, 1, false);
  item->ChangePos({10, 0, 0}, 1, false);
  float highest = 0;
  for (int i = 0; i < 50; ++i) {
    w.Tick(kStep);
    highest = std::max(highest, item->node().position().y);
    // Checked on every tick, because a jump that ran for a single frame before being replaced
    // would show in z or in the height.
    EXPECT_NEAR(item->node().position().z, 0, 1e-4f);
  }
  EXPECT_NEAR(highest, 0, 1e-4f);  // the jump is never seen
  ExpectNear(item->node().position(), {10, 0, 0});
}

TEST(ItemsItem, PathPosRunsAtConstantSpeedThroughItsPoints) {
  sy::World w;
  sy::Node* desk = w.CreateNode("Desk");
  desk->SetPosition({0, 0, 5});
  ItemControl* item = MakeItem(w, ItemType::ori, desk, {0, 0, 5});
  // Local path: 0 -> (0,0,4) -> (0,0,4) again (a zero-length leg) -> (3,0,4); length 7.
  const std::vector<sy::Vec3> path{{0, 0, 4}, {0, 0, 4}, {3, 0, 4}};
  // 7 units in 7 s is 1 unit per second. At 2 s the item is at z = 2, and at 5 s it has done the 4
  // units along z and 1 along x. The repeated point must take no time, or the item would lag
  // behind at 5 s.
  item->PathPos(path, 7, true);
  RunSeconds(w, 2);
  ExpectNear(item->node().localPosition(), {0, 0, 2});
  RunSeconds(w, 3);
  ExpectNear(item->node().localPosition(), {1, 0, 4});
  RunSeconds(w, 2.1f);
  ExpectNear(item->node().localPosition(), {3, 0, 4});
}

TEST(ItemsItem, AKnockedOffItemIgnoresMovesAndJumpsButFollowsAPath) {
  sy::World w;
  ItemControl* item = MakeItem(w, ItemType::ori, nullptr, {1, 0, 0});
  // This flag makes ChangePos and JumpPos return without effect, so the item is still at its start
  // after a second. PathPos doesn't heed it.
  item->isKinematic = true;
  item->ChangePos({10, 0, 0}, 0.5f, false);
  item->JumpPos({0, 0, 10}, 0.5f, false);
  RunSeconds(w, 1);
  ExpectNear(item->node().position(), {1, 0, 0});
  const std::vector<sy::Vec3> path{{1, 0, 5}};
  item->PathPos(path, 0.5f, false);
  RunSeconds(w, 1);
  ExpectNear(item->node().position(), {1, 0, 5});
}

TEST(ItemsItem, ChangeTypeWhileJumpingLeavesTheJumpAlone) {
  sy::World w;
  ItemControl* item = MakeItem(w, ItemType::ori);
  item->JumpPos({6, 0, 0}, 1, false);
  RunSeconds(w, 0.2f);
  // The stages change 0.2 s and 0.4 s after this call. The check 0.5 s later finds the last stage,
  // 0.7 s into the one-second jump.
  item->ChangeType(ItemType::fin3, 0.6f);
  RunSeconds(w, 0.5f);
  EXPECT_TRUE(StageShown(*item, 3, 2));        // the look changed on the way
  EXPECT_GT(item->node().position().y, 0.1f);  // still in the air
  // Brings the total to 1.1 s. If ChangeType stopped the node's movement, the item would never
  // reach x = 6.
  RunSeconds(w, 0.4f);
  ExpectNear(item->node().position(), {6, 0, 0});
}

TEST(ItemsItem, DestroyingAGrowingItemCancelsItsTimers) {
  sy::World w;
  ItemControl* item = MakeItem(w, ItemType::ori);
  item->ChangeType(ItemType::fin1, 0.3f);
  // Adds a movement tween to the growth timer, so both sorts are pending when the node is
  // destroyed.
  item->JumpPos({0, 0, 5}, 1, false);
  w.Destroy(&item->node());
  RunSeconds(w, 1);  // nothing runs on the destroyed item (the sanitizer build checks it)
  EXPECT_EQ(w.tweens().Count(), 0u);
}

TEST(ItemsItem, TheSceneCheckNamesAnItemWithoutItsLooks) {
  sy::World w;
  const char* scene = R"({"format": 1, "objects": [
      {"name": "Road", "children": [
        {"name": "Crate", "tag": "Item", "components": [
          {"type": "BoxCollider"}, {"type": "ItemControl", "itemType": "fin1"}]}]}]})";
  const sy::LoadResult r = sy::LoadSceneFromString(w, scene, "road.json");
  ASSERT_FALSE(r.ok());
  // The message has to name the full path, the component and the child count, so that the faulty
  // node can be found in the scene data.
  const std::string message = r.Message();
  EXPECT_NE(message.find("Road/Crate"), std::string::npos) << message;
  EXPECT_NE(message.find("ItemControl requires"), std::string::npos) << message;
  EXPECT_NE(message.find("has 0 children"), std::string::npos) << message;
}

TEST(ItemsItem, TheKindIsReadByNameFromSceneData) {
  sy::World w;
  // This crate has no looks either, so the test searches for the complaint about the value and not
  // just for a failed load.
  const char* scene = R"({"format": 1, "objects": [
      {"name": "Crate", "tag": "Item", "components": [
        {"type": "BoxCollider"}, {"type": "ItemControl", "itemType": "fin7"}]}]})";
  const sy::LoadResult r = sy::LoadSceneFromString(w, scene, "bad.json");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.Message().find("unknown value \"fin7\""), std::string::npos) << r.Message();
}

}  // namespace
}  // namespace game
