// The carried stack: capacity, geometry, the full-stack label, the carrying
// pose, giving items away, selling, and parking at a waiting place.
#include <gtest/gtest.h>

#include <vector>

#include "core/road_type.h"
#include "engine/scene_loader.h"
#include "tests/game/items_fixture.h"

namespace game {
namespace {

using namespace items_testing;

// Feeds items to a PlayerHand and checks its order, heights, label and animator pose, and the
// scene check on its set-up. The hand's child order is the stack, bottom first, and Give adds to
// its top. Membership changes at once, whereas item positions need RunSeconds and the pose needs a
// tick. PutItem and SellItem name an item but leave it in the hand, so the caller detaches it.
// TemporaryPlacement and GetTemporaryPlacement do move items, between the hand and child 0 of a
// waiting place.
class ItemsHandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // MakePlayer assigns maxCvs after it has added PlayerHand. The load bracket spans both steps,
    // so the whole player is built as one load.
    w.BeginLoad();
    p = MakePlayer(w);
    w.EndLoad();
    w.Tick(kStep);
  }
  // Gives the hand items of these kinds, bottom first.
  std::vector<ItemControl*> Give(const std::vector<ItemType>& types) {
    // Returned in the order given, so out[i] is the i-th item of this call, not the i-th of the
    // hand when the hand already held something.
    std::vector<ItemControl*> out;
    for (ItemType t : types) {
      out.push_back(MakeItem(w, t, nullptr, {0, 0, 3}));
      p.hand->GetItem(&out.back()->node());
    }
    return out;
  }
  float LocalY(const ItemControl* item) const { return item->node().localPosition().y; }

  sy::World w;
  Player p;
};

TEST_F(ItemsHandTest, CapacityGrowsByTwoPerUpgradeLevel) {
  EXPECT_EQ(PlayerHand::MaxItmeNum(), 4);  // no upgrade panel yet
  // Capacity is 4 + 2 * level, with no upper limit up to level 20: 4 + 40 = 44.
  const std::pair<int, int> cases[] = {{0, 4}, {1, 6}, {3, 10}, {20, 44}};
  for (const auto& [level, capacity] : cases) {
    SetCapacityLevel(w, level);
    EXPECT_EQ(PlayerHand::MaxItmeNum(), capacity) << "level " << level;
  }
}

// The lowest item rests at y 4.8 and each later one adds the heights beneath it: 4.8 + 1.8 = 6.6,
// + 2.2 = 8.8, + 1.1 = 9.9. The mixed kinds would expose a fixed spacing.
TEST_F(ItemsHandTest, ItemsStackByTheHeightsOfTheItemsBelow) {
  const auto items = Give({ItemType::ori, ItemType::fin2, ItemType::fin1, ItemType::fin3});
  RunSeconds(w, 0.6f);
  const float expected[] = {4.8f, 6.6f, 8.8f, 9.9f};
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectNear(items[i]->node().localPosition(), {0, expected[i], 2});
    ExpectNear(items[i]->node().localEulerAngles(), {0, 0, 0}, 1e-2f);
  }
  // itemHeight sums all four items, the top one included, and leaves out the 4.8 base.
  EXPECT_FLOAT_EQ(p.hand->itemHeight(), 1.8f + 2.2f + 1.1f + 1.3f);
}

TEST_F(ItemsHandTest, TheFullStackLabelShowsAtCapacityAndRestsAboveTheStack) {
  EXPECT_FALSE(p.label->activeSelf());  // hidden from the start
  Give({ItemType::ori, ItemType::ori});
  EXPECT_FALSE(p.label->activeSelf());
  // The label is moved even while it is hidden, so it is already in place when it appears.
  ExpectNear(p.label->localPosition(), {0.5f, 9.6f, -1});  // 3.6 + 6, own x and z kept
  Give({ItemType::ori});
  EXPECT_FALSE(p.label->activeSelf());
  Give({ItemType::fin1});
  EXPECT_TRUE(p.label->activeSelf());  // the fourth item fills a level-0 hand
  // Three raw items and one fin1 give 6.5, and the offset of 6 puts the label at 12.5.
  ExpectNear(p.label->localPosition(), {0.5f, 3 * 1.8f + 1.1f + 6, -1});
}

