// Supply stations: unloading onto piles, the road entrance, handing items to
// the player, and the waiting staff.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/scene_loader.h"
#include "items/item_get_and_put.h"
#include "items/money_control.h"
#include "items/only_put.h"
#include "tests/game/items_fixture.h"
#include "tests/support/player_world_fixture.h"
#include "tests/support/scene_objects.h"

namespace game {
namespace {

using namespace items_testing;

// Unloads items, money bundles and staff into supply stations and follows them from the hop to
// their place on the pile, and items further into the player's hand and a desk's drop-off. An
// element counts for the pile at once, so the road entrance can close while it is still in the
// air; a hop takes 1 s, and workers join the waiting list when they land. The entrance is a
// collider whose isTrigger flag says whether it is open: a full pile turns it solid. The positions
// are far enough apart that the player stands in one point at a time.
constexpr sy::Vec3 kItemsAt{0, 0, 0};
constexpr sy::Vec3 kStaffAt{-40, 0, 0};
constexpr sy::Vec3 kMoneyAt{40, 0, 0};
constexpr sy::Vec3 kInputAt{0, 0, 20};

struct Station {
  ItemGetAndPut* station = nullptr;
  sy::BoxCollider* entrance = nullptr;
  sy::Node* node() const { return &station->node(); }
};

Station MakeStation(sy::World& w, const char* name, sy::Vec3 at, int slots, bool isAI,
                    bool isMoney) {
  Station s;
  sy::Node* n = MakePileNode(w, name, at, slots);
  s.station = n->AddComponent<ItemGetAndPut>();
  s.station->isAI = isAI;
  s.station->isMoney = isMoney;
  sy::Node* gate = w.CreateNode(std::string(name) + "Entrance");
  gate->SetPosition(at + sy::Vec3(0, 0, -10));
  s.entrance = gate->AddComponent<sy::BoxCollider>();
  s.entrance->isTrigger = true;
  // The station opens and closes this collider through isTrigger, so tests can read the state of
  // the road from s.entrance.
  s.station->runnerTrigger = s.entrance;
  return s;
}

// An agent joins the waiting list if worker is set; a carrier fills a place on the pile, but
// GetAIWorker does not return it.
ItemsTestAgent* MakeAgent(sy::World& w, bool worker, sy::Vec3 at = kAway) {
  sy::Node* n = w.CreateNode(worker ? "Worker" : "Carrier");
  n->SetPosition(at);
  auto* a = n->AddComponent<ItemsTestAgent>();
  a->worker = worker;
  return a;
}

MoneyControl* MakeBundle(sy::World& w, sy::Vec3 at) {
  sy::Node* n = w.CreateNode("Money");
  n->SetPosition(at);
  n->AddComponent<sy::BoxCollider>()->isTrigger = true;
  return n->AddComponent<MoneyControl>();
}

class ItemsStationTest : public stackyard_test::PlayerWorldTest {
 protected:
  // The slot counts are smaller than the hauls in the layout test, so that places wrap around: 3
  // for items and money, 4 for staff. The input keeps its default kind, which accepts the ori
  // items that Haul makes.
  void Build() override {
    items = MakeStation(w, "ItemStation", kItemsAt, 3, false, false);
    staff = MakeStation(w, "StaffStation", kStaffAt, 4, true, false);
    money = MakeStation(w, "MoneyStation", kMoneyAt, 3, false, true);
    input = MakePileNode(w, "Input", kInputAt, 2)->AddComponent<OnlyPut>();
  }
  // Returns while the items are still hopping, so a test has to wait a little more than 1 s before
  // it expects them in place. The last element of the list is the top of the pile.
  std::vector<ItemControl*> Haul(int n, ItemType type = ItemType::ori) {
    std::vector<ItemControl*> out;
    for (int i = 0; i < n; ++i) {
      out.push_back(MakeItem(w, type, nullptr, {0, 5, -30}));
      items.station->UnlloadItem(out.back());
    }
    return out;
  }

