// The sell-out after the last sale: its 5 s timeline, the road and water put
// back, the money unloaded in payment order, the runner deaf to swipes; the
// selling road's entrance; and one whole run from the hands to the coins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/m_coin.h"
#include "runner/sell_out.h"
#include "tests/runner/sell_fixture.h"

namespace game {
namespace {

using namespace sell_testing;

// Drives the selling road in a simulated world and checks what follows the last sale. SellOutTest
// holds the world and the road's objects. A test calls Build first, then usually Enter with the
// goods to carry. Buyers at kFar are then served by calling Sell directly, while the whole-run
// test sets the needs beforehand and lets the runner reach the buyers. Time moves only through
// ticks, so state read before a step is the baseline for the checks after it.
constexpr float kFar = 3000;  // segment-local z of buyers the runner never reaches

class SellOutTest : public ::testing::Test {
 protected:
  void Build(const std::vector<float>& buyersZ) {
    s = BuildSellWorld(w, buyersZ);
    w.CreateNode("Figure", s.player().model);  // hidden while riding
  }
  // The hand is filled before the road is entered, because the entrance is closed to a hand with
  // no finished good.
  void Enter(std::initializer_list<ItemType> types) {
    FillHand(w, s.hand(), types);
    EnterSellingRoad(w, s);
  }
  // Sets the need first, then calls the buyer's trigger handler with the runner's collider. No
  // physics contact is needed, so a sale happens at the exact moment the test picks.
  void Sell(const Buyer& b, ItemType t, int price) {
    b.buy->SetNeed(t, price);
    b.buy->OnTriggerEnter(s.runnerCollider());
  }
  // Returns a copy of the child list, so a snapshot keeps its order while the cargo goes on
  // changing.
  std::vector<sy::Node*> CargoNow() const {
    const auto& c = s.car.control->Cargo()->children();
    return {c.begin(), c.end()};
  }

  // Declared before s, so it is destroyed after s, which is built from its nodes.
  sy::World w;
  SellWorld s;
};

TEST_F(SellOutTest, TheSellOutRunsItsTimelineAndEndsInTheIdleModeAfterFiveSeconds) {
  Build({kFar});
  Enter({ItemType::fin1});
  sy::Node* model = s.player().model;
  // Scale, seat and rig position are read before the sale, since the timeline changes the model
  // and moves the rig.
  const sy::Vec3 normal = s.runner().oriScale;
  const sy::Vec3 seat = s.car.seat->position();
  const float rigZ = s.player().rig->localPosition().z;
  // The only good in hand is sold here, so this sale is also the last one and starts the sell-out.
  Sell(s.buyers[0], ItemType::fin1, 30);
  ASSERT_TRUE(s.runner().back);

  struct Check {
    float at;  // seconds after the sale
    std::function<void()> expect;
  };
  // Must stay in ascending order of time: the loop below runs only the difference from one check
  // to the next.
  const Check checks[] = {
      {0.45f, [&] { EXPECT_EQ(s.mode(), GameMode::runner); }},
      {1.0f,
       [&] {
         ExpectNear(model->position(), seat);
         ExpectNear(model->localScale(), normal * 0.75f);
       }},
      {1.5f,
       [&] {
         EXPECT_FALSE(model->GetChild(0)->activeSelf());
         ExpectNear(s.car.body->localEulerAngles(), {0, 0, 0});
       }},
      {3.5f,
       [&] {
         EXPECT_NEAR(s.player().root->position().z, 130, 1e-3f);
         EXPECT_NEAR(s.car.body->localPosition().z, 0, 1e-3f);  // not kept level any more
       }},
      {4.0f, [&] { EXPECT_NEAR(std::abs(s.car.body->localEulerAngles().y), 180, 1e-2f); }},
      {4.5f,
       [&] {
         EXPECT_TRUE(model->GetChild(0)->activeSelf());
         ExpectNear(model->localPosition(), {0, 0, 0});
         ExpectNear(model->localScale(), normal);
       }},
      {4.95f, [&] { EXPECT_EQ(s.mode(), GameMode::runner); }},
      {5.0f,
       [&] {
         EXPECT_NEAR(s.player().rig->localPosition().z, rigZ - 20, 1e-3f);
         EXPECT_EQ(s.mode(), GameMode::idrk);
         EXPECT_FALSE(s.runner().back);
         EXPECT_FALSE(s.runner().runnerMove);
       }},
  };
  float now = 0;
  for (const Check& c : checks) {
    // Each check falls 0.1 ms after its nominal time, and the margin does not add up: the first
    // run asks for 0.4501 s, the second for 1.0 - 0.4501 + 0.0001 = 0.55 s, which ends at 1.0001
    // s.
    RunSeconds(w, c.at - now + 1e-4f);
    now = c.at + 1e-4f;
    SCOPED_TRACE(c.at);
    c.expect();
  }
}

TEST_F(SellOutTest, SwipesDoNothingDuringTheSellOut) {
  Build({kFar});
  Enter({ItemType::fin2});
  Sell(s.buyers[0], ItemType::fin2, 30);
  const float x = s.player().root->position().x;
  PointerDown(w, 300);
  w.Tick(kStep);
  // Drags from 300 to 870 (300 + 30 * 19), one move a tick, so a runner that still listened would
  // have shifted sideways.
  for (int i = 0; i < 20; ++i) {
    PointerMove(w, 300 + 30.f * i);
    w.Tick(kStep);
  }
  EXPECT_FLOAT_EQ(s.player().root->position().x, x);
  EXPECT_FALSE(s.runner().down);
}

TEST_F(SellOutTest, TheRoadAndWaterGoBackAndTheMoneyLandsInPaymentOrder) {
  Build({kFar, kFar + 20});
  Enter({ItemType::fin1, ItemType::fin2});
  ASSERT_EQ(RoadControl::addRoad->size(), 1u);  // the runner started in the segment
  // A Ref rather than a raw pointer, as the copied road may be destroyed by the time it is
  // checked; destroyed and inactive both count as put back.
  sy::Ref<sy::Node> copy = (*RoadControl::addRoad)[0];
  // One good is still in hand after this sale, so the sell-out waits for the second.
  Sell(s.buyers[0], ItemType::fin1, 30);
  RunSeconds(w, 0.1f);
  const std::vector<sy::Node*> first = CargoNow();
  Sell(s.buyers[1], ItemType::fin2, 20);
  RunSeconds(w, 0.1f);
  const std::vector<sy::Node*> paid = CargoNow();
  // A bundle stands for 10 coins: the price of 30 gives 3, and the further 20 brings the cargo to
  // 5. The sizes are asserted first because std::equal reads as many elements from its second
  // range as the first one holds.
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(paid.size(), 5u);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), paid.begin()));

  ASSERT_TRUE(RunUntil(
      w, [&] { return s.mode() == GameMode::idrk; }, SellOut::kToIdle));
  ExpectNear(s.water->node().localScale(), {60, 1, 500});
  EXPECT_TRUE(RoadControl::addRoad->empty());
  EXPECT_FALSE(copy && copy->activeSelf());
  EXPECT_EQ(s.car.control->Count(), 0);
  const auto& pile = PileOf(&s.station->node())->children();
  ASSERT_EQ(pile.size(), paid.size());
  // Compares node addresses, so the pile must hold the very bundles that rode in the cargo, in the
  // same order.
  EXPECT_TRUE(std::equal(paid.begin(), paid.end(), pile.begin()));
  // The served buyers are back on the segment for the next run.
  int buyers = 0;
  for (const sy::Node* c : s.segment->children())
    if (c->GetComponent<AIBuyItem>() && c->activeSelf()) ++buyers;
  EXPECT_EQ(buyers, 2);
}