TEST_F(ItemsHandTest, TheCarryingPoseFollowsTheStack) {
  // The pose is refreshed during a tick, so each change of the stack is followed by one before the
  // bool is read.
  w.Tick(kStep);
  EXPECT_FALSE(p.animator->GetBool("Hand"));
  Give({ItemType::ori});
  w.Tick(kStep);
  EXPECT_TRUE(p.animator->GetBool("Hand"));
  sy::Node* item = p.hand->PutItem(ItemType::ori);
  // PutItem leaves the item parented to the hand. Without this line the hand would still hold it
  // and the pose would stay on.
  item->SetParent(nullptr);
  w.Tick(kStep);
  EXPECT_FALSE(p.animator->GetBool("Hand"));
}

TEST_F(ItemsHandTest, QueriesLookFromTheRightEnd) {
  struct Case {
    std::vector<ItemType> hand;
    ItemType asked;
    int put;   // index PutItem names (topmost match), -1 none
    int sell;  // index SellItem names (lowest match), -1 none
  };
  using enum ItemType;
  // fin1 lies at both ends of the stack, so the two search directions give different answers: 2
  // from the top, 0 from the bottom. The single ori gives 1 either way.
  const Case cases[] = {
      {{fin1, ori, fin1}, fin1, 2, 0},
      {{fin1, ori, fin1}, ori, 1, 1},
      {{fin1, ori, fin1}, fin3, -1, -1},
      {{}, ori, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(static_cast<int>(c.asked)));
    // Loops over a copy of the child list, because DestroyImmediate removes nodes from the list
    // being walked.
    for (sy::Node* n : std::vector<sy::Node*>(p.hand->node().children())) w.DestroyImmediate(n);
    const auto items = Give(c.hand);
    EXPECT_EQ(p.hand->CanPut(c.asked), c.put >= 0);
    EXPECT_EQ(p.hand->CheckItemType(c.asked), c.put >= 0);
    // The index is used only when it is not -1, which also keeps the empty hand from reading
    // items[-1].
    EXPECT_EQ(p.hand->PutItem(c.asked), c.put >= 0 ? &items[c.put]->node() : nullptr);
    EXPECT_EQ(p.hand->SellItem(c.asked), c.sell >= 0 ? items[c.sell] : nullptr);
    EXPECT_EQ(p.hand->HandItemNum(), static_cast<int>(c.hand.size()));  // nothing detached
  }
}

TEST_F(ItemsHandTest, LastTypeAndFinishedGoods) {
  // An empty hand answers ori, the same as a hand with a raw item on top, so this result alone
  // can't tell the two apart.
  EXPECT_EQ(p.hand->GetLastType(), ItemType::ori);  // empty hand
  EXPECT_FALSE(p.hand->HaveNotBaseItem());
  Give({ItemType::fin2, ItemType::ori});
  EXPECT_EQ(p.hand->GetLastType(), ItemType::ori);
  // The raw item on top doesn't hide the fin2 below it: the whole stack is searched, not just the
  // last item.
  EXPECT_TRUE(p.hand->HaveNotBaseItem());
  Give({ItemType::fin3});
  EXPECT_EQ(p.hand->GetLastType(), ItemType::fin3);
}

// The top item starts at 4.8 + 1.8 + 1.1 = 7.7 and should sink to 6.6 once the fin1 below it is
// gone. The closing move comes after a short delay, so 0.08 s later the old height still holds.
TEST_F(ItemsHandTest, TheStackClosesUpAfterAnItemIsTaken) {
  const auto items = Give({ItemType::ori, ItemType::fin1, ItemType::ori});
  RunSeconds(w, 0.6f);
  sy::Node* given = p.hand->PutItem(ItemType::fin1);
  ASSERT_EQ(given, &items[1]->node());
  given->SetParent(nullptr);
  RunSeconds(w, 0.08f);
  EXPECT_NEAR(LocalY(items[2]), 4.8f + 1.8f + 1.1f, 1e-3f);  // not yet
  RunSeconds(w, 0.6f);
  EXPECT_NEAR(LocalY(items[2]), 4.8f + 1.8f, 1e-3f);
  EXPECT_EQ(p.hand->HandItemNum(), 2);
}

