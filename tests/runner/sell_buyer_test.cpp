// Roadside buyers: their first wish and price, renewing the wish from the
// hand, the sale (one per buyer, the lowest matching item, bundles into the
// car, the copy left behind), stepping aside, and the sign that scales with
// the distance and shows whether the hand can serve.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/m_coin.h"
#include "engine/sinks.h"
#include "tests/runner/sell_fixture.h"

namespace game {
namespace {

using namespace sell_testing;

// Drives roadside buyers in a small selling-road world and reads back the hand, the car's cargo,
// the sign and the runner. Most sale and stepping tests follow one path: fill the hand and enter
// the road, fix the wish with SetNeed, then call the buyer's contact handler through Touch. A
// first wish is there after a tick, so a buyer made inside a test is ticked before SetNeed
// replaces its random wish. Effects of the contact itself are checked at once; hops, payments and
// steps need simulated time first. The sign tests need no contact: they move nodes or change the
// hand, then tick.
constexpr float kFar = 3000;  // buyers' segment-local z, far beyond the runner

class SellBuyerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s = BuildSellWorld(w, {kFar});
    buyer = s.buyers[0];
  }
  // On the selling road with `types` in the hand, standing still.
  void Enter(std::initializer_list<ItemType> types) {
    FillHand(w, s.hand(), types);
    EnterSellingRoad(w, s);
    // Entering leaves the runner running; stopping him here keeps him from reaching the buyers by
    // himself, so contacts happen when a test makes them.
    s.runner().moveForward = 0;
  }
  // Calls the handler directly, without a physics step, so a test can check what happened before
  // time moves on.
  void Touch(const Buyer& b) { b.buy->OnTriggerEnter(s.runnerCollider()); }
  int Bundles() const { return s.car.control->Count(); }

  sy::World w;
  SellWorld s;
  Buyer buyer;
};

TEST_F(SellBuyerTest, AFirstWishIsAFinishedKindAtATenthOfAPriceUpTo300) {
  std::set<int> kinds;
  for (int i = 0; i < 60; ++i) {
    Buyer b = MakeBuyer(w, s.segment, {0, 0, kFar + 10.f * i}, 3);
    w.Tick(kStep);
    const int price = b.buy->price();
    const ItemType t = b.buy->wanted();
    ASSERT_NE(t, ItemType::ori);
    kinds.insert(static_cast<int>(t));
    EXPECT_TRUE(price % 10 == 0 && price >= 10 && price <= 300) << price;
    EXPECT_EQ(b.price->text, std::to_string(price));
    // Finished kinds count from 1, so fin1 takes the picture at index 0.
    EXPECT_EQ(b.picture->sprite, kPictures[static_cast<size_t>(t) - 1]);
    int shown = 0;
    for (const sy::Node* m : b.bodies->children()) shown += m->activeSelf() ? 1 : 0;
    EXPECT_EQ(shown, 1);
  }
  // If the three kinds are equally likely, 60 buyers miss one of them with a chance of about 1 in
  // 10 billion.
  EXPECT_EQ(kinds.size(), 3u);
}

TEST_F(SellBuyerTest, RenewingTakesTheTopKindHalfTheTimeAndNeverARawOne) {
  buyer.buy->SetNeed(ItemType::fin1, 70);
  // An empty hand and a hand with just a raw item offer nothing to wish for. Renewal is random, so
  // one call could keep the wish by luck; 20 calls in a row could hardly do so.
  for (std::initializer_list<ItemType> hand :
       {std::initializer_list<ItemType>{}, std::initializer_list<ItemType>{ItemType::ori}}) {
    FillHand(w, s.hand(), hand);
    for (int i = 0; i < 20; ++i) buyer.buy->ChangeNeed();
    EXPECT_EQ(buyer.buy->wanted(), ItemType::fin1);
    EXPECT_EQ(buyer.buy->price(), 70);
  }
  // The raw item is still in the hand, so fin3 lies on top of it.
  FillHand(w, s.hand(), {ItemType::fin3});
  int renewed = 0;
  for (int i = 0; i < 40; ++i) {
    // The wish is reset each round; a fin3 left from an earlier round would be counted as renewed
    // again.
    buyer.buy->SetNeed(ItemType::fin1, 70);
    buyer.buy->ChangeNeed();
    if (buyer.buy->wanted() == ItemType::fin1) {
      EXPECT_EQ(buyer.buy->price(), 70);
      continue;
    }
    ++renewed;
    const int price = buyer.buy->price();
    EXPECT_EQ(buyer.buy->wanted(), ItemType::fin3);
    EXPECT_TRUE(price % 10 == 0 && price >= 10 && price <= 490) << price;
    EXPECT_EQ(buyer.price->text, std::to_string(price));
    EXPECT_EQ(buyer.picture->sprite, kPictures[2]);
  }
  // At even odds 40 rounds give 20 renewals on average with a spread of about 3.2, so the limits
  // lie more than four spreads away and chance failures stay rare.
  EXPECT_GT(renewed, 5);
  EXPECT_LT(renewed, 35);
}

