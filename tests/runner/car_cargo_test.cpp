// Finish cars: cargo slots filled in order and layer upon layer, the whole
// cargo handed to the station oldest first, and broken cars that skip.
#include <gtest/gtest.h>

#include <vector>

#include "engine/sinks.h"
#include "runner/ai_car_control.h"
#include "runner/item_car_control.h"
#include "staff/ai_base.h"
#include "tests/runner/haul_fixture.h"

namespace game {
namespace {

using namespace haul_testing;

// Body (with Figure under it) and Hidden are created before AIBase is added, so the component
// joins a finished node tree.
AIBase* MakeStaff(sy::World& w, sy::Vec3 at) {
  sy::Node* n = w.CreateNode("Staff");
  n->SetPosition(at);
  w.CreateNode("Figure", w.CreateNode("Body", n));
  w.CreateNode("Hidden", n);
  return n->AddComponent<AIBase>();
}

// One load: `n` elements go into a car with `slots` slots, and `slot` and `up` say where the last
// of them must lie.
struct SlotCase {
  bool staff;
  int slots;
  int n;  // the element looked at, from 1
  // Counted from 0, unlike `n`; not read when `slots` is 0.
  int slot;
  // Expected height above the slot: 1.5 per full layer below for items, 3 for staff.
  float up;
};

class CarSlots : public ::testing::TestWithParam<SlotCase> {};

// All `n` elements have to be loaded, because the place of the last one depends on how many went
// in before it. Only that last one has its position checked; the others are checked for order.
TEST_P(CarSlots, TheNthElementLandsOnItsSlotAndLayer) {
  const SlotCase c = GetParam();
  sy::World w;
  CarNodes nodes;
  std::vector<sy::Node*> loaded;
  if (c.staff) {
    auto* car = MakeCar<AICarControl>(w, {5, 0, 50}, c.slots, nullptr, &nodes);
    for (int i = 0; i < c.n; ++i) {
      // The elements start 10 apart along z, so they cannot already be at the expected spot by
      // sharing one start position.
      AIBase* ai = MakeStaff(w, {0, 0, 10.f * i});
      car->GetItem(ai);
      loaded.push_back(&ai->node());
    }
  } else {
    auto* car = MakeCar<ItemCarControl>(w, {5, 0, 50}, c.slots, nullptr, &nodes);
    for (int i = 0; i < c.n; ++i) {
      ItemControl* item = MakeItem(w, ItemType::ori, nullptr, {0, 0, 10.f * i});
      car->GetItem(item);
      loaded.push_back(&item->node());
    }
  }
  // No frame has run yet, so this also holds GetItem to parenting the element to the cargo node at
  // once, not when its ride ends. The assert keeps GetChild(i) below within range.
  ASSERT_EQ(nodes.cargo->childCount(), c.n);
  for (int i = 0; i < c.n; ++i) EXPECT_EQ(nodes.cargo->GetChild(i), loaded[i]);  // loading order

  // The 0.1 s on top of the load time gives the last element a few frames to come to rest.
  RunSeconds(w, CarCargo::kLoadTime + 0.1f);
  // With no slots the expected spot is the cargo node's own origin, and the slots node is never
  // asked for a child.
  const sy::Vec3 spot = c.slots > 0 ? nodes.slots->GetChild(c.slot)->localPosition() : sy::Vec3(0);
  ExpectNear(loaded.back()->localPosition(), spot + sy::Vec3(0, c.up, 0));
}

// The slot is (n - 1) % slots and the layer (n - 1) / slots. Item 7 on 3 slots gives slot 0 and
// layer 2, so 2 * 1.5 = 3.0 up; staff 5 on 2 slots gives slot 0 and layer 2, so 2 * 3 = 6 up.
INSTANTIATE_TEST_SUITE_P(Cars, CarSlots,
                         ::testing::Values(SlotCase{false, 3, 1, 0, 0}, SlotCase{false, 3, 3, 2, 0},
                                           SlotCase{false, 3, 4, 0, 1.5f},
                                           SlotCase{false, 3, 7, 0, 3.0f},
                                           SlotCase{true, 2, 2, 1, 0}, SlotCase{true, 2, 5, 0, 6},
                                           // Without slots the car is one slot at its own place.
                                           SlotCase{false, 0, 1, 0, 0},
                                           SlotCase{false, 0, 3, 0, 3.0f},
                                           SlotCase{true, 0, 2, 0, 3}));

// Four items on three slots make the cargo two layers deep, so the order on the pile is checked
// across a layer change as well.
TEST(CarUnload, ItemsGoToTheStationOldestFirstWithoutColliders) {
  sy::World w;
  ItemGetAndPut* station = MakeStation(w, {-30, 0, 0}, 3);
  CarNodes nodes;
  auto* car = MakeCar<ItemCarControl>(w, {5, 0, 50}, 3, station, &nodes);
  std::vector<ItemControl*> items;
  for (int i = 0; i < 4; ++i) {
    items.push_back(MakeItem(w, ItemType::ori));
    car->GetItem(items.back());
  }
  RunSeconds(w, 0.6f);

  car->Unload(false);
  // Checked before the next tick: Unload moves the whole cargo within the call, and only the
  // flight to the station takes time.
  EXPECT_EQ(car->Count(), 0);
  const sy::Node* pile = PileOf(&station->node());
  ASSERT_EQ(pile->childCount(), 4);
  w.Tick(kStep);  // colliders leave at the end of the frame
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pile->GetChild(i), &items[i]->node());
    EXPECT_EQ(items[i]->node().GetComponent<sy::Collider>(), nullptr);
  }
  RunSeconds(w, 1.1f);  // the 1 s hop onto the station
  // The fourth item starts the second layer: index 3 on 3 slots is slot 0 again, one layer up. The
  // station's layer is 2 high, where the car's is 1.5.
  ExpectNear(items[3]->node().position(),
             SlotOf(&station->node(), 0)->position() + sy::Vec3(0, 2, 0));
}