// sellEmpty fires inside SellItem when the match is the one item in the hand, before the caller
// has detached it. A call without a match fires nothing, even with a single item left.
TEST_F(ItemsHandTest, SellingTheLastItemStartsTheSellOut) {
  int sellOuts = 0;
  RunnerSeams::Of().sellEmpty.Add([&] { ++sellOuts; });
  const auto items = Give({ItemType::fin1, ItemType::ori});
  ItemControl* sold = p.hand->SellItem(ItemType::fin1);
  ASSERT_EQ(sold, items[0]);
  EXPECT_EQ(sellOuts, 0);  // two items in the hand
  sold->node().SetParent(nullptr);
  EXPECT_EQ(p.hand->SellItem(ItemType::fin2), nullptr);
  EXPECT_EQ(sellOuts, 0);
  // The remaining raw item is not sold; a finished good alone is.
  Give({ItemType::fin3});
  // Removes the raw item so that fin3 is alone. With both in the hand the sale would not count as
  // the last.
  items[1]->node().SetParent(nullptr);
  ASSERT_NE(p.hand->SellItem(ItemType::fin3), nullptr);
  EXPECT_EQ(sellOuts, 1);
}

// A waiting place: child 0 receives, child 1 holds the slots.
sy::Node* MakeWaitingPlace(sy::World& w, int slots) {
  // Slots are 2 apart along x from -20, so slot 1 is at x = -18.
  sy::Node* place = w.CreateNode("Wait");
  place->SetPosition({-20, 0, 0});
  w.CreateNode("Parked", place);
  sy::Node* holder = w.CreateNode("Slots", place);
  for (int i = 0; i < slots; ++i)
    w.CreateNode("Slot" + std::to_string(i), holder)->SetLocalPosition({2.f * i, 0, 0});
  return place;
}

// Slots are counted over the items set down, not over their places in the hand: items[2] is the
// second raw item and goes to slot 1. The goods that stay close up to 4.8 and 4.8 + 2.2 = 7.0.
TEST_F(ItemsHandTest, TheSellingRoadKeepsFinishedGoodsAndSetsRawItemsDown) {
  using enum ItemType;
  const auto items = Give({ori, fin2, ori, fin1});
  sy::Node* place = MakeWaitingPlace(w, 3);
  p.hand->TemporaryPlacement(RoadIndex(RoadType::selling), place);
  EXPECT_EQ(HandTypes(*p.hand), (std::vector<ItemType>{fin2, fin1}));
  ASSERT_EQ(place->GetChild(0)->childCount(), 2);
  EXPECT_EQ(place->GetChild(0)->GetChild(0), &items[0]->node());
  EXPECT_EQ(place->GetChild(0)->GetChild(1), &items[2]->node());
  RunSeconds(w, 0.6f);
  EXPECT_NEAR(LocalY(items[1]), 4.8f, 1e-3f);
  EXPECT_NEAR(LocalY(items[3]), 7.0f, 1e-3f);
  ExpectNear(items[0]->node().position(), {-20, 0, 0});
  ExpectNear(items[2]->node().position(), {-18, 0, 0});
}

TEST_F(ItemsHandTest, OtherRoadsSetEverythingDownSlotsFirstThenLayers) {
  SetCapacityLevel(w, 2);
  std::vector<ItemType> seven(7, ItemType::ori);
  // One finished good among the raw items shows that this road doesn't sort by kind. Its lower
  // height has no effect on the layers, which are 2 apart for all kinds.
  seven[3] = ItemType::fin1;
  const auto items = Give(seven);
  sy::Node* place = MakeWaitingPlace(w, 3);
  p.hand->TemporaryPlacement(RoadIndex(RoadType::items), place);
  EXPECT_EQ(p.hand->HandItemNum(), 0);
  RunSeconds(w, 0.6f);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(place->GetChild(0)->GetChild(i), &items[i]->node());  // order kept
    // Slot i % 3 and layer i / 3: item 6 is back on slot 0 in layer 2, at (-20, 4, 0).
    ExpectNear(items[i]->node().position(), {-20 + 2.f * (i % 3), 2.f * (i / 3), 0});
  }
}

