// Drop-off and pick-up points: one item every 0.2 s between the carried stack
// and the point's pile while the player stands in it.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/scene_loader.h"
#include "items/only_put.h"
#include "items/only_take.h"
#include "tests/game/items_fixture.h"
#include "tests/support/player_world_fixture.h"
#include "tests/support/scene_objects.h"

namespace game {
namespace {

using namespace items_testing;

// Places a drop-off and a pick-up point far apart, stands the player in one of them and counts the
// ticks until items change places between the carried stack and the point's pile. Both points
// gather time while the player stays and move one item, topmost first, once more than 0.2 s has
// gathered. Several tests add up hand and pile after each tick to prove that no item is lost
// between the two. The last two tests build their own scenes, for the announcement of raw
// drop-offs and for the scene check.
constexpr sy::Vec3 kPutAt{0, 0, 0};
constexpr sy::Vec3 kTakeAt{20, 0, 0};

class ItemsPointsTest : public stackyard_test::PlayerWorldTest {
 protected:
  void Build() override {
    put = MakePileNode(w, "Input", kPutAt, 4)->AddComponent<OnlyPut>();
    take = MakePileNode(w, "Output", kTakeAt, 2)->AddComponent<OnlyTake>();
  }
  // Items join the stack in list order, so the last one given is on top.
  std::vector<ItemControl*> Give(const std::vector<ItemType>& types) {
    std::vector<ItemControl*> out;
    for (ItemType t : types) {
      out.push_back(MakeItem(w, t, nullptr, kAway));
      p.hand->GetItem(&out.back()->node());
    }
    return out;
  }

