// Carriers: the spawner following upgrade 7, drop-off points registering for
// the dispatcher, the choice of the emptiest point, a whole trip (loading and
// unloading one item per physics tick, the stack sliding down), speed and
// capacity upgrades, and trips that find nothing.
#include <gtest/gtest.h>

#include <string>

#include "staff/ai_carrier.h"
#include "staff/ai_carrier_get.h"
#include "staff/ai_carrier_ins.h"
#include "tests/game/staff_fixture.h"

namespace game {
namespace {

using namespace staff_testing;

// A carrier's layout: the body with its animator, the element hidden at
// creation, the hands.
sy::Node* CarrierNode(sy::World& w, sy::Node* parent, sy::Vec3 at) {
  sy::Node* n = w.CreateNode("Carrier", parent);
  n->SetPosition(at);
  sy::Node* body = w.CreateNode("Body", n);
  w.CreateNode("Figure", body)->AddComponent<sy::Animator>()->bools = {"Walk", "Hand"};
  w.CreateNode("Hidden", n);
  // The hands must be child 2 and start empty: the tests read the load there, and the scene check
  // rejects a carrier that begins with something in them.
  w.CreateNode("Hands", n);
  // The collider is here to be removed: a carrier activated by the spawner must have none left.
  n->AddComponent<sy::BoxCollider>();
  n->AddComponent<AICarrier>();
  n->SetActive(false);
  return n;
}

// Child 0 is the pile whose children PileOf counts. The active flag is applied before EndLoad, so
// a locked point goes through loading inactive and registers only after it is switched on.
sy::Node* DropOff(sy::World& w, const char* name, sy::Vec3 at, ItemType type = ItemType::ori,
                  bool active = true) {
  w.BeginLoad();
  sy::Node* n = w.CreateNode(name);
  n->SetPosition(at);
  w.CreateNode("Pile", n);
  w.CreateNode("Slot", w.CreateNode("Slots", n));
  n->AddComponent<sy::BoxCollider>()->isTrigger = true;
  n->AddComponent<OnlyPut>()->needType = type;
  n->SetActive(active);
  w.EndLoad();
  return n;
}

class StaffCarrierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeFloor(w);
    w.BeginLoad();
    sy::Node* station = w.CreateNode("ItemStation");
    station->SetPosition({-10, 0, 0});
    pile = w.CreateNode("Pile", station);
    dispatcher = station->AddComponent<AICarrierGet>();
    spawnerNode = w.CreateNode("Carriers");
    for (int i = 0; i < 3; ++i) CarrierNode(w, spawnerNode, {-8, 0, 4.f + 2 * i});
    w.EndLoad();
  }
  // Starts the spawner (its first frame tick) with `level` carriers bought.
  AICarrierIns* Spawn(int level) {
    // The level is stored before the spawner exists, so its first frame tick already finds it
    // without a purchase being raised.
    SetLevel(w, AICarrierIns::kCountButton, level);
    auto* spawner = spawnerNode->AddComponent<AICarrierIns>();
    w.Tick(kStep);
    return spawner;
  }
  AICarrier* Carrier(int i) { return spawnerNode->GetChild(i)->GetComponent<AICarrier>(); }
  // Later items are later children of the pile, and the last one is its top, which a carrier takes
  // first.
  void Stock(int n) {
    for (int i = 0; i < n; ++i) MakeItem(w, ItemType::ori, pile, pile->position());
  }
  // Works for the item station as well as for drop-off points, since both keep their items under
  // child 0.
  int PileOf(const sy::Node* point) { return point->GetChild(0)->childCount(); }

  sy::World w;
  sy::Node* pile = nullptr;
  AICarrierGet* dispatcher = nullptr;
  sy::Node* spawnerNode = nullptr;
};

TEST_F(StaffCarrierTest, CapacityIsTwoPlusTheLevelOfButtonFive) {
  EXPECT_EQ(AICarrier::MaxNum(), 2);
  for (const auto& [level, capacity] : {std::pair{0, 2}, {3, 5}, {20, 22}}) {
    SetLevel(w, AICarrier::kCapacityButton, level);
    EXPECT_EQ(AICarrier::MaxNum(), capacity) << level;
  }
}

