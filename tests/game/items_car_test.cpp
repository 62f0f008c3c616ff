// The cargo car: where each load lands, its capacity, unloading bottom first
// onto the station's matching operation, the load label, and money bundles
// that ride in the car and pay once, from the station only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/m_coin.h"
#include "engine/sinks.h"
#include "engine/ui_graphics.h"
#include "items/car_control.h"
#include "items/car_num_ui.h"
#include "items/item_get_and_put.h"
#include "items/money_control.h"
#include "tests/game/items_fixture.h"

namespace game {
namespace {

using namespace items_testing;

// Loads a CarControl with bundles, items and staff, then checks where they sit and what reaches
// the station. The fixture puts the player, the station and its entrance far apart, and MakeCar
// adds a car wired to that station. GetItem and Unload change parents and counts within the call,
// while the movement needs ticks, so the tests check counts at once and positions after
// RunSeconds. A bundle's way runs from the car through the station to MCoin when the player
// touches it.
constexpr sy::Vec3 kCarAt{0, 0, 50};
constexpr sy::Vec3 kAreaAt{0, 1.5f, 2};  // the cargo area's local place in the car

// The bundle's own box is a trigger, so the player can overlap it. The default position is the
// world origin, away from the player at kAway.
MoneyControl* MakeBundle(sy::World& w, sy::Vec3 at = {0, 0, 0}) {
  sy::Node* n = w.CreateNode("Money");
  n->SetPosition(at);
  auto* trigger = n->AddComponent<sy::BoxCollider>();
  trigger->isTrigger = true;
  trigger->size = {1, 1, 1.5f};
  return n->AddComponent<MoneyControl>();
}

class ItemsCarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p = MakePlayer(w);
    sy::Node* n = MakePileNode(w, "MoneyStation", {40, 0, 0}, 3);
    station = n->AddComponent<ItemGetAndPut>();
    station->isMoney = true;
    // The entrance stands at (80, 0, 80), apart from the car, the station and the player, so
    // nothing in these tests is placed on it.
    sy::Node* gate = w.CreateNode("Entrance");
    gate->SetPosition({80, 0, 80});
    station->runnerTrigger = gate->AddComponent<sy::BoxCollider>();
    // One tick lets the station start before a test uses it.
    w.Tick(kStep);
  }

  // A car with `slots` slots 1.5 apart along x at local y 0.5; its label
  // (Canvas/Label) sits two levels below it.
  CarControl* MakeCar(int slots, bool isAI = false, bool isSell = false) {
    sy::Node* car = w.CreateNode("Car");
    car->SetPosition(kCarAt);
    w.CreateNode("Shell", car);
    sy::Node* area = w.CreateNode("Area", car);
    area->SetLocalPosition(kAreaAt);
    w.CreateNode("Load", area);
    sy::Node* holder = w.CreateNode("Slots", area);
    for (int i = 0; i < slots; ++i)
      w.CreateNode("Slot" + std::to_string(i), holder)->SetLocalPosition({1.5f * i, 0.5f, 0});
    auto* c = car->AddComponent<CarControl>();
    // These fields are set after AddComponent but before the next tick, so they are in place when
    // the car's Start runs.
    c->unload = station;
    c->isAI = isAI;
    c->isSell = isSell;
    sy::Node* label = w.CreateNode("Label", w.CreateNode("Canvas", car));
    // Each call overwrites `text`, so it points at the label of the car made last. A test with two
    // cars must read the first label before making the second.
    text = label->AddComponent<sy::Text>();
    label->AddComponent<CarNumUI>();
    return c;
  }
  sy::Node* Load(const CarControl* car) const { return car->Cargo(); }

  sy::World w;
  Player p;
  ItemGetAndPut* station = nullptr;
  sy::Text* text = nullptr;
};

// Selects the GetItem overload. The layer step depends on it: 0.2 for money, 2 for items, and none
// for staff.
enum class Cargo { money, item, staff };

struct SpotCase {
  const char* name;
  Cargo cargo;
  int slots;
  int n;           // the n-th element loaded
  sy::Vec3 local;  // where it lands, local to the cargo
};

class ItemsCarSpotTest : public ItemsCarTest, public ::testing::WithParamInterface<SpotCase> {};

