// Unlock points: keys, the paying pace, pauses, leaving, the prerequisite
// graph, revealing content and followers, seat points, the replay at launch
// (also before a big desk's first tick), bad scene data, and that every paid
// coin is stored together with the purse so no crash loses one side only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "core/m_coin.h"
#include "engine/input.h"
#include "engine/scene_loader.h"
#include "progression/new_trigger.h"
#include "tests/game/staff_fixture.h"

namespace game {
namespace {

using namespace staff_testing;

// Runs unlock points in small simulated worlds and checks the money, the stored debt and what
// becomes visible. Points are built between BeginLoad and EndLoad; the tests then tick the world
// in fixed steps while the player root is moved onto a trigger or far away from it. Purse,
// preference entry, label and fill bar are views of one payment, so the pay tests check them
// against each other. Replay tests store a debt of 0 before loading, which makes a point count as
// paid at launch. The accessors find parts by child index and so depend on the creation order in
// MakePoint.
struct PointOptions {
  BuildType type = BuildType::build;
  int num = 0;
  int price = 10;
  sy::Vec3 at{0, 0, 0};
  sy::Node* parent = nullptr;
  bool active = true;
};

// An unlock point: price display (bar with its fill image, label), guarded
// content (inactive), trigger. Call between BeginLoad and EndLoad so fields
// and references are set before its creation step.
NewTrigger* MakePoint(sy::World& w, const PointOptions& o = {}) {
  // Creation order is part of the layout: child 0 of the root is the price display, child 1 the
  // content. In the display the bar comes before the label, and in the bar the back comes before
  // the fill.
  sy::Node* root = w.CreateNode("Point" + std::to_string(o.num), o.parent);
  root->SetPosition(o.at);
  sy::Node* price = w.CreateNode("Price", root);
  sy::Node* bar = w.CreateNode("Bar", price);
  w.CreateNode("Back", bar);
  auto* fill = w.CreateNode("Fill", bar)->AddComponent<sy::Image>();
  // Starts empty, so a part-filled bar seen later was set by the point and not by this helper.
  fill->fillAmount = 0;
  auto* label = w.CreateNode("Label", price)->AddComponent<sy::Text>();
  w.CreateNode("Content", root)->SetActive(false);
  auto* trigger = root->AddComponent<sy::BoxCollider>();
  trigger->isTrigger = true;
  trigger->size = {3, 2, 3};
  auto* point = root->AddComponent<NewTrigger>();
  point->buildType = o.type;
  point->typeNum = o.num;
  point->needMaxNum = o.price;
  point->numText = label;
  root->SetActive(o.active);
  return point;
}

// For points that do not refer to each other. Linked points need one shared load, because topNeed
// and nextUnlock have to be filled in before EndLoad.
NewTrigger* MakeLoadedPoint(sy::World& w, const PointOptions& o = {}) {
  w.BeginLoad();
  NewTrigger* p = MakePoint(w, o);
  w.EndLoad();
  return p;
}

sy::Node* Display(const NewTrigger* p) {
  return p->node().GetChild(0);
}
sy::Node* Content(const NewTrigger* p) {
  return p->node().GetChild(1);
}
float FillOf(const NewTrigger* p) {
  return Display(p)->GetChild(0)->GetChild(1)->GetComponent<sy::Image>()->fillAmount;
}
std::string LabelOf(const NewTrigger* p) {
  return Display(p)->GetChild(1)->GetComponent<sy::Text>()->text;
}

TEST(UnlockKey, CategoryNameThenNumber) {
  EXPECT_EQ(UnlockKey(BuildType::sit, 2), "sit2");
  EXPECT_EQ(UnlockKey(BuildType::build, 0), "build0");
  EXPECT_EQ(UnlockKey(BuildType::shop, 11), "shop11");
  EXPECT_EQ(UnlockKey(BuildType::th, 3), "th3");
}

TEST(UnlockPoint, AMissingKeyStartsAtTheFullPriceAndIsSaved) {
  sy::World w;
  // Counted before the load, so a higher count shows that creating the point saved the store and
  // did not just set a value in memory.
  const size_t saves = w.prefs().saveCount();
  NewTrigger* p = MakeLoadedPoint(w, {.type = BuildType::shop, .num = 4, .price = 250});
  EXPECT_EQ(w.prefs().GetInt("shop4", -1), 250);
  EXPECT_GT(w.prefs().saveCount(), saves);
  EXPECT_EQ(p->stillNeeded(), 250);
  w.Tick(kStep);
  EXPECT_EQ(LabelOf(p), "250");
}

TEST(UnlockPoint, APartPaidPointShowsItsBarAndLabelFromTheFirstFrame) {
  struct Case {
    int stored;
    float fill;
  };
  // The fill is the paid share, (price - stored) / price. With 400 stored nothing is paid, with
  // 100 it is 300 / 400 = 0.75, and with 1 the bar is almost full while a coin is still owed.
  const Case cases[] = {{400, 0.f}, {100, 0.75f}, {1, 399.f / 400.f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    sy::World w;
    w.prefs().SetInt("build0", c.stored);
    NewTrigger* p = MakeLoadedPoint(w, {.price = 400});
    w.Tick(kStep);
    EXPECT_EQ(LabelOf(p), std::to_string(c.stored));
    EXPECT_FLOAT_EQ(FillOf(p), c.fill);
  }
}

// Moving the player root is how a test enters or leaves a point. The trigger reacts during a tick,
// so a move has no effect until the world is ticked.
class UnlockPayTest : public ::testing::Test {
 protected:
  void SetUp() { player = MakePlayer(w); }
  void StandOn(const NewTrigger* p) { player.root->SetPosition(p->node().position()); }
  // Outside every trigger of these tests: their points stand at most 10 out along x and 40 along
  // z.
  void Leave() { player.root->SetPosition({100, 0, 100}); }

  sy::World w;
  Player player;
};

TEST_F(UnlockPayTest, StandingStillPaysWhatThePlayerCanAffordOverAboutOneSecond) {
  struct Case {
    int price;
    int coins;
    int stand;  // physics steps on the point, the entering one first
    int owed;
    int purse;
  };
  // Stays begin on the step after the entering one.
  const int oneSecond = 1 + StepsToExceed(0, 1.f);
  // With price 1 the coin falls due once the stays add up to more than 1 s, so one step fewer
  // leaves it unpaid. With price 10 and 3 coins the purse ends at 0, 7 stay owed and the bar shows
  // 3 / 10.
  const Case cases[] = {
      {1, 5, oneSecond - 1, 1, 5},  // not yet more than 1 s
      {1, 5, oneSecond, 0, 4},     {10, 100, 56, 0, 90},
      {10, 3, 56, 7, 0},  // what the player has, the rest stays owed
      {250, 1000, 56, 0, 750},
  };
  int num = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "price " << c.price << " coins " << c.coins);
    // Coin with an argument sets the purse and does not add to it: the first case ends with 5
    // coins, and the second, given 5 again, expects 4 after paying one.
    MCoin::Coin(c.coins);
    // The world outlives each case, so every point gets its own key and its own place, 10 units
    // apart for triggers 3 wide. A repeated key would load the debt left by the case before.
    NewTrigger* p = MakeLoadedPoint(w, {.num = num, .price = c.price, .at = {0, 0, 10.f * num}});
    ++num;
    w.Tick(kStep);  // its first frame tick
    StandOn(p);
    for (int i = 0; i < c.stand; ++i) w.Tick(kStep);
    EXPECT_EQ(p->stillNeeded(), c.owed);
    EXPECT_EQ(w.prefs().GetInt(p->Key()), c.owed);
    EXPECT_EQ(MCoin::Coin(), c.purse);
    EXPECT_EQ(LabelOf(p), std::to_string(c.owed));
    EXPECT_NEAR(FillOf(p), static_cast<float>(c.price - c.owed) / c.price, 1e-5f);
    EXPECT_EQ(Content(p)->activeSelf(), c.owed == 0);
    // Step off and tick once, so this visit is over before the next case sets the purse.
    Leave();
    w.Tick(kStep);
  }
}

TEST_F(UnlockPayTest, TenCoinsOutOfAHundredGoOneEveryTenthOfASecond) {
  MCoin::Coin(100);
  NewTrigger* p = MakeLoadedPoint(w, {.price = 10});
  w.Tick(kStep);
  StandOn(p);
  std::vector<int> stepsOfCoins;
  // A price of 10 over one second makes 0.1 s a coin, about 5 steps. 60 steps cover the entering
  // one, the ten coins and some slack.
  for (int step = 1; step <= 60; ++step) {
    const int before = p->stillNeeded();
    w.Tick(kStep);
    EXPECT_LE(before - p->stillNeeded(), 1) << "step " << step;
    if (p->stillNeeded() < before) stepsOfCoins.push_back(step);
  }
  ASSERT_EQ(stepsOfCoins.size(), 10u);
  EXPECT_LE(stepsOfCoins[0], 7);  // the entering step, then 0.1 s of stays
  for (size_t k = 1; k < stepsOfCoins.size(); ++k)
    EXPECT_NEAR(stepsOfCoins[k] - stepsOfCoins[k - 1], 5, 1) << k;
}

TEST_F(UnlockPayTest, AHugePriceIsPaidAtAHundredCoinsPerTickAtMost) {
  MCoin::Coin(100000);
  NewTrigger* p = MakeLoadedPoint(w, {.price = 50000});
  w.Tick(kStep);
  StandOn(p);
  int most = 0;
  // Paying 50000 within a second would take about 1000 coins a step, far above the cap. At 100 a
  // tick, 60 steps take at most 6000, so neither purse nor debt runs out and hides the limit.
  for (int step = 0; step < 60; ++step) {
    const int before = p->stillNeeded();
    w.Tick(kStep);
    most = std::max(most, before - p->stillNeeded());
  }
  EXPECT_EQ(most, NewTrigger::kMaxCoinsPerTick);
  EXPECT_EQ(MCoin::Coin() + (50000 - p->stillNeeded()), 100000);
}

TEST_F(UnlockPayTest, AFingerOnTheScreenPausesPayment) {
  MCoin::Coin(100);
  NewTrigger* p = MakeLoadedPoint(w, {.price = 10});
  w.Tick(kStep);
  StandOn(p);
  w.input().QueuePointerDown({500, 500});
  // Twice the time the whole price would need, so an unchanged debt cannot be a matter of slow
  // payment.
  RunSeconds(w, 2);
  EXPECT_EQ(p->stillNeeded(), 10);
  EXPECT_EQ(MCoin::Coin(), 100);
  w.input().QueuePointerUp({500, 500});
  // The player never left the point, so payment has to resume without a new entry.
  RunSeconds(w, 1.1f);
  EXPECT_EQ(p->stillNeeded(), 0);
}

TEST_F(UnlockPayTest, TwoPlayerCollidersStillPayAtOnePace) {
  player.root->AddComponent<sy::SphereCollider>()->radius = 0.5f;
  MCoin::Coin(100);
  NewTrigger* p = MakeLoadedPoint(w, {.price = 10});
  w.Tick(kStep);
  StandOn(p);
  // If the stays of both colliders added time, half a second would pay all 10 coins. At one pace
  // about 5 are paid.
  RunSeconds(w, 0.5f);
  EXPECT_NEAR(p->stillNeeded(), 5, 1);
}

TEST_F(UnlockPayTest, LeavingKeepsWhatWasPaidAndTheNextVisitStartsAFreshPace) {
  MCoin::Coin(100);
  NewTrigger* p = MakeLoadedPoint(w, {.price = 10});
  w.Tick(kStep);
  sy::Node* display = Display(p);
  StandOn(p);
  // At 0.1 s a coin this pays about 3 coins and leaves about 7 owed.
  RunSeconds(w, 0.35f);
  ExpectNear(display->localScale(), sy::Vec3(1.2f), 1e-3f);
  const int owed = p->stillNeeded();
  EXPECT_GT(owed, 5);
  EXPECT_LT(owed, 10);
  Leave();
  RunSeconds(w, 0.35f);
  ExpectNear(display->localScale(), sy::Vec3(1), 1e-3f);
  EXPECT_EQ(p->stillNeeded(), owed);
  EXPECT_EQ(w.prefs().GetInt("build0"), owed);
  EXPECT_EQ(p->paidThisVisit(), 0);
  StandOn(p);
  w.Tick(kStep);
  // The pace is worked out from what is still owed and not from the full price: with 7 left a coin
  // takes 1 / 7 s, so the rest again needs about one second.
  EXPECT_FLOAT_EQ(p->GetOneNeedTime(), 1.f / static_cast<float>(owed));
  RunSeconds(w, 1.1f);
  EXPECT_EQ(p->stillNeeded(), 0);
  EXPECT_EQ(MCoin::Coin(), 90);
}

TEST_F(UnlockPayTest, UnlockingRevealsTheContentAndTheNextPointsAndPopsEveryOfferedDisplay) {
  MCoin::Coin(100);
  w.BeginLoad();
  NewTrigger* first = MakePoint(w, {.num = 0, .price = 5});
  NewTrigger* next = MakePoint(w, {.num = 1, .price = 5, .at = {10, 0, 0}, .active = false});
  NewTrigger* offered = MakePoint(w, {.num = 2, .price = 5, .at = {-10, 0, 0}});
  // The link is set from both ends: topNeed names what a point waits for, nextUnlock what it
  // wakes.
  next->topNeed = {first};
  first->nextUnlock = {next};
  w.EndLoad();
  w.Tick(kStep);
  // Lets the pop at the start finish, so a small scale after the unlock must belong to a new pop.
  RunSeconds(w, 0.6f);
  ASSERT_NEAR(Display(offered)->localScale().x, 1, 1e-4f);
  StandOn(first);
  // Stops on the tick of the unlock. Further ticks would let the pop grow past the 0.15 checked
  // below.
  ASSERT_TRUE(RunUntil(
      w, [&] { return first->stillNeeded() == 0; }, 2));
  EXPECT_TRUE(Content(first)->activeSelf());
  EXPECT_FALSE(Display(first)->activeSelf());
  EXPECT_EQ(first->node().GetComponent<sy::Collider>(), nullptr);
  EXPECT_TRUE(next->node().activeSelf());
  EXPECT_TRUE(Display(next)->activeSelf());
  EXPECT_FALSE(Content(next)->activeSelf());
  // Every offered display pops up from nothing again.
  EXPECT_LT(Display(offered)->localScale().x, 0.15f);  // one frame into the pop
  RunSeconds(w, 0.55f);
  EXPECT_NEAR(Display(offered)->localScale().x, 1, 1e-4f);
  EXPECT_NEAR(Display(next)->localScale().x, 1, 1e-4f);
}

TEST_F(UnlockPayTest, ThePriceDisplayWaitsForEveryPrerequisite) {
  MCoin::Coin(100);
  w.BeginLoad();
  NewTrigger* a = MakePoint(w, {.num = 0, .price = 2});
  NewTrigger* b = MakePoint(w, {.num = 1, .price = 2, .at = {10, 0, 0}});
  NewTrigger* c = MakePoint(w, {.num = 2, .price = 2, .at = {-10, 0, 0}});
  Display(c)->SetActive(false);
  // Neither a nor b names c in nextUnlock, so the display cannot appear through that link; c has
  // to notice both unlocks and stay hidden after the first.
  c->topNeed = {a, b};
  w.EndLoad();
  w.Tick(kStep);
  StandOn(a);
  ASSERT_TRUE(RunUntil(
      w, [&] { return a->stillNeeded() == 0; }, 2));
  EXPECT_FALSE(Display(c)->activeSelf());
  StandOn(b);
  ASSERT_TRUE(RunUntil(
      w, [&] { return b->stillNeeded() == 0; }, 2));
  EXPECT_TRUE(Display(c)->activeSelf());
}

TEST(UnlockReplay, PaidPointsRebuildTheSiteBeforeTheFirstFrameTick) {
  sy::World w;
  // A stored 0 means nothing is owed, so build0 and build1 are paid. On build2, 4 of the default
  // price of 10 are left.
  w.prefs().SetInt("build0", 0);
  w.prefs().SetInt("build1", 0);
  w.prefs().SetInt("build2", 4);
  w.BeginLoad();
  NewTrigger* a = MakePoint(w, {.num = 0});
  NewTrigger* b = MakePoint(w, {.num = 1, .active = false});
  NewTrigger* c = MakePoint(w, {.num = 2, .active = false});
  Display(c)->SetActive(false);
  a->nextUnlock = {b};
  b->topNeed = {a};
  b->nextUnlock = {c};
  c->topNeed = {b};
  w.EndLoad();
  EXPECT_FALSE(Content(a)->activeSelf());
  w.Tick(kStep);  // the first frame tick's set-up replays
  EXPECT_TRUE(Content(a)->activeSelf());
  EXPECT_TRUE(b->node().activeSelf());
  EXPECT_TRUE(Content(b)->activeSelf());  // a chain of paid points
  // Waking b makes it replay within the same tick, and that wakes c. As c still owes coins, it
  // shows its price and keeps its content hidden.
  EXPECT_TRUE(c->node().activeSelf());
  EXPECT_FALSE(Content(c)->activeSelf());
  EXPECT_TRUE(Display(c)->activeSelf());
  EXPECT_EQ(c->stillNeeded(), 4);
}

TEST(UnlockReplay, ASeatPointOpensExactlyOneSeatHoweverOftenItUnlocks) {
  sy::World w;
  w.prefs().SetInt("sit0", 0);
  WorkDeskControl* desk = MakeDesk(w, {.seats = 8, .waypoints = 10});
  w.BeginLoad();
  // A seat point finds its desk three levels up: point, SeatPoints, Extensions, desk.
  sy::Node* group = w.CreateNode("SeatPoints", w.CreateNode("Extensions", &desk->node()));
  NewTrigger* point = MakePoint(w, {.type = BuildType::sit, .num = 0, .parent = group});
  w.EndLoad();
  EXPECT_EQ(point->SeatDesk(), desk);
  w.Tick(kStep);
  EXPECT_EQ(desk->lockedSeats(), 5);
  // Unlocks again, first directly and then through the shared event. A second seat opened by
  // either would lower the locked count to 4.
  point->Unlocked();
  NewTrigger::check->Raise();
  EXPECT_EQ(desk->lockedSeats(), 5);
}

TEST(UnlockReplay, EveryPaidSeatOfABigDeskOpensWhateverReplaysFirst) {
  sy::World w;
  for (int i = 0; i < 8; ++i) w.prefs().SetInt("sit" + std::to_string(i), 0);
  w.prefs().SetInt("build0", 0);
  w.BeginLoad();
  // An earlier paid point replays first; its raise of `check` makes every
  // seat point replay before the desk's own first frame tick.
  MakePoint(w, {.num = 0, .at = {0, 0, 30}});
  WorkDeskControl* desk = MakeDesk(w, {.seats = 10, .waypoints = 12, .big = true});
  sy::Node* group = w.CreateNode("SeatPoints", w.CreateNode("Extensions", &desk->node()));
  // Eight paid points on a desk of 10 seats: the other two must be open without payment for the
  // open count to reach 10.
  for (int i = 0; i < 8; ++i)
    MakePoint(w, {.type = BuildType::sit, .num = i, .at = {2.f * i, 0, -8}, .parent = group});
  w.EndLoad();
  w.Tick(kStep);
  EXPECT_EQ(desk->lockedSeats(), 0);
  EXPECT_EQ(desk->OpenSeatCount(), 10);
}

}  // namespace
}  // namespace game