TEST_F(StaffCarrierTest, TheSpawnerActivatesOneCarrierPerBoughtLevel) {
  AICarrierIns* spawner = Spawn(0);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(spawnerNode->GetChild(i)->activeSelf());
  EXPECT_EQ(dispatcher->carrierCount(), 0);
  // Level 4 exceeds the three carriers on purpose: the active count stays at 3 while appliedLevel
  // still records 4.
  for (int level = 1; level <= 4; ++level) {
    SCOPED_TRACE(level);
    SetLevel(w, AICarrierIns::kCountButton, level);
    // The checks follow without a tick in between, so the spawner has to respond inside Raise
    // itself.
    UpgradeLevels::levelup().Raise();       // an upgrade purchase
    const int active = std::min(level, 3);  // no more than the spawner holds
    for (int i = 0; i < 3; ++i) EXPECT_EQ(spawnerNode->GetChild(i)->activeSelf(), i < active);
    EXPECT_EQ(dispatcher->carrierCount(), active);
    EXPECT_EQ(spawner->appliedLevel(), level);
  }
  // Walk-ready, without colliders, child 1 hidden.
  AICarrier* c = Carrier(0);
  EXPECT_TRUE(c->isUsed());
  EXPECT_FLOAT_EQ(c->checkRange, AICarrier::kCheckRange);
  EXPECT_EQ(c->node().GetComponent<sy::Collider>(), nullptr);
  EXPECT_FALSE(c->node().GetChild(1)->activeSelf());
}

TEST_F(StaffCarrierTest, ADestroyedSpawnerNoLongerHearsPurchases) {
  AICarrierIns* spawner = Spawn(0);
  // The tick after Destroy lets the removal finish before the purchase is raised. The spawner must
  // have left the listener list by then, or Raise would call into a destroyed component.
  w.Destroy(spawner);
  w.Tick(kStep);
  SetLevel(w, AICarrierIns::kCountButton, 2);
  UpgradeLevels::levelup().Raise();
  EXPECT_FALSE(spawnerNode->GetChild(0)->activeSelf());
  EXPECT_TRUE(UpgradeLevels::levelup().empty());
}

TEST_F(StaffCarrierTest, LevelsBoughtEarlierAreActiveFromTheFirstFrameTick) {
  Spawn(2);
  EXPECT_TRUE(spawnerNode->GetChild(0)->activeSelf());
  EXPECT_TRUE(spawnerNode->GetChild(1)->activeSelf());
  EXPECT_FALSE(spawnerNode->GetChild(2)->activeSelf());
}

TEST_F(StaffCarrierTest, RawDropOffPointsRegisterOnTheirFirstFrameTickOnce) {
  DropOff(w, "DeskInput", {5, 0, 0});
  DropOff(w, "FinishedInput", {5, 0, 5}, ItemType::fin1);
  sy::Node* locked = DropOff(w, "LockedDeskInput", {5, 0, 10}, ItemType::ori, false);
  EXPECT_EQ(dispatcher->putCount(), 0);
  w.Tick(kStep);
  EXPECT_EQ(dispatcher->putCount(), 1);  // finished goods are not the carriers' cargo
  locked->SetActive(true);               // a desk unlocked later
  w.Tick(kStep);
  EXPECT_EQ(dispatcher->putCount(), 2);
  dispatcher->AddPut(locked->GetComponent<OnlyPut>());
  EXPECT_EQ(dispatcher->putCount(), 2);
}

TEST_F(StaffCarrierTest, TheLoadGoesToTheEmptiestPointTheEarliestOnATie) {
  EXPECT_EQ(dispatcher->PutItem(), nullptr);
  sy::Node* a = DropOff(w, "A", {5, 0, 0});
  sy::Node* b = DropOff(w, "B", {5, 0, 5});
  w.Tick(kStep);
  // Both piles are empty, so the earlier registration wins. One item in A then makes it 1 against
  // 0 and B is chosen; once B is destroyed, A is chosen again despite its item.
  EXPECT_EQ(dispatcher->PutItem(), a->GetComponent<OnlyPut>());
  MakeItem(w, ItemType::ori, a->GetChild(0));
  EXPECT_EQ(dispatcher->PutItem(), b->GetComponent<OnlyPut>());
  w.Destroy(b);
  w.Tick(kStep);
  EXPECT_EQ(dispatcher->PutItem(), a->GetComponent<OnlyPut>());
}