  Station items, staff, money;
  OnlyPut* input = nullptr;
};

TEST_F(ItemsStationTest, ElementsLandSlotsFirstThenInLayersOrRows) {
  const auto hauled = Haul(7);
  std::vector<MoneyControl*> bundles;
  for (int i = 0; i < 7; ++i) {
    bundles.push_back(MakeBundle(w, {40, 5, -30}));
    money.station->UnlloadItem(bundles.back());
  }
  std::vector<ItemsTestAgent*> agents;
  for (int i = 0; i < 5; ++i) {
    agents.push_back(MakeAgent(w, true));
    staff.station->UnlloadItem(agents.back());
  }
  RunSeconds(w, 1.0f);
  w.Tick(kStep);  // every hop has just ended
  struct Case {
    const char* what;
    sy::Node* element;
    Station* at;
    int slot;
    sy::Vec3 offset;
  };
  // Element k takes slot (k - 1) % slots in layer (k - 1) / slots. Item 7 with 3 slots gets slot 0
  // and layer 2, which is 4 up at 2 per layer; bundle 5 gets slot 1 and one layer of 0.7. Staff
  // are not stacked: agent 5 with 4 slots starts a second row, 5.2 along x.
  const Case cases[] = {
      {"1st item", &hauled[0]->node(), &items, 0, {0, 0, 0}},
      {"3rd item", &hauled[2]->node(), &items, 2, {0, 0, 0}},
      {"4th item", &hauled[3]->node(), &items, 0, {0, 2, 0}},
      {"7th item", &hauled[6]->node(), &items, 0, {0, 4, 0}},
      {"5th bundle", &bundles[4]->node(), &money, 1, {0, 0.7f, 0}},
      {"7th bundle", &bundles[6]->node(), &money, 0, {0, 1.4f, 0}},
      {"4th agent", &agents[3]->node(), &staff, 3, {0, 0, 0}},
      {"5th agent", &agents[4]->node(), &staff, 0, {5.2f, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.element->parent(), PileOf(c.at->node()));
    ExpectNear(c.element->position(), SlotOf(c.at->node(), c.slot)->position() + c.offset, 0.01f);
  }
  EXPECT_EQ(items.station->ItemNum(), 7);
  EXPECT_EQ(money.station->ItemNum(), 7);
  EXPECT_EQ(staff.station->ItemNum(), 5);
}

TEST_F(ItemsStationTest, UnloadedItemsLoseTheirColliders) {
  const auto hauled = Haul(2);
  w.Tick(kStep);
  for (const ItemControl* item : hauled)
    EXPECT_EQ(item->node().GetComponent<sy::Collider>(), nullptr);
}

TEST_F(ItemsStationTest, TheEntranceClosesWithTheTwentiethItemInFlightAndReopensAfterATake) {
  Haul(19);
  EXPECT_TRUE(items.entrance->isTrigger);
  Haul(1);
  EXPECT_FALSE(items.entrance->isTrigger);  // at once, the item still flying
  RunSeconds(w, 1.1f);
  StandAt(kItemsAt);
  ASSERT_GT(TicksUntil([&] { return p.hand->HandItemNum() == 1; }), 0);
  EXPECT_FALSE(items.entrance->isTrigger);
  // The two short waits place the reopening between about 0.06 s and 0.12 s after the take.
  RunSeconds(w, 0.06f);
  EXPECT_FALSE(items.entrance->isTrigger);
  RunSeconds(w, 0.06f);
  EXPECT_TRUE(items.entrance->isTrigger);
}

TEST_F(ItemsStationTest, CapacitiesOfTheThreeVariants) {
  // Carriers are enough to fill the station: the 8 places count agents on the pile, workers or
  // not.
  for (int i = 0; i < 7; ++i) staff.station->UnlloadItem(MakeAgent(w, false));
  EXPECT_TRUE(staff.entrance->isTrigger);
  staff.station->UnlloadItem(MakeAgent(w, false));
  EXPECT_FALSE(staff.entrance->isTrigger);  // closes at 8 staff
  for (int i = 0; i < 30; ++i) money.station->UnlloadItem(MakeBundle(w, kMoneyAt));
  EXPECT_TRUE(money.entrance->isTrigger);  // practically never closes
  EXPECT_EQ(money.station->capacity(), 99999);
  EXPECT_EQ(items.station->capacity(), 20);
  EXPECT_EQ(staff.station->capacity(), 8);
}

TEST_F(ItemsStationTest, AnyoneTakingFromThePileReopensTheEntrance) {
  const auto hauled = Haul(20);
  ASSERT_FALSE(items.entrance->isTrigger);
  // Changing the parent bypasses the station, which still notices by the next tick that the pile
  // is down to 19.
  hauled.back()->node().SetParent(nullptr);  // a carrier takes the top item
  w.Tick(kStep);
  EXPECT_TRUE(items.entrance->isTrigger);

  std::vector<ItemsTestAgent*> agents;
  for (int i = 0; i < 8; ++i) {
    agents.push_back(MakeAgent(w, true));
    staff.station->UnlloadItem(agents.back());
  }
  RunSeconds(w, 1.1f);
  ASSERT_FALSE(staff.entrance->isTrigger);
  // Taking a worker off the waiting list does not free its place. The agent remains a child of the
  // pile, so the count stays at 8 until its parent changes.
  StationAgent* leaving = staff.station->GetAIWorker();
  ASSERT_EQ(leaving, agents.back());
  w.Tick(kStep);
  EXPECT_FALSE(staff.entrance->isTrigger);  // still standing there
  leaving->node().SetParent(nullptr);       // walks to its desk
  w.Tick(kStep);
  EXPECT_TRUE(staff.entrance->isTrigger);
}

TEST_F(ItemsStationTest, ThePlayerTakesTopFirstOneEachTimeMoreThanATenthHasGathered) {
  SetCapacityLevel(w, 1);  // room for 6
  p.hand->GetItem(&MakeItem(w, ItemType::fin1, nullptr, kAway)->node());
  const auto hauled = Haul(8);
  RunSeconds(w, 1.1f);
  StandAt(kItemsAt);
  const int pause = StepsToExceed(0, 0.1f);
  EXPECT_EQ(TicksUntil([&] { return p.hand->HandItemNum() == 2; }), 1 + pause);
  for (int taken = 2; taken <= 5; ++taken)
    EXPECT_EQ(TicksUntil([&] { return p.hand->HandItemNum() == taken + 1; }), pause);
  RunSeconds(w, 1);
  EXPECT_EQ(p.hand->HandItemNum(), 6);  // full: the rest stays
  EXPECT_EQ(items.station->ItemNum(), 3);
  // Child 0 is the fin1 item the player brought along. After it come hauled[7] down to hauled[3],
  // five takes that leave 3 of the 8.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p.hand->node().GetChild(1 + i), &hauled[7 - i]->node());
}

TEST_F(ItemsStationTest, AFullHandGetsNothingAndGathersNoTime) {
  const auto hauled = Haul(6);
  for (int i = 0; i < 4; ++i) p.hand->GetItem(&MakeItem(w, ItemType::fin2, nullptr, kAway)->node());
  RunSeconds(w, 1.1f);
  StandAt(kItemsAt);
  RunSeconds(w, 1);
  EXPECT_EQ(items.station->ItemNum(), 6);
  // Detaching a child frees a place in the hand. The player has not left, so there is no enter
  // step, but a full pause is due: the second spent with a full hand earned nothing.
  p.hand->node().GetChild(0)->SetParent(nullptr);  // room again
  EXPECT_EQ(TicksUntil([&] { return p.hand->HandItemNum() == 4; }), StepsToExceed(0, 0.1f));
  StandAt(kAway);
  w.Tick(kStep);
  // Room is made while the player is away, so the 2 ticks are the enter step and the first stay,
  // without another pause.
  p.hand->node().GetChild(0)->SetParent(nullptr);
  StandAt(kItemsAt);
  EXPECT_EQ(TicksUntil([&] { return p.hand->HandItemNum() == 4; }), 2);  // returning: at once
}

TEST_F(ItemsStationTest, StaffAndMoneyStationsGiveNothingToThePlayer) {
  for (int i = 0; i < 3; ++i) money.station->UnlloadItem(MakeBundle(w, kMoneyAt));
  staff.station->UnlloadItem(MakeAgent(w, true));
  RunSeconds(w, 1.1f);
  StandAt(kStaffAt);
  RunSeconds(w, 0.5f);
  StandAt(kMoneyAt);
  RunSeconds(w, 0.1f);
  EXPECT_EQ(p.hand->HandItemNum(), 0);
  EXPECT_EQ(staff.station->ItemNum(), 1);
}

TEST_F(ItemsStationTest, LandedStaffAreMadeWalkReadyAndOnlyWorkersWait) {
  ItemsTestAgent* carrier = MakeAgent(w, false);
  ItemsTestAgent* first = MakeAgent(w, true);
  ItemsTestAgent* second = MakeAgent(w, true);
  for (ItemsTestAgent* a : {carrier, first, second}) staff.station->UnlloadItem(a);
  // Hops end at 1 s, so 0.9 s is just before the landing and the next 0.2 s goes just past it.
  // Landing readies each agent once, the carrier too.
  RunSeconds(w, 0.9f);
  EXPECT_EQ(first->initCount, 0);  // still hopping
  EXPECT_FALSE(staff.station->HaveAIWorker());
  RunSeconds(w, 0.2f);
  EXPECT_EQ(carrier->initCount, 1);
  EXPECT_EQ(first->initCount, 1);
  ASSERT_TRUE(staff.station->HaveAIWorker());
  // Each call also removes the worker it returns, so two calls empty the list and the third gets
  // null.
  EXPECT_EQ(staff.station->GetAIWorker(), second);  // the most recent first
  EXPECT_EQ(staff.station->GetAIWorker(), first);
  EXPECT_FALSE(staff.station->HaveAIWorker());
  EXPECT_EQ(staff.station->GetAIWorker(), nullptr);
  EXPECT_EQ(staff.station->ItemNum(), 3);  // they stay until they walk away
}

TEST_F(ItemsStationTest, TheWaitingListForgetsRemovedAndDestroyedWorkers) {
  ItemsTestAgent* a = MakeAgent(w, true);
  ItemsTestAgent* b = MakeAgent(w, true);
  ItemsTestAgent* c = MakeAgent(w, true);
  for (ItemsTestAgent* x : {a, b, c}) staff.station->UnlloadItem(x);
  RunSeconds(w, 1.1f);
  staff.station->SpecilRemoveWorker(b);
  staff.station->SpecilRemoveWorker(b);        // not listed any more: nothing
  staff.station->SpecilRemoveWorker(nullptr);  // nothing
  // This worker was unloaded last and would be next in line. Getting the first one instead shows
  // that a destroyed worker is passed over without being removed by hand.
  w.Destroy(&c->node());
  w.Tick(kStep);
  EXPECT_EQ(staff.station->GetAIWorker(), a);
  EXPECT_FALSE(staff.station->HaveAIWorker());
}

TEST_F(ItemsStationTest, AnAgentDestroyedDuringItsHopIsNeverTouched) {
  ItemsTestAgent* a = MakeAgent(w, true);
  staff.station->UnlloadItem(a);
  // Stops halfway through the hop; the 1 s that follows the destruction runs past the moment at
  // which the agent would have landed.
  RunSeconds(w, 0.5f);
  w.Destroy(&a->node());
  RunSeconds(w, 1);  // the landing timer died with it (the sanitizer build checks it)
  EXPECT_FALSE(staff.station->HaveAIWorker());
  EXPECT_EQ(staff.station->ItemNum(), 0);
}

TEST_F(ItemsStationTest, AHaulReachesADeskWithoutGainingOrLosingItems) {
  const auto hauled = Haul(6);
  int total = 6;
  // An item counts for the holder it is moving to, also while it hops, so the sum stays at 6 in
  // each tick. A transfer that detached in one step and attached in the next would show 5.
  auto count = [&] { return items.station->ItemNum() + p.hand->HandItemNum() + input->ItemNum(); };
  for (int i = 0; i < 60; ++i) {
    w.Tick(kStep);
    ASSERT_EQ(count(), total);
  }
  StandAt(kItemsAt);
  for (int i = 0; i < 60; ++i) {
    w.Tick(kStep);
    ASSERT_EQ(count(), total) << "taking, tick " << i;
  }
  EXPECT_EQ(p.hand->HandItemNum(), 4);
  StandAt(kInputAt);
  for (int i = 0; i < 150; ++i) {
    w.Tick(kStep);
    ASSERT_EQ(count(), total) << "dropping, tick " << i;
  }
  EXPECT_EQ(input->ItemNum(), 4);
  EXPECT_EQ(p.hand->HandItemNum(), 0);
  StandAt(kItemsAt);
  for (int i = 0; i < 60; ++i) {
    w.Tick(kStep);
    ASSERT_EQ(count(), total) << "second trip, tick " << i;
  }
  EXPECT_EQ(items.station->ItemNum(), 0);
  EXPECT_EQ(p.hand->HandItemNum(), 2);
}

TEST(ItemsStationData, AStationWithoutAPileLeavesTheElementWhereItIs) {
  sy::World w;
  w.BeginLoad();
  sy::Node* bare = w.CreateNode("Bare");
  auto* station = bare->AddComponent<ItemGetAndPut>();
  sy::Node* car = w.CreateNode("Car");
  ItemControl* item = MakeItem(w, ItemType::ori, car, {1, 2, 3});
  w.EndLoad();
  station->UnlloadItem(item);
  // The casts pick one overload each, which a bare nullptr could not do. Null elements are
  // ignored, and without a pile a real item keeps its parent and place.
  station->UnlloadItem(static_cast<ItemControl*>(nullptr));
  station->UnlloadItem(static_cast<MoneyControl*>(nullptr));
  station->UnlloadItem(static_cast<StationAgent*>(nullptr));
  EXPECT_EQ(station->PlayerGetItem(), nullptr);
  RunSeconds(w, 1.2f);
  EXPECT_EQ(item->node().parent(), car);
  ExpectNear(item->node().position(), {1, 2, 3});
}

TEST(ItemsStationData, AStationWithoutSlotsUsesItsSlotHolderAsTheOneSlot) {
  sy::World w;
  w.BeginLoad();
  Station s = MakeStation(w, "Thin", {5, 0, 0}, 0, false, false);
  w.EndLoad();
  std::vector<ItemControl*> hauled;
  for (int i = 0; i < 3; ++i) {
    hauled.push_back(MakeItem(w, ItemType::ori, nullptr, {0, 0, 0}));
    s.station->UnlloadItem(hauled.back());
  }
  RunSeconds(w, 1.1f);
  // With the holder as a single slot each item starts a new layer, so the heights are 0, 2 and 4
  // at x 5.
  for (int i = 0; i < 3; ++i) ExpectNear(hauled[i]->node().position(), {5, 2.f * i, 0});
}

TEST(ItemsStationScene, TheSceneCheckWantsTheEntranceAndTheLayout) {
  struct Case {
    const char* objects;
    const char* expected;
  };
  // The first object leaves runnerTrigger out; the second sets it but has a pile and no slots
  // node, hence 1 child.
  const Case cases[] = {
      {R"({"name": "Station", "components": [{"type": "BoxCollider", "isTrigger": true},
          {"type": "ItemGetAndPut"}], "children": [{"name": "Pile"}, {"name": "Slots",
          "children": [{"name": "S0"}]}]})",
       "runnerTrigger (the road entrance) is not set"},
      {R"({"name": "Station", "components": [{"type": "BoxCollider", "isTrigger": true},
          {"type": "ItemGetAndPut", "runnerTrigger": "Gate"}], "children": [{"name": "Pile"}]}, 
          {"name": "Gate", "components": [{"type": "BoxCollider"}]})",
       "has 1 children"},
  };
  for (const Case& c : cases) {
    const sy::LoadResult r = stackyard_test::LoadObjects(c.objects, "site.json");
    ASSERT_FALSE(r.ok()) << c.expected;
    EXPECT_NE(r.Message().find("Station: ItemGetAndPut requires"), std::string::npos)
        << r.Message();
    EXPECT_NE(r.Message().find(c.expected), std::string::npos) << r.Message();
  }
  sy::World w;
  // The station names Gate before that object appears in the list, and the load still succeeds, so
  // the reference may point forward. The gate's box is not marked as a trigger, which the check
  // accepts.
  const char* good = R"({"format": 1, "objects": [
      {"name": "Station", "components": [{"type": "BoxCollider", "isTrigger": true},
        {"type": "ItemGetAndPut", "runnerTrigger": "Gate"}],
       "children": [{"name": "Pile"}, {"name": "Slots", "children": [{"name": "S0"}]}]},
      {"name": "Gate", "components": [{"type": "BoxCollider"}]}]})";
  const sy::LoadResult r = sy::LoadSceneFromString(w, good, "site.json");
  EXPECT_TRUE(r.ok()) << r.Message();
}

}  // namespace
}  // namespace game