TEST_F(SellBuyerTest, ASaleTakesTheLowestMatchingItemAndLeavesACopyBehind) {
  // Both the bottom and the top item match, so taking the top one would show up below.
  Enter({ItemType::fin1, ItemType::fin2, ItemType::fin1});
  sy::Node* bottom = s.hand().node().GetChild(0);
  buyer.buy->SetNeed(ItemType::fin1, 250);
  const sy::Vec3 at = buyer.node().position();
  const int before = s.segment->childCount();
  Touch(buyer);

  EXPECT_EQ(bottom->parent(), &buyer.node());
  EXPECT_EQ(s.hand().HandItemNum(), 2);
  EXPECT_EQ(buyer.node().parent(), nullptr);
  EXPECT_FALSE(buyer.sign->node().activeSelf());
  // Which of the two bodies is shown is random, so either may be the one that cheers.
  EXPECT_TRUE(buyer.bodies->GetChild(0)->GetComponent<sy::Animator>()->GetBool("Happy") ||
              buyer.bodies->GetChild(1)->GetComponent<sy::Animator>()->GetBool("Happy"));
  // The sold buyer leaves the segment and its copy joins it, so the count stays the same and the
  // copy is the last child.
  ASSERT_EQ(s.segment->childCount(), before);  // the copy took the buyer's place
  sy::Node* copy = s.segment->GetChild(before - 1);
  EXPECT_NE(copy, &buyer.node());
  EXPECT_FALSE(copy->activeSelf());
  ExpectNear(copy->position(), at);
  EXPECT_NE(copy->GetComponent<AIBuyItem>(), nullptr);

  // The buyer is destroyed during this test; the Ref can still be asked afterwards whether its
  // node exists, which a raw pointer can't.
  const sy::Ref<sy::Node> held(&buyer.node());
  RunSeconds(w, AIBuyItem::kItemHop + 0.05f);
  ExpectNear(bottom->position(), at + sy::Vec3(0, 6.5f, -0.5f));
  EXPECT_TRUE(buyer.node().GetComponents<sy::Collider>().empty());
  EXPECT_EQ(Bundles(), 25);
  // Together with the wait above this makes kLifeAfterSale plus 0.05 seconds, just past the
  // buyer's end.
  RunSeconds(w, AIBuyItem::kLifeAfterSale - AIBuyItem::kItemHop);
  EXPECT_FALSE(held);
}

struct PayCase {
  int price;
  int bundles;
  float arriveAfter;  // seconds after the sale when the bundles appear
};

class SellBuyerPayTest : public SellBuyerTest, public ::testing::WithParamInterface<PayCase> {};

// Late payments are checked on both sides of their moment: nothing after 0.9 s, everything after
// 1.05 s. Prompt ones get just two steps.
TEST_P(SellBuyerPayTest, APricePaysOneBundlePerTenCoins) {
  const PayCase& c = GetParam();
  // Two items, so that this sale doesn't empty the hand and start the sell-out.
  Enter({ItemType::fin2, ItemType::fin2});
  buyer.buy->SetNeed(ItemType::fin2, c.price);
  Touch(buyer);
  if (c.arriveAfter > 0.5f) {
    RunSeconds(w, c.arriveAfter - 0.1f);
    EXPECT_EQ(Bundles(), 0);
  }
  RunSeconds(w, c.arriveAfter > 0.5f ? 0.15f : 2 * kStep);
  EXPECT_EQ(Bundles(), c.bundles);
  for (const sy::Node* m : s.car.control->Cargo()->children())
    EXPECT_NE(m->GetComponent<MoneyControl>(), nullptr);
}