TEST_F(ItemsHandTest, PickingUpAgainReturnsEverythingInOrderBeyondCapacity) {
  sy::Node* place = MakeWaitingPlace(w, 2);
  const auto items = Give({ItemType::ori, ItemType::fin1, ItemType::ori, ItemType::fin2});
  p.hand->TemporaryPlacement(RoadIndex(RoadType::staff), place);
  // These two are in the hand first, so the returned items go on top of them, at child indices 2
  // to 5.
  Give({ItemType::fin3, ItemType::fin3});
  // No time has run since the items were set down, so they are picked up again before their moves
  // have finished.
  p.hand->GetTemporaryPlacement(place);
  EXPECT_EQ(p.hand->HandItemNum(), 6);  // above the capacity of 4
  EXPECT_EQ(place->GetChild(0)->childCount(), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.hand->node().GetChild(2 + i), &items[i]->node());
  EXPECT_TRUE(p.label->activeSelf());
}

TEST_F(ItemsHandTest, BadWaitingPlacesNeverLoseItems) {
  Give({ItemType::ori, ItemType::ori, ItemType::ori});
  p.hand->TemporaryPlacement(RoadIndex(RoadType::items), nullptr);
  sy::Node* bare = w.CreateNode("Bare");
  // With a null place or one without children, the hand keeps its three items rather than
  // detaching them with nowhere to go.
  p.hand->TemporaryPlacement(RoadIndex(RoadType::items), bare);  // no child to receive them
  EXPECT_EQ(p.hand->HandItemNum(), 3);
  // Picking up from such places must be harmless as well.
  p.hand->GetTemporaryPlacement(nullptr);
  p.hand->GetTemporaryPlacement(bare);

  // Without slots everything is stacked on one spot, so item i rests at height 2 * i.
  sy::Node* noSlots = MakeWaitingPlace(w, 0);  // a slot holder without slots: one slot
  p.hand->TemporaryPlacement(RoadIndex(RoadType::items), noSlots);
  RunSeconds(w, 0.6f);
  ASSERT_EQ(noSlots->GetChild(0)->childCount(), 3);
  for (int i = 0; i < 3; ++i)
    ExpectNear(noSlots->GetChild(0)->GetChild(i)->position(), {-20, 2.f * i, 0});
  p.hand->GetItem(nullptr);  // ignored
  EXPECT_EQ(p.hand->HandItemNum(), 0);
}

TEST(ItemsHandScene, TheSceneCheckWantsTheAnimatorAndALabelBesideTheHand) {
  struct Case {
    const char* scene;
    const char* expected;
  };
  // The hand's children are its stack, so a label placed under the hand would be taken for an
  // item. The first scene also leaves maxCvs unset, which is why the test looks for a fragment and
  // not for the whole message.
  const Case cases[] = {
      {R"({"format": 1, "objects": [{"name": "PlayerRoot", "tag": "Player", "children": [
          {"name": "Body"}, {"name": "Hand", "components": [{"type": "PlayerHand"}]}]}]})",
       "no Animator"},
      {R"({"format": 1, "objects": [{"name": "PlayerRoot", "tag": "Player", "children": [
          {"name": "Body", "components": [{"type": "Animator"}]},
          {"name": "Hand", "components": [{"type": "PlayerHand", "maxCvs": "PlayerRoot/Hand/Max"}],
           "children": [{"name": "Max"}]}]}]})",
       "not an item"},
      {R"({"format": 1, "objects": [{"name": "PlayerRoot", "tag": "Player", "children": [
          {"name": "Body", "components": [{"type": "Animator"}]},
          {"name": "Hand", "components": [{"type": "PlayerHand"}]}]}]})",
       "maxCvs (the full-stack label) is not set"},
  };
  for (const Case& c : cases) {
    sy::World w;
    const sy::LoadResult r = sy::LoadSceneFromString(w, c.scene, "player.json");
    ASSERT_FALSE(r.ok());
    // The message must give the path of the hand's node as well as the reason.
    EXPECT_NE(r.Message().find("PlayerRoot/Hand"), std::string::npos) << r.Message();
    EXPECT_NE(r.Message().find(c.expected), std::string::npos) << r.Message();
  }
  sy::World w;
  // Differs from the second bad scene in where Max sits: beside the hand, not under it.
  const char* good = R"({"format": 1, "objects": [{"name": "PlayerRoot", "tag": "Player",
      "children": [{"name": "Body", "components": [{"type": "Animator"}]},
        {"name": "Hand", "components": [{"type": "PlayerHand", "maxCvs": "PlayerRoot/Max"}]},
        {"name": "Max"}]}]})";
  const sy::LoadResult r = sy::LoadSceneFromString(w, good, "player.json");
  EXPECT_TRUE(r.ok()) << r.Message();
}

}  // namespace
}  // namespace game