// The staff counterpart, with Unload(true) and a station made for staff. Three staff on two slots
// again reach into a second layer.
TEST(CarUnload, StaffGoToTheStaffStationInLoadingOrder) {
  sy::World w;
  ItemGetAndPut* station = MakeStation(w, {-30, 0, 0}, 4, true);
  auto* car = MakeCar<AICarControl>(w, {5, 0, 50}, 2, station);
  std::vector<AIBase*> staff;
  for (int i = 0; i < 3; ++i) {
    staff.push_back(MakeStaff(w, {0, 0, 3.f * i}));
    car->GetItem(staff.back());
  }
  RunSeconds(w, 0.6f);
  car->Unload(true);
  const sy::Node* pile = PileOf(&station->node());
  ASSERT_EQ(pile->childCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pile->GetChild(i), &staff[i]->node());
  RunSeconds(w, 1.1f);
  EXPECT_TRUE(staff[0]->isUsed());  // landed and walk-ready
}

// Unloading an empty car is a normal case, so the log has to stay empty too.
TEST(CarUnload, AnEmptyCarUnloadsNothing) {
  sy::World w;
  ItemGetAndPut* station = MakeStation(w, {-30, 0, 0}, 3);
  auto* car = MakeCar<ItemCarControl>(w, {5, 0, 50}, 3, station);
  car->Unload(false);
  EXPECT_EQ(PileOf(&station->node())->childCount(), 0);
  EXPECT_EQ(w.log().Count(), 0u);
}

TEST(CarBroken, WithoutInsTransNothingIsLoadedAndOneLineSaysWhy) {
  sy::World w;
  auto* car = MakeCar<ItemCarControl>(w, {5, 0, 50}, 3, nullptr);
  // Cleared after MakeCar, so the car is complete except for this one reference.
  car->insTrans = nullptr;
  std::vector<ItemControl*> items;
  for (int i = 0; i < 3; ++i) {
    items.push_back(MakeItem(w, ItemType::ori, nullptr, {0, 0, 2.f * i}));
    car->GetItem(items.back());
  }
  // A refused item must be left as it was, without a parent, and three refusals share a single log
  // line.
  for (ItemControl* item : items) EXPECT_EQ(item->node().parent(), nullptr);
  ASSERT_EQ(w.log().Count(), 1u);
  EXPECT_NE(w.log().Lines()[0].find("insTrans"), std::string::npos);
  car->Unload(false);  // nothing to unload, nothing to say
  EXPECT_EQ(w.log().Count(), 1u);
}

TEST(CarBroken, WithoutAStationTheCargoStaysInTheCarAndOneLineSaysWhy) {
  sy::World w;
  CarNodes nodes;
  auto* car = MakeCar<ItemCarControl>(w, {5, 0, 50}, 3, nullptr, &nodes);
  for (int i = 0; i < 2; ++i) car->GetItem(MakeItem(w, ItemType::ori));
  car->Unload(false);
  // The second call shows both that the cargo is still held and that the message is not repeated.
  car->Unload(false);
  EXPECT_EQ(car->Count(), 2);
  ASSERT_EQ(w.log().Count(), 1u);
  EXPECT_NE(w.log().Lines()[0].find("unload"), std::string::npos);
}

}  // namespace
}  // namespace game