// Price 10 pays its single bundle a second late, while 20 and more pay promptly. Price 5 is less
// than one bundle's worth and pays none.
INSTANTIATE_TEST_SUITE_P(Prices, SellBuyerPayTest,
                         ::testing::Values(PayCase{10, 1, 1}, PayCase{20, 2, 0},
                                           PayCase{250, 25, 0}, PayCase{490, 49, 0},
                                           PayCase{5, 0, 1}));

struct SellOutCase {
  const char* name;
  std::vector<ItemType> hand;
  bool sellsOut;
};

class SellBuyerLastTest : public SellBuyerTest,
                          public ::testing::WithParamInterface<SellOutCase> {};

TEST_P(SellBuyerLastTest, OnlyTheLastItemStartsTheSellOutInTheSameContact) {
  const SellOutCase& c = GetParam();
  // FillHand takes an initializer list and the case holds a vector, so the items go in here and
  // Enter adds none.
  for (ItemType t : c.hand) s.hand().GetItem(&MakeItem(w, t)->node());
  Enter({});
  buyer.buy->SetNeed(ItemType::fin1, 30);
  Touch(buyer);
  ASSERT_TRUE(buyer.buy->sold());
  // No tick lies between the contact and these checks: the sell-out must begin inside the handler.
  EXPECT_EQ(s.runner().back, c.sellsOut);
  EXPECT_EQ(s.runner().runnerMove, !c.sellsOut);
}