// The name becomes part of the test's name, so it may hold only letters and digits.
struct GateCase {
  const char* name;
  std::vector<ItemType> hand;
  bool stationFull;
  bool passable;
};

class SellGateTest : public SellOutTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(SellGateTest, TheSellingEntranceNeedsAFinishedGoodAndRoomOnTheMoneyStation) {
  const GateCase& c = GetParam();
  Build({kFar});
  for (ItemType t : c.hand) s.hand().GetItem(&MakeItem(w, t)->node());
  if (c.stationFull) {
    sy::Node* pile = PileOf(&s.station->node());
    // Bare nodes are enough to fill the station, as its room is judged by the number of children
    // in the pile.
    for (int i = 0; i < ItemGetAndPut::kMoneyCapacity; ++i) w.CreateNode("Paid", pile);
  }
  w.Tick(kStep);
  const auto* entrance = s.r.entrances[kSelling]->node().GetComponent<sy::Collider>();
  // A trigger collider lets the player through; a solid one blocks the way.
  EXPECT_EQ(entrance->isTrigger, c.passable);
}

INSTANTIATE_TEST_SUITE_P(
    Hands, SellGateTest,
    ::testing::Values(GateCase{"EmptyHand", {}, false, false},
                      GateCase{"RawOnly", {ItemType::ori, ItemType::ori}, false, false},
                      GateCase{"OneFinishedAmongRaw", {ItemType::ori, ItemType::fin3}, false, true},
                      GateCase{"FinishedButStationFull", {ItemType::fin1}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SellOutTest, AWholeRunSellsEveryGoodAndTheStationPaysTheSumOfThePrices) {
  Build({40, 80, 120});
  // The buyers want the goods in another order than the hand received them, so a sale has to pick
  // by type and not by position.
  const ItemType kinds[] = {ItemType::fin2, ItemType::fin3, ItemType::fin1};
  const int prices[] = {30, 250, 110};
  for (int i = 0; i < 3; ++i) s.buyers[i].buy->SetNeed(kinds[i], prices[i]);
  // Refs turn empty when their buyer is destroyed, which is what the check after the run relies
  // on.
  std::vector<sy::Ref<AIBuyItem>> served;
  for (const Buyer& b : s.buyers) served.emplace_back(b.buy);
  Enter({ItemType::fin1, ItemType::fin2, ItemType::fin3});
  ASSERT_TRUE(RunUntil(
      w, [&] { return s.mode() == GameMode::idrk; }, 12));
  for (const auto& b : served) EXPECT_FALSE(b);  // served, cheered and gone
  EXPECT_EQ(s.hand().HandItemNum(), 0);
  RunSeconds(w, 1.1f);  // the bundles land on the station

  // Copied out as Refs because collecting a bundle changes the pile's child list during the loop.
  std::vector<sy::Ref<sy::Node>> bundles;
  for (sy::Node* b : PileOf(&s.station->node())->children()) bundles.emplace_back(b);
  // 30, 250 and 110 coins make 3 + 25 + 11 bundles.
  ASSERT_EQ(bundles.size(), 39u);
  for (const auto& b : bundles) {
    // Standing at one bundle can also collect its neighbours, so later entries may already be
    // gone.
    if (!b) continue;
    s.player().root->SetPosition(b->position());
    RunSeconds(w, 0.1f);
  }
  RunSeconds(w, 0.5f);
  EXPECT_EQ(MCoin::Coin(), 30 + 250 + 110);
  EXPECT_EQ(s.station->ItemNum(), 0);
}

}  // namespace
}  // namespace game