// With zero-based index i = n - 1, the slot is i % slots and the layer i / slots. The 11th bundle
// on 4 slots has i = 10, so slot 2 (x = 3) and layer 2 (y = 0.5 + 2 * 0.2 = 0.9).
TEST_P(ItemsCarSpotTest, TheNthLoadLandsOnItsSlotAndLayer) {
  const SpotCase& c = GetParam();
  CarControl* car = MakeCar(c.slots);
  sy::Node* last = nullptr;
  for (int i = 0; i < c.n; ++i) {
    if (c.cargo == Cargo::money) {
      MoneyControl* m = MakeBundle(w);
      car->GetItem(m);
      last = &m->node();
    } else if (c.cargo == Cargo::item) {
      ItemControl* item = MakeItem(w, ItemType::fin1);
      car->GetItem(item);
      last = &item->node();
    } else {
      auto* agent = w.CreateNode("Staff")->AddComponent<ItemsTestAgent>();
      car->GetItem(agent);
      last = &agent->node();
    }
  }
  // All loads were given without a tick between them, so they move together and one load time plus
  // a small margin lands the last one.
  RunSeconds(w, CarControl::kLoadTime + 0.05f);
  EXPECT_EQ(last->parent(), Load(car));
  ExpectNear(last->localPosition(), c.local);
}