  OnlyPut* put = nullptr;
  OnlyTake* take = nullptr;
};

TEST_F(ItemsPointsTest, DropOffTakesTheTopmostItemOfItsKindAndKeepsTheRest) {
  using enum ItemType;
  const auto items = Give({fin1, ori, fin2, ori});
  StandAt(kPutAt);
  for (int i = 0; i < 150; ++i) {
    w.Tick(kStep);
    ASSERT_EQ(p.hand->HandItemNum() + put->ItemNum(), 4) << "tick " << i;  // none lost
  }
  ASSERT_EQ(put->ItemNum(), 2);
  // The drop-off searches from the top: items[3] goes first, then items[1] from beneath fin2. The
  // two finished items stay in their order.
  EXPECT_EQ(PileOf(&put->node())->GetChild(0), &items[3]->node());
  EXPECT_EQ(PileOf(&put->node())->GetChild(1), &items[1]->node());
  EXPECT_EQ(HandTypes(*p.hand), (std::vector<ItemType>{fin1, fin2}));
  RunSeconds(w, 0.6f);
  ExpectNear(items[3]->node().position(), SlotOf(&put->node(), 0)->position());
  ExpectNear(items[1]->node().position(), SlotOf(&put->node(), 1)->position());
  EXPECT_NEAR(items[2]->node().localPosition().y, 4.8f + 1.1f, 1e-3f);  // the stack closed up
}

TEST_F(ItemsPointsTest, TheFirstVisitWaitsAFullPauseAndALaterVisitStartsAtOnce) {
  Give({ItemType::ori, ItemType::ori});
  StandAt(kPutAt);
  // The enter step, then the stays until more than 0.2 s has gathered.
  EXPECT_EQ(TicksUntil([&] { return put->ItemNum() == 1; }), 1 + StepsToExceed(0, 0.2f));
  StandAt(kAway);
  // The exit needs a tick of its own, or the return would not count as a later visit.
  w.Tick(kStep);  // exit
  StandAt(kPutAt);
  EXPECT_EQ(TicksUntil([&] { return put->ItemNum() == 2; }), 2);  // the first stay step
}

TEST_F(ItemsPointsTest, AHandWithoutTheKindGivesNothingAndGathersNoTime) {
  Give({ItemType::fin1});
  StandAt(kPutAt);
  RunSeconds(w, 1);
  EXPECT_EQ(put->ItemNum(), 0);
  Give({ItemType::ori});
  // The player is already inside, so no enter step is added. A full pause is still due; had the
  // earlier second counted, the item would have moved in the first tick.
  EXPECT_EQ(TicksUntil([&] { return put->ItemNum() == 1; }), StepsToExceed(0, 0.2f));
}

TEST_F(ItemsPointsTest, AFullDropOffRefusesThePlayerButNotACarrier) {
  for (int i = 0; i < 20; ++i) put->PutDown(MakeItem(w, ItemType::ori, nullptr, kAway));
  Give({ItemType::ori});
  StandAt(kPutAt);
  RunSeconds(w, 1);
  EXPECT_EQ(put->ItemNum(), 20);
  EXPECT_EQ(p.hand->HandItemNum(), 1);
  ItemControl* extra = MakeItem(w, ItemType::fin3, nullptr, kAway);
  put->PutDown(extra);  // no kind or capacity test
  EXPECT_EQ(put->ItemNum(), 21);
  RunSeconds(w, 0.6f);
  // The 21st item has index 20: with 4 slots that is slot 0 and layer 5, and at 2 per layer it
  // lies 10 above the slot.
  ExpectNear(extra->node().position(), SlotOf(&put->node(), 0)->position() + sy::Vec3(0, 10, 0));
}

TEST_F(ItemsPointsTest, PilesFillTheSlotsFirstThenTheNextLayer) {
  struct Case {
    int n, slot, layer;
  };
  // Item n uses slot (n - 1) % 4 and layer (n - 1) / 4: item 8 gives slot 3 in layer 1, and item 9
  // starts layer 2, which is 4 above slot 0.
  const Case cases[] = {{1, 0, 0}, {4, 3, 0}, {5, 0, 1}, {8, 3, 1}, {9, 0, 2}};
  std::vector<ItemControl*> items;
  for (int i = 0; i < 9; ++i) {
    items.push_back(MakeItem(w, ItemType::ori, nullptr, kAway));
    put->PutDown(items.back());
  }
  RunSeconds(w, 0.6f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    ExpectNear(items[c.n - 1]->node().position(),
               SlotOf(&put->node(), c.slot)->position() + sy::Vec3(0, 2.f * c.layer, 0));
  }
}

TEST_F(ItemsPointsTest, PickUpGivesTopFirstAndStopsWhenTheHandIsFull) {
  using enum ItemType;
  const std::vector<ItemType> kinds{fin1, fin2, fin3, ori, fin1, fin2};
  std::vector<sy::Node*> piled;
  for (ItemType t : kinds) {
    // Created directly under the pile, so child order is the pile order and no hop has to finish
    // before the player arrives.
    ItemControl* item = MakeItem(w, t, PileOf(&take->node()), kTakeAt);
    piled.push_back(&item->node());
  }
  StandAt(kTakeAt);
  for (int i = 0; i < 150; ++i) {
    w.Tick(kStep);
    ASSERT_EQ(p.hand->HandItemNum() + take->ItemNum(), 6);
  }
  ASSERT_EQ(p.hand->HandItemNum(), 4);
  // The hand takes 4 of the 6, from piled[5] down to piled[2]. These are four different kinds, so
  // a pick-up point does not select by kind.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.hand->node().GetChild(i), piled[5 - i]);
  EXPECT_EQ(take->ItemNum(), 2);
}

TEST_F(ItemsPointsTest, PickUpTimingMatchesTheDropOff) {
  MakeItem(w, ItemType::fin1, PileOf(&take->node()), kTakeAt);
  MakeItem(w, ItemType::fin1, PileOf(&take->node()), kTakeAt);
  StandAt(kTakeAt);
  EXPECT_EQ(TicksUntil([&] { return p.hand->HandItemNum() == 1; }), 1 + StepsToExceed(0, 0.2f));
  StandAt(kAway);
  w.Tick(kStep);
  StandAt(kTakeAt);
  EXPECT_EQ(TicksUntil([&] { return p.hand->HandItemNum() == 2; }), 2);
}

TEST_F(ItemsPointsTest, OnlyThePlayerExchangesAndOncePerStepWithSeveralColliders) {
  // A second collider on the player root: still one exchange per pause.
  auto* second = p.root->AddComponent<sy::BoxCollider>();
  // Both colliders stand in the point, so each step could report the player twice. Counting both
  // would gather time twice as fast, and the waits below would come out shorter.
  second->center = {0, 0.5f, 0.5f};
  // Another body standing in the point, not the player.
  sy::Node* other = w.CreateNode("Worker");
  other->SetPosition(kPutAt);
  other->AddComponent<sy::Rigidbody>()->isKinematic = true;
  other->AddComponent<sy::BoxCollider>();
  Give({ItemType::ori, ItemType::ori, ItemType::ori});
  // The player is still away with three fitting items in hand while the other body stands in the
  // point, so a drop here would mean that a body other than the player can start the exchange.
  RunSeconds(w, 1);
  EXPECT_EQ(put->ItemNum(), 0);
  StandAt(kPutAt);
  EXPECT_EQ(TicksUntil([&] { return put->ItemNum() == 1; }), 1 + StepsToExceed(0, 0.2f));
  EXPECT_EQ(TicksUntil([&] { return put->ItemNum() == 2; }), StepsToExceed(0, 0.2f));
}

TEST(ItemsPointsRegistry, RawItemDropOffsAnnounceThemselvesOnceOnTheirFirstTick) {
  sy::World w;
  std::vector<OnlyPut*> announced;
  OnlyPut::rawPutReady->Add([&](OnlyPut& put) { announced.push_back(&put); });
  w.BeginLoad();
  auto* raw = MakePileNode(w, "Raw", {0, 0, 0}, 1)->AddComponent<OnlyPut>();
  auto* finished = MakePileNode(w, "Finished", {10, 0, 0}, 1)->AddComponent<OnlyPut>();
  finished->needType = ItemType::fin1;
  sy::Node* lockedDesk = w.CreateNode("LockedDesk");
  lockedDesk->SetActive(false);
  sy::Node* lockedInput = MakePileNode(w, "Locked", {20, 0, 0}, 1);
  // Under an inactive parent this point gets no ticks, so its announcement waits until the desk is
  // switched on.
  lockedInput->SetParent(lockedDesk);
  auto* locked = lockedInput->AddComponent<OnlyPut>();
  w.EndLoad();
  EXPECT_TRUE(announced.empty());  // not before the first frame tick
  RunSeconds(w, 0.1f);
  EXPECT_EQ(announced, (std::vector<OnlyPut*>{raw}));
  lockedDesk->SetActive(true);  // unlocked later
  RunSeconds(w, 0.1f);
  // Switching the desk off and on again must not count as another first tick; the list would then
  // hold locked twice.
  lockedDesk->SetActive(false);
  lockedDesk->SetActive(true);
  RunSeconds(w, 0.1f);
  EXPECT_EQ(announced, (std::vector<OnlyPut*>{raw, locked}));
}

TEST(ItemsPointsScene, TheSceneCheckNamesPointsWithoutPileSlotsOrTrigger) {
  struct Case {
    const char* object;
    const char* expected;
  };
  // The second object has both children, but Slots itself is empty; the third has a box that is
  // not a trigger.
  const Case cases[] = {
      {R"({"name": "In", "components": [{"type": "BoxCollider", "isTrigger": true},
          {"type": "OnlyPut"}]})",
       "has 0 children"},
      {R"({"name": "In", "components": [{"type": "BoxCollider", "isTrigger": true},
          {"type": "OnlyPut"}], "children": [{"name": "Pile"}, {"name": "Slots"}]})",
       "has no slots"},
      {R"({"name": "In", "components": [{"type": "BoxCollider"}, {"type": "OnlyTake"}],
          "children": [{"name": "Pile"}]})",
       "no trigger collider"},
  };
  for (const Case& c : cases) {
    const sy::LoadResult r = stackyard_test::LoadObjects(c.object, "desk.json");
    ASSERT_FALSE(r.ok()) << c.expected;
    EXPECT_NE(r.Message().find(c.expected), std::string::npos) << r.Message();
    EXPECT_NE(r.Message().find("In"), std::string::npos) << r.Message();
  }
}

}  // namespace
}  // namespace game