TEST_F(StaffCarrierTest, NoCarrierLeavesWhileNoDropOffPointIsKnown) {
  Spawn(1);
  Stock(3);
  RunSeconds(w, 1);
  EXPECT_EQ(Carrier(0)->state, 0);
}

TEST_F(StaffCarrierTest, ATripLoadsAndUnloadsOneItemPerPhysicsTickAndNothingIsLost) {
  sy::Node* a = DropOff(w, "A", {8, 0, 0});
  sy::Node* b = DropOff(w, "B", {8, 0, 8});
  // One item in A makes B the emptier point, 0 against 1, which fixes the target checked below.
  MakeItem(w, ItemType::ori, a->GetChild(0), a->position());
  Spawn(1);
  Stock(3);
  // The order is copied before anything moves: stock[2] is the top of the pile. Taken first, it
  // becomes the bottom of the hands and is also the first item unloaded.
  std::vector<sy::Node*> stock(pile->children().begin(), pile->children().end());
  AICarrier* carrier = Carrier(0);
  // Counts the station, the hands and both points, 3 + 1 = 4 at the start. The sum holds after
  // each step only if an item changes parent at once, with no time spent outside all four places.
  const auto total = [&] {
    return PileOf(pile->parent()) + carrier->HandItemNum() + PileOf(a) + PileOf(b);
  };
  ASSERT_EQ(total(), 4);
  ASSERT_TRUE(RunUntil(
      w, [&] { return carrier->state == 2; }, 10));
  // Loading: one item per physics tick, top first, up to the capacity of 2.
  std::vector<int> hands;
  // The third tick adds nothing because the hands already hold 2; by then the carrier has picked
  // its target and moved on to state 3.
  for (int i = 0; i < 3; ++i) {
    w.Tick(kStep);
    hands.push_back(carrier->HandItemNum());
    EXPECT_EQ(total(), 4);
  }
  EXPECT_EQ(hands, (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(carrier->state, 3);
  EXPECT_EQ(carrier->target(), b->GetComponent<OnlyPut>());  // B holds fewer
  sy::Node* handsNode = carrier->node().GetChild(2);
  EXPECT_EQ(handsNode->GetChild(0), stock[2]);
  EXPECT_EQ(handsNode->GetChild(1), stock[1]);
  EXPECT_TRUE(carrier->anm->GetBool("Hand"));
  EXPECT_FLOAT_EQ(carrier->stackHeight(), 2 * ItemHeight(ItemType::ori));
  ASSERT_TRUE(RunUntil(
      w, [&] { return carrier->state == 4; }, 10));
  w.Tick(kStep);
  EXPECT_EQ(PileOf(b), 1);
  EXPECT_EQ(b->GetChild(0)->GetChild(0), stock[2]);  // the bottom item first
  // The remaining item slides down to the bottom of the hands.
  EXPECT_FLOAT_EQ(carrier->stackHeight(), ItemHeight(ItemType::ori));
  EXPECT_EQ(total(), 4);
  w.Tick(kStep);
  EXPECT_EQ(carrier->HandItemNum(), 0);  // the next one on the next physics tick
  EXPECT_EQ(PileOf(b), 2);
  // Idle again, and sent for the last item.
  ASSERT_TRUE(RunUntil(
      w, [&] { return PileOf(pile->parent()) == 0; }, 10));
  // The pile is empty as soon as the last item is picked up, so the delivery is awaited
  // separately. With the total and the two piles both at 4, the hands must be empty.
  ASSERT_TRUE(RunUntil(
      w, [&] { return carrier->IsIdle(); }, 10));
  EXPECT_EQ(total(), 4);
  EXPECT_EQ(PileOf(a) + PileOf(b), 4);
}

TEST_F(StaffCarrierTest, SortingStacksTheHandsByTheHeightsBelow) {
  Spawn(1);
  AICarrier* carrier = Carrier(0);
  sy::Node* hands = carrier->node().GetChild(2);
  // Different heights make the order visible: the fin2 item below is 2.2 high, so the ori item
  // rests at 4.8 + 2.2 = 7. The stack height, 2.2 + 1.8 = 4, leaves out the 4.8 at which the hands
  // begin.
  ItemControl* low = MakeItem(w, ItemType::fin2, hands);
  ItemControl* high = MakeItem(w, ItemType::ori, hands);
  carrier->Sorting();
  RunSeconds(w, 0.52f);
  ExpectNear(low->node().localPosition(), {0, 4.8f, 2});
  ExpectNear(high->node().localPosition(), {0, 4.8f + 2.2f, 2});
  EXPECT_FLOAT_EQ(carrier->stackHeight(), 2.2f + 1.8f);
}

TEST_F(StaffCarrierTest, ACarrierThatFindsThePileEmptyGoesIdleEmptyHanded) {
  DropOff(w, "A", {8, 0, 0});
  Spawn(1);
  Stock(1);
  AICarrier* carrier = Carrier(0);
  // One tick is enough to send the carrier off (state 1). The item is then destroyed immediately,
  // so the carrier is still on its way when the pile becomes empty.
  w.Tick(kStep);
  ASSERT_EQ(carrier->state, 1);
  w.DestroyImmediate(pile->GetChild(0));  // someone else took it
  ASSERT_TRUE(RunUntil(
      w, [&] { return carrier->state >= 5; }, 10));
  EXPECT_EQ(carrier->HandItemNum(), 0);
}

TEST_F(StaffCarrierTest, ALoadForAVanishedPointGoesToAnotherOne) {
  sy::Node* a = DropOff(w, "A", {8, 0, 0});
  sy::Node* b = DropOff(w, "B", {8, 0, 8});
  MakeItem(w, ItemType::ori, a->GetChild(0), a->position());
  Spawn(1);
  Stock(2);
  AICarrier* carrier = Carrier(0);
  ASSERT_TRUE(RunUntil(
      w, [&] { return carrier->state == 3; }, 10));
  ASSERT_EQ(carrier->target(), b->GetComponent<OnlyPut>());
  // The carrier is walking with 2 items when its target goes. Both must end up in A, which already
  // holds 1, giving 3.
  w.Destroy(b);
  ASSERT_TRUE(RunUntil(
      w, [&] { return carrier->HandItemNum() == 0; }, 15));
  EXPECT_EQ(PileOf(a), 3);
}

TEST_F(StaffCarrierTest, ASpeedUpgradeTakesEffectAtTheDestination) {
  // The point is 30 away from the station, so the ten frames stepped later end well before
  // arrival. Speed is 5 plus 0.5 per level: 6 at level 2 and 7 at level 4.
  DropOff(w, "A", {20, 0, 0});
  Spawn(1);
  AICarrier* carrier = Carrier(0);
  RunSeconds(w, 0.1f);
  EXPECT_FLOAT_EQ(carrier->agent->speed, 5);
  SetLevel(w, AICarrier::kSpeedButton, 2);
  w.Tick(kStep);  // standing at its destination: the next physics tick
  EXPECT_FLOAT_EQ(carrier->agent->speed, 6);
  Stock(1);
  ASSERT_TRUE(RunUntil(
      w, [&] { return carrier->state == 3; }, 10));
  SetLevel(w, AICarrier::kSpeedButton, 4);
  for (int i = 0; i < 10; ++i) w.Tick(kStep);
  EXPECT_FLOAT_EQ(carrier->agent->speed, 6);  // walking: unchanged until it arrives
  ASSERT_TRUE(RunUntil(
      w, [&] { return carrier->state >= 4; }, 10));
  EXPECT_FLOAT_EQ(carrier->agent->speed, 7);
}

TEST_F(StaffCarrierTest, TheSceneCheckWantsInactiveCarriersWithEmptyHands) {
  // An empty string means the layout has no problem; both checks first pass on the intact nodes,
  // so the messages found afterwards come from the single change made in between.
  EXPECT_EQ(LayoutProblem<AICarrierIns>(*spawnerNode), "");
  spawnerNode->GetChild(1)->SetActive(true);
  EXPECT_NE(LayoutProblem<AICarrierIns>(*spawnerNode).find("child 1 (\"Carrier\") is active"),
            std::string::npos);
  sy::Node* c = spawnerNode->GetChild(2);
  EXPECT_EQ(LayoutProblem<AICarrier>(*c), "");
  w.CreateNode("Junk", c->GetChild(2));
  EXPECT_NE(LayoutProblem<AICarrier>(*c).find("must start empty"), std::string::npos);
}

}  // namespace
}  // namespace game