// The staff case would be on layer 1 if it were an item, yet it stays at y 0.5. Without slots the
// car falls back to a single spot at the cargo's origin, so the third bundle has layer 2 and y
// 0.4.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemsCarSpotTest,
    ::testing::Values(SpotCase{"Money5thOnSlot0OneLayerUp", Cargo::money, 4, 5, {0, 0.7f, 0}},
                      SpotCase{"Money11thOnSlot2TwoLayersUp", Cargo::money, 4, 11, {3, 0.9f, 0}},
                      SpotCase{"Item6thOnSlot1OneLayerUp", Cargo::item, 4, 6, {1.5f, 2.5f, 0}},
                      SpotCase{"StaffShareTheSlotSpots", Cargo::staff, 4, 6, {1.5f, 0.5f, 0}},
                      SpotCase{"NoSlotsIsOneSlotAtTheOrigin", Cargo::money, 0, 3, {0, 0.4f, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Capacity is 8 + 2 * level here, so level 5 gives 18. The staff car has its own limit of four.
TEST_F(ItemsCarTest, CapacityFollowsTheUpgradeAndAStaffCarIsFullAfterItsFourth) {
  CarControl* car = MakeCar(4);
  CarControl* staff = MakeCar(4, true);
  EXPECT_EQ(car->MaxCount(), 8);
  SetLevel(w, CarControl::kCapacityButton, 1);
  EXPECT_EQ(car->MaxCount(), 10);
  SetLevel(w, CarControl::kCapacityButton, 5);
  EXPECT_EQ(car->MaxCount(), 18);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(staff->ItemCanGet(), i <= 4) << "before agent " << i;
    // GetItem returns whether the car is full after this load, while ItemCanGet tells whether
    // there is room before it. For agent 4 both are true.
    const bool full = staff->GetItem(w.CreateNode("Staff")->AddComponent<ItemsTestAgent>());
    EXPECT_EQ(full, i >= 4) << "agent " << i;  // never refused, only reported
  }
  EXPECT_EQ(staff->Count(), 5);
}

TEST_F(ItemsCarTest, UnloadingAnEmptyCarDoesNothing) {
  CarControl* car = MakeCar(4);
  // The log count is taken first so that a message logged by either Unload call would also fail
  // the test.
  const size_t logBefore = w.log().Count();
  car->Unload(false);
  car->Unload(true);
  EXPECT_EQ(station->ItemNum(), 0);
  EXPECT_EQ(w.log().Count(), logBefore);
}

TEST_F(ItemsCarTest, UnloadSendsItemsAndBundlesToTheStationBottomFirst) {
  CarControl* car = MakeCar(2);
  ItemControl* first = MakeItem(w, ItemType::fin2);
  MoneyControl* second = MakeBundle(w);
  ItemControl* third = MakeItem(w, ItemType::ori);
  car->GetItem(first);
  car->GetItem(second);
  car->GetItem(third);
  // Lets the loads settle, so the bundle is seated and carried before it is unloaded.
  RunSeconds(w, 0.6f);
  ASSERT_TRUE(second->carried());
  car->Unload(false);
  EXPECT_EQ(car->Count(), 0);
  const sy::Node* pile = PileOf(&station->node());
  // A fatal check, because the GetChild calls below need three children.
  ASSERT_EQ(pile->childCount(), 3);
  EXPECT_EQ(pile->GetChild(0), &first->node());
  EXPECT_EQ(pile->GetChild(1), &second->node());
  EXPECT_EQ(pile->GetChild(2), &third->node());
  EXPECT_FALSE(second->carried());
  RunSeconds(w, 1.05f);
  // Items lose their colliders on the station; the bundle has landed as a
  // free body there.
  EXPECT_TRUE(first->node().GetComponents<sy::Collider>().empty());
  ASSERT_NE(second->body(), nullptr);
  EXPECT_FALSE(second->body()->isKinematic);
  // The third load gets index 2 on a station with three slots, so it lands on the last slot in the
  // lowest layer.
  ExpectNear(third->node().position(), SlotOf(&station->node(), 2)->position());
}

TEST_F(ItemsCarTest, AHugeLoadLeavesInBatchesFrameByFrameInOrder) {
  CarControl* car = MakeCar(6);
  std::vector<sy::Node*> loaded;
  for (int i = 0; i < 100; ++i) {
    MoneyControl* m = MakeBundle(w);
    car->GetItem(m);
    loaded.push_back(&m->node());
  }
  // Within a frame, as at the end of the sell-out.
  w.tweens().Delay(0).OnComplete([car] { car->Unload(false); });
  const sy::Node* pile = PileOf(&station->node());
  // One batch is 40: the first tick moves 40, the second reaches 80 and the third takes the
  // remaining 20. The fourth tick shows that nothing more arrives.
  for (const int expected : {40, 80, 100, 100}) {
    w.Tick(kStep);
    EXPECT_EQ(pile->childCount(), expected);
    // Loads waiting for a later batch still count as the car's, so none is missing or counted
    // twice between frames.
    EXPECT_EQ(car->Count(), 100 - expected);
  }
  // Order must hold across the batch borders too, for example between elements 39 and 40.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(pile->GetChild(i), loaded[i]) << i;
}

TEST_F(ItemsCarTest, TheLabelReadsCountOverCapacityAndTheSellingCarHasNone) {
  CarControl* car = MakeCar(4);
  w.Tick(kStep);  // Start
  w.Tick(kStep);
  EXPECT_EQ(text->text, "0/8");
  car->GetItem(MakeBundle(w));
  w.Tick(kStep);
  EXPECT_EQ(text->text, "1/8");
  car->GetItem(MakeItem(w, ItemType::fin1));
  SetLevel(w, CarControl::kCapacityButton, 1);
  w.Tick(kStep);
  EXPECT_EQ(text->text, "2/10");

  // This moves `text` to the selling car's label, which is the one checked below.
  MakeCar(4, false, true);
  w.Tick(kStep);
  EXPECT_FALSE(text->node().activeSelf());
}

TEST_F(ItemsCarTest, ABundleRidesInTheCarUncollectedAndPaysOnceFromTheStation) {
  CarControl* car = MakeCar(4);
  MoneyControl* bundle = MakeBundle(w, {0, 0, 40});
  car->GetItem(bundle);
  RunSeconds(w, 0.6f);
  ASSERT_TRUE(bundle->collectable());
  ASSERT_NE(bundle->body(), nullptr);
  EXPECT_TRUE(bundle->body()->isKinematic);
  // Measured in the cargo's space, so the value should stay the same while the car moves.
  const sy::Vec3 seated = bundle->node().localPosition();
  // The car drives on with the player beside it, touching the bundle.
  for (int i = 0; i < 30; ++i) {
    // Thirty steps of 0.5 carry the car 15 units along z. The player is put back on the bundle
    // before every tick, so there is contact throughout.
    car->node().Translate({0, 0, 0.5f});
    p.root->SetPosition(bundle->node().position());
    w.Tick(kStep);
  }
  ExpectNear(bundle->node().localPosition(), seated);
  EXPECT_FALSE(bundle->collected());
  EXPECT_EQ(MCoin::Coin(), 0);

  // The player leaves and a tick passes before unloading, so the later payment comes from a new
  // touch at the station and not from the one in the car.
  p.root->SetPosition(kAway);
  w.Tick(kStep);
  car->Unload(false);
  RunSeconds(w, 1.05f);
  // Collecting destroys the node, and a Ref then tests false where a raw pointer would dangle.
  const sy::Ref<sy::Node> held(&bundle->node());
  p.root->SetPosition(held->position());
  RunSeconds(w, 0.5f);
  // Exactly 10 shows one payment, although the player stays on the bundle for half a second.
  EXPECT_EQ(MCoin::Coin(), 10);
  // Paid and gone: it no longer weighs on the station's pile.
  EXPECT_FALSE(held);
  EXPECT_EQ(station->ItemNum(), 0);
}

}  // namespace
}  // namespace game