INSTANTIATE_TEST_SUITE_P(
    Hands, SellBuyerLastTest,
    ::testing::Values(SellOutCase{"OneItem", {ItemType::fin1}, true},
                      SellOutCase{"TwoOfTheKind", {ItemType::fin1, ItemType::fin1}, false},
                      SellOutCase{"AnotherKindAbove", {ItemType::fin1, ItemType::fin3}, false},
                      SellOutCase{"AnotherKindBelow", {ItemType::fin2, ItemType::fin1}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SellBuyerTest, OneBuyerSellsOnceForTwoContactsInOneStep) {
  Enter({ItemType::fin1, ItemType::fin1, ItemType::fin1});
  buyer.buy->SetNeed(ItemType::fin1, 40);
  Touch(buyer);
  Touch(buyer);
  EXPECT_EQ(s.hand().HandItemNum(), 2);
  // With physics: a root with two colliders runs into a fresh buyer.
  s.player().root->AddComponent<sy::BoxCollider>()->center = {0, 1, 0.5f};
  Buyer next = MakeBuyer(w, s.segment, {0, 0, kFar + 50});
  w.Tick(kStep);
  next.buy->SetNeed(ItemType::fin1, 40);
  next.node().SetPosition(s.player().root->position());
  RunSeconds(w, 0.2f);
  EXPECT_TRUE(next.buy->sold());
  EXPECT_EQ(s.hand().HandItemNum(), 1);
  // Two sales at 40 coins pay 4 bundles each; a contact counted twice would have emptied the hand.
  EXPECT_EQ(Bundles(), 8);
}

struct StepCase {
  const char* name;
  float runnerDx;  // the runner's world x minus the buyer's
  int contacts;
  float moved;  // the buyer's world x after the steps
};

class SellBuyerStepTest : public SellBuyerTest, public ::testing::WithParamInterface<StepCase> {};

// The hand holds fin2 and the buyer wants fin1, so each contact makes him step 2 units aside. A
// runner at the same x counts as being on the left. In the three-contact case the buyer moves away
// from a runner who stays put, so the side never changes and the steps add up to -6.
TEST_P(SellBuyerStepTest, AnUnservedBuyerStepsAwayFromTheRunnersSide) {
  const StepCase& c = GetParam();
  Enter({ItemType::fin2});
  buyer.buy->SetNeed(ItemType::fin1, 40);
  const float x = buyer.node().position().x;
  sy::Vec3 p = s.player().root->position();
  p.x = x + c.runnerDx;
  s.player().root->SetPosition(p);
  for (int i = 0; i < c.contacts; ++i) {
    Touch(buyer);
    RunSeconds(w, 0.3f);
  }
  // Leaves the last step time to finish.
  RunSeconds(w, AIBuyItem::kStepTime);
  EXPECT_NEAR(buyer.node().position().x - x, c.moved, 1e-3f);
  EXPECT_FALSE(buyer.buy->sold());
  EXPECT_EQ(s.hand().HandItemNum(), 1);
}

INSTANTIATE_TEST_SUITE_P(Sides, SellBuyerStepTest,
                         ::testing::Values(StepCase{"FromTheRight", 1, 1, -2},
                                           StepCase{"FromTheLeft", -1, 1, 2},
                                           StepCase{"Level", 0, 1, 2},
                                           StepCase{"ThreeStepsAddUp", 1, 3, -6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SellBuyerTest, BuyersIgnoreARunnerOffTheSellingRoadOrInTheSellOut) {
  // The hand could serve this buyer, so a missing sale can come only from the runner's state.
  FillHand(w, s.hand(), {ItemType::fin1, ItemType::fin1});
  buyer.buy->SetNeed(ItemType::fin1, 40);
  const float x = buyer.node().position().x;
  Touch(buyer);  // idle mode
  s.r.manager->ChangeMode(GameMode::runner, 0, s.player().root);
  RunSeconds(w, 0.1f);
  Touch(buyer);  // the item road
  RunSeconds(w, 1.2f);
  EXPECT_FALSE(buyer.buy->sold());
  EXPECT_FLOAT_EQ(buyer.node().position().x, x);

  Buyer other = MakeBuyer(w, s.segment, {0, 0, kFar + 40});
  w.Tick(kStep);
  // This wish can't be served, so here it is the step aside that must not happen.
  other.buy->SetNeed(ItemType::fin2, 40);
  s.runner().type = kSelling;
  s.runner().back = true;  // halted as in the sell-out
  other.buy->OnTriggerEnter(s.runnerCollider());
  RunSeconds(w, 1.2f);
  // Both buyers stand on the segment's centre line, so the first one's x serves for this one too.
  EXPECT_FLOAT_EQ(other.node().position().x, x);
}

TEST_F(SellBuyerTest, ACoinTemplateWithoutMoneySaysSoOnceAndPaysNothing) {
  AddCoinTemplate(w, "FlyingCoin", false);
  MainControl::main->prefeb->coinPF = {"FlyingCoin"};
  Enter({ItemType::fin1, ItemType::fin1, ItemType::fin1});
  Buyer second = MakeBuyer(w, s.segment, {0, 0, kFar + 40});
  w.Tick(kStep);
  buyer.buy->SetNeed(ItemType::fin1, 30);
  second.buy->SetNeed(ItemType::fin1, 30);
  // Counted after entering the road, so lines logged during the setup don't matter.
  const size_t logBefore = w.log().Count();
  Touch(buyer);
  RunSeconds(w, 0.1f);
  Touch(second);
  RunSeconds(w, 0.1f);
  EXPECT_TRUE(buyer.buy->sold() && second.buy->sold());
  EXPECT_EQ(Bundles(), 0);
  ASSERT_EQ(w.log().Count(), logBefore + 1);
  EXPECT_NE(w.log().Lines().back().find("\"FlyingCoin\" has no MoneyControl"), std::string::npos);
}

TEST_F(SellBuyerTest, MoneyForACarWithoutCargoIsDroppedWithOneLine) {
  Enter({ItemType::fin1, ItemType::fin1});
  s.runner().carTrans = s.car.car;  // the car node itself has no CarControl
  buyer.buy->SetNeed(ItemType::fin1, 30);
  const size_t logBefore = w.log().Count();
  Touch(buyer);
  RunSeconds(w, 0.1f);
  EXPECT_EQ(w.log().Count(), logBefore + 1);
  EXPECT_EQ(Bundles(), 0);
  // The price is worth three bundles; none may be left lying in the scene without a car.
  EXPECT_TRUE(w.sceneRoot().GetComponentsInChildren<MoneyControl>(true).empty());
}

struct DistanceCase {
  float distance;
  float scale;
  bool body;
};

class SellSignTest : public SellBuyerTest, public ::testing::WithParamInterface<DistanceCase> {};

TEST_P(SellSignTest, TheSignShrinksWithTheDistanceAndTheBodyHidesFarOff) {
  const DistanceCase& c = GetParam();
  // Starting from the sign's own position keeps x and height equal, so the distance is purely
  // along z.
  sy::Vec3 at = buyer.sign->node().position();
  at.z -= c.distance;
  s.player().root->SetPosition(at);
  w.Tick(kStep);
  EXPECT_NEAR(buyer.sign->node().localScale().x, c.scale, 1e-4f);
  EXPECT_NEAR(buyer.sign->node().localScale().y, c.scale, 1e-4f);
  EXPECT_EQ(buyer.bodies->activeSelf(), c.body);
}

// The scales fit 1 - (distance - 20) / 100, held between 0 and 1: at 70 that is 1 - 50/100 = 0.5,
// at 110 it is 0.1. The sign is gone from 120 on, but the body stays until about 200.
INSTANTIATE_TEST_SUITE_P(Distances, SellSignTest,
                         ::testing::Values(DistanceCase{5, 1, true}, DistanceCase{20, 1, true},
                                           DistanceCase{70, 0.5f, true},
                                           DistanceCase{110, 0.1f, true},
                                           DistanceCase{120, 0, true}, DistanceCase{150, 0, true},
                                           DistanceCase{199, 0, true},
                                           DistanceCase{201, 0, false}));

// The distance is measured again only after a move: of the runner, or of the buyer carrying
// the sign.
TEST_F(SellBuyerTest, TheSignFollowsTheRunnerAndItsBuyerMoving) {
  const sy::Vec3 sign = buyer.sign->node().position();
  s.player().root->SetPosition(sign - sy::Vec3(0, 0, 70));
  w.Tick(kStep);
  EXPECT_NEAR(buyer.sign->node().localScale().x, 0.5f, 1e-4f);
  // A tick in which nothing moved, so the sign has to notice the next move after a pause.
  w.Tick(kStep);
  s.player().root->SetPosition(sign - sy::Vec3(0, 0, 110));
  w.Tick(kStep);
  EXPECT_NEAR(buyer.sign->node().localScale().x, 0.1f, 1e-4f);
  w.Tick(kStep);
  // Moves the buyer 90 towards the runner: 110 - 90 = 20, where the sign is back at full size. The
  // sign's local position doesn't change.
  buyer.sign->node().parent()->SetPosition(buyer.sign->node().parent()->position() +
                                           sy::Vec3(0, 0, -90));
  w.Tick(kStep);
  EXPECT_NEAR(buyer.sign->node().localScale().x, 1, 1e-4f);
}

TEST_F(SellBuyerTest, TheSignTurnsGreenWhileTheHandCanServe) {
  buyer.buy->SetNeed(ItemType::fin2, 40);
  w.Tick(kStep);
  const sy::Color red{1, 0, 0, 1}, green{0, 1, 0, 1};
  EXPECT_EQ(buyer.price->color, red);
  EXPECT_EQ(buyer.background->sprite, kBackgrounds[1]);
  FillHand(w, s.hand(), {ItemType::ori, ItemType::fin2});
  w.Tick(kStep);
  EXPECT_EQ(buyer.price->color, green);
  EXPECT_EQ(buyer.background->sprite, kBackgrounds[0]);
  // Takes fin2 straight off the hand's node, without a call to the hand; the raw item left over
  // can't serve the buyer.
  s.hand().node().GetChild(1)->SetParent(nullptr);
  w.Tick(kStep);
  EXPECT_EQ(buyer.price->color, red);
  EXPECT_EQ(buyer.background->sprite, kBackgrounds[1]);
}

TEST_F(SellBuyerTest, ASignWithoutABuyerOnlyScales) {
  sy::Node* board = w.CreateNode("Board", w.CreateNode("Stand"));
  w.CreateNode("Figure", board->parent());  // child 0 of the sign's parent
  // The board was created first, so it has to move behind the figure to make the figure child 0.
  board->SetAsLastSibling();
  auto* label = w.CreateNode("Label", board)->AddComponent<sy::Text>();
  auto* bg = w.CreateNode("Bg", board)->AddComponent<sy::Image>();
  // Neither the red nor the green of a buyer's sign, so any recolouring would show.
  label->color = {0.2f, 0.3f, 0.4f, 1};
  bg->sprite = "own";
  auto* sign = board->AddComponent<FarScale>();
  sign->buyWorker = true;
  sign->tmp = label;
  sign->bgImg = bg;
  sign->sprites = kBackgrounds;
  board->SetPosition(s.player().root->position() + sy::Vec3(0, 0, 70));
  const size_t logBefore = w.log().Count();
  RunSeconds(w, 0.1f);
  EXPECT_NEAR(board->localScale().x, 0.5f, 1e-3f);
  EXPECT_EQ(label->color, (sy::Color{0.2f, 0.3f, 0.4f, 1}));
  EXPECT_EQ(bg->sprite, "own");
  // A sign that has no buyer is a normal case and must not log anything.
  EXPECT_EQ(w.log().Count(), logBefore);
}

}  // namespace
}  // namespace game
