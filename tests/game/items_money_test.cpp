// Money pickups: bundles that become collectable once landed, the starting
// money paid once per installation, and bonus pickups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/m_coin.h"
#include "engine/scene_loader.h"
#include "engine/sinks.h"
#include "items/initial_money.h"
#include "items/initial_money_trigger.h"
#include "items/money_control.h"
#include "items/player_contact.h"
#include "items/trigger_to_get_money.h"
#include "tests/game/core_temp_dir.h"
#include "tests/game/items_fixture.h"

namespace game {
namespace {

using namespace items_testing;

// Steps a simulated world in fixed ticks, moves the player onto money pickups and reads the coin
// total to see when and how often each one pays. A hopping bundle has to land first and then pays
// 10 once. A starting bundle also pays 10 and raises the stored InitialMoney count, which hides
// that many bundles on the next load. A bonus zone pays 100 per entry. Moving the player does
// nothing by itself: contact is noticed in the next tick, so a touch takes a new position and then
// a tick.
constexpr sy::Vec3 kSpot{0, 0.15f, 0};

sy::Node* MakeFloor(sy::World& w) {
  sy::Node* floor = w.CreateNode("Floor");
  floor->SetPosition({0, -0.5f, 0});
  floor->AddComponent<sy::BoxCollider>()->size = {60, 1, 60};
  return floor;
}

MoneyControl* MakeBundle(sy::World& w, sy::Vec3 at, sy::Node* parent = nullptr) {
  sy::Node* n = w.CreateNode("Money", parent);
  n->SetPosition(at);
  auto* trigger = n->AddComponent<sy::BoxCollider>();
  trigger->isTrigger = true;
  trigger->size = {1, 1, 1.5f};
  return n->AddComponent<MoneyControl>();
}

// Counts components by predicate because box() and body() return one pointer each and could not
// reveal a duplicate left by a second landing.
int CountOf(const sy::Node& n, auto pick) {
  int c = 0;
  for (int i = 0; i < n.componentCount(); ++i)
    if (pick(n.componentAt(i))) ++c;
  return c;
}

class ItemsMoneyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.BeginLoad();
    p = MakePlayer(w);
    MakeFloor(w);
    w.EndLoad();
    w.Tick(kStep);
  }
  void StandAt(sy::Vec3 at) { p.root->SetPosition(at); }

  sy::World w;
  Player p;
};

TEST_F(ItemsMoneyTest, ABundleThatNeverHoppedIgnoresThePlayer) {
  MoneyControl* bundle = MakeBundle(w, kSpot);
  StandAt({0, 0, 0});
  // The payout comes 0.3 s after a touch, so 1.5 s of standing on the bundle would have shown one.
  RunSeconds(w, 1.5f);
  EXPECT_EQ(MCoin::Coin(), 0);
  EXPECT_TRUE(bundle->node().activeSelf());
  EXPECT_FALSE(bundle->collectable());
}

TEST_F(ItemsMoneyTest, ALandedBundleGetsPhysicsAndPaysTenWhenItHasShrunk) {
  MoneyControl* bundle = MakeBundle(w, {5, 3, 0});
  bundle->JumpPos(kSpot, 0.5f, false);
  RunSeconds(w, 0.4f);
  EXPECT_EQ(bundle->box(), nullptr);  // flies without physics
  EXPECT_FALSE(bundle->collectable());
  RunSeconds(w, 0.2f);
  ASSERT_NE(bundle->box(), nullptr);
  ASSERT_NE(bundle->body(), nullptr);
  EXPECT_FALSE(bundle->box()->isTrigger);
  ExpectNear(bundle->box()->size, {0.5f, 0.3f, 1.2f});
  EXPECT_FALSE(bundle->body()->isKinematic);
  EXPECT_TRUE(bundle->body()->useGravity);
  EXPECT_TRUE(bundle->collectable());

  const size_t logBefore = w.log().Count();
  StandAt({0, 0, 0});
  w.Tick(kStep);  // the touch
  EXPECT_TRUE(bundle->collected());
  RunSeconds(w, 0.28f);
  // A Ref turns false when its node is destroyed. The payout destroys the bundle, so from then on
  // the test may read held but not the bundle pointer.
  const sy::Ref<sy::Node> held(&bundle->node());
  EXPECT_TRUE(held->activeSelf());
  EXPECT_EQ(MCoin::Coin(), 0);
  RunSeconds(w, 0.06f);  // 0.3 s after the touch, long before the 1 s flight ends
  EXPECT_FALSE(held);    // paid and gone
  EXPECT_EQ(MCoin::Coin(), 10);
  ASSERT_EQ(w.log().Count(), logBefore + 1);
  EXPECT_EQ(w.log().Lines().back(), "(0.75, 0.75, 0.75)");
}

// Flying through the pile with its landed box and body, a collected bundle
// would shove its neighbours off the station and their coins would be lost.
TEST_F(ItemsMoneyTest, ACollectedBundleFliesWithoutItsLandedBoxAndBody) {
  MoneyControl* bundle = MakeBundle(w, kSpot);
  bundle->JumpPos(kSpot, 0.1f, false);
  RunSeconds(w, 0.2f);
  ASSERT_NE(bundle->body(), nullptr);
  StandAt({0, 0, 0});
  w.Tick(kStep);  // the touch
  ASSERT_TRUE(bundle->collected());
  // One further step lets the removal take effect. It is still inside the 0.3 s before the payout,
  // so the bundle pointer is valid for both checks.
  w.Tick(kStep);
  EXPECT_EQ(bundle->box(), nullptr);
  EXPECT_EQ(bundle->body(), nullptr);
  RunSeconds(w, 0.5f);
  EXPECT_EQ(MCoin::Coin(), 10);
}

TEST_F(ItemsMoneyTest, ABundleTouchedTwiceOrByTwoCollidersPaysOnce) {
  p.root->AddComponent<sy::BoxCollider>()->center = {0, 0.2f, 0.4f};  // two touch at once
  MoneyControl* bundle = MakeBundle(w, kSpot);
  bundle->JumpPos(kSpot, 0.1f, false);
  RunSeconds(w, 0.2f);
  StandAt({0, 0, 0});
  w.Tick(kStep);
  // Leaving for a step and returning gives a second contact while the payout is pending. The
  // bundle is already flying, so the return aims at its current position and not at kSpot.
  StandAt(kAway);
  w.Tick(kStep);
  StandAt(bundle->node().position());
  RunSeconds(w, 1.5f);
  EXPECT_EQ(MCoin::Coin(), 10);
}

TEST_F(ItemsMoneyTest, ANewerHopReplacesAnUnfinishedOneLandingIncluded) {
  MoneyControl* bundle = MakeBundle(w, {5, 3, 0});
  bundle->JumpPos({3, 3, 0}, 0.5f, false);
  RunSeconds(w, 0.2f);
  // The second hop starts at 0.2 s and lands at 1.2 s. The check at 0.7 s is past the first hop's
  // end at 0.5 s, so a landing left over from it would already have added a box; the last checks
  // come at 1.3 s.
  bundle->JumpPos(kSpot, 1, false);
  RunSeconds(w, 0.5f);  // the first hop's landing time has passed
  EXPECT_EQ(bundle->box(), nullptr);
  EXPECT_FALSE(bundle->collectable());
  RunSeconds(w, 0.6f);
  ExpectNear(bundle->node().position(), kSpot, 0.05f);
  auto isBox = [](const sy::Component* c) {
    return dynamic_cast<const sy::BoxCollider*>(c) &&
           !static_cast<const sy::Collider*>(c)->isTrigger;
  };
  auto isBody = [](const sy::Component* c) { return dynamic_cast<const sy::Rigidbody*>(c); };
  EXPECT_EQ(CountOf(bundle->node(), isBox), 1);
  EXPECT_EQ(CountOf(bundle->node(), isBody), 1);
}

TEST_F(ItemsMoneyTest, ALaterHopDropsThePhysicsButTheBundleStaysCollectable) {
  MoneyControl* bundle = MakeBundle(w, kSpot);
  bundle->JumpPos(kSpot, 0.1f, false);
  RunSeconds(w, 0.2f);
  ASSERT_TRUE(bundle->collectable());
  bundle->JumpPos({0, 0.15f, 0.5f}, 1, false);  // into a car, say
  RunSeconds(w, 0.1f);
  EXPECT_EQ(bundle->body(), nullptr);
  // The touch comes about 0.1 s into a hop of 1 s and the coins are checked near 0.6 s, so they
  // arrive before this hop could land. The first landing made the bundle collectable and the
  // second hop does not undo it.
  StandAt(bundle->node().position());
  RunSeconds(w, 0.5f);
  EXPECT_EQ(MCoin::Coin(), 10);
}

TEST_F(ItemsMoneyTest, OnlyACollectorWithTheRunnerControllerCollectsOnceThatExists) {
  // The hook decides by node name, so renaming the player root changes the answer in the middle of
  // the test without building another player.
  const SeamGuard hook(RunnerSeams::Of().hasRunnerController,
                       [](const sy::Node& n) { return n.name() == "Runner"; });
  MoneyControl* bundle = MakeBundle(w, kSpot);
  bundle->JumpPos(kSpot, 0.1f, false);
  RunSeconds(w, 0.2f);
  StandAt({0, 0, 0});
  RunSeconds(w, 0.5f);
  EXPECT_EQ(MCoin::Coin(), 0);
  StandAt(kAway);
  w.Tick(kStep);
  p.root->SetName("Runner");
  StandAt({0, 0, 0});
  RunSeconds(w, 0.5f);
  EXPECT_EQ(MCoin::Coin(), 10);
}

// --- starting money ---

InitialMoney* MakeStartingPile(sy::World& w, int bundles, sy::Vec3 at = {0, 0, 0}) {
  // Bundles become children in creation order, so child 0 is the bottom one, which the stored
  // count hides first. A test that needs a stored count has to write it before this call, because
  // it has been applied by the time the load ends.
  w.BeginLoad();
  sy::Node* pile = w.CreateNode("StartMoney");
  pile->SetPosition(at);
  for (int i = 0; i < bundles; ++i) {
    sy::Node* b = w.CreateNode("Bundle" + std::to_string(i), pile);
    auto* trigger = b->AddComponent<sy::BoxCollider>();
    trigger->isTrigger = true;
    trigger->size = {1, 0.5f, 1.5f};
    b->AddComponent<InitialMoneyTrigger>();
  }
  auto* money = pile->AddComponent<InitialMoney>();
  w.EndLoad();
  return money;
}

TEST(ItemsStartingMoney, TheCollectedCountHidesBundlesFromTheBottom) {
  struct Case {
    int stored;  // -1: no key yet
    int bundles;
    int hidden;
  };
  // Hidden is the stored count limited to the range from 0 to the number of bundles: 3 hides
  // children 0 to 2, 9 hides just the 5 there are, and -4 hides none.
  const Case cases[] = {{-1, 5, 0}, {0, 5, 0}, {3, 5, 3}, {5, 5, 5}, {9, 5, 5}, {-4, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    sy::World w;
    if (c.stored != -1) w.prefs().SetInt("InitialMoney", c.stored);
    InitialMoney* money = MakeStartingPile(w, c.bundles);
    EXPECT_TRUE(w.prefs().HasKey("InitialMoney"));
    // The limit applies to what is shown and not to the key: 9 and -4 stay stored as they were,
    // while a missing key is created as 0.
    EXPECT_EQ(w.prefs().GetInt("InitialMoney", -99), c.stored == -1 ? 0 : c.stored);
    for (int i = 0; i < c.bundles; ++i) {
      const sy::Node* b = money->node().GetChild(i);
      EXPECT_EQ(b->activeSelf(), i >= c.hidden) << "bundle " << i;
      ExpectNear(b->localPosition(), {0, 0.6f * i, 0});
    }
  }
}

TEST(ItemsStartingMoney, ACollectedBundlePaysIsCountedAndGoesInOneStepAndStaysGoneOnRestart) {
  const testing::TempDir dir;
  const auto prefsFile = dir.path() / "prefs.json";
  {
    // The block ends this world before the second one opens the same folder, so the second can
    // know the coins and the count only from what was saved.
    sy::World w(testing::Folders(dir.path(), prefsFile));
    InitialMoney* money = MakeStartingPile(w, 5);
    Player p = MakePlayer(w);
    w.Tick(kStep);
    sy::Ref<sy::Node> bottom = money->node().GetChild(0);
    p.root->SetPosition(money->node().position());  // touches the bottom bundles
    bool paidBeforeGone = false;
    for (int i = 0; i < 40; ++i) {
      w.Tick(kStep);
      // Paid exactly in the step it leaves: never gone unpaid, never paid and kept.
      paidBeforeGone = paidBeforeGone || (MCoin::Coin() > 0 && bottom);
      // The player may reach several bundles at once, so the total can jump past 10. What has to
      // hold is that the first coins and the loss of the bottom bundle fall in the same tick.
      EXPECT_EQ(MCoin::Coin() >= 10, !bottom) << "tick " << i;
    }
    EXPECT_FALSE(paidBeforeGone);
    // How many bundles are collected depends on the reach of the player's collider, so the count
    // is read back and the rest derived from it: 2 collected would mean 20 coins and 3 children
    // left.
    const int collected = w.prefs().GetInt("InitialMoney");
    EXPECT_GE(collected, 1);
    EXPECT_EQ(MCoin::Coin(), 10 * collected);
    EXPECT_EQ(money->node().childCount(), 5 - collected);
  }
  sy::World again(testing::Folders(dir.path(), prefsFile));
  const int collected = again.prefs().GetInt("InitialMoney");
  InitialMoney* money = MakeStartingPile(again, 5);
  int shown = 0;
  for (const sy::Node* b : money->node().children()) shown += b->activeSelf() ? 1 : 0;
  EXPECT_EQ(shown, 5 - collected);
  EXPECT_EQ(MCoin::Coin(), 10 * collected);
}

TEST(ItemsStartingMoney, ABundleIsCollectedOnceAndOnlyByThePlayer) {
  sy::World w;
  InitialMoney* money = MakeStartingPile(w, 1);
  Player p = MakePlayer(w);
  sy::Node* stranger = w.CreateNode("Cart");
  stranger->AddComponent<sy::Rigidbody>()->isKinematic = true;
  stranger->AddComponent<sy::BoxCollider>();
  stranger->SetPosition(money->node().position());
  RunSeconds(w, 0.5f);
  EXPECT_EQ(MCoin::Coin(), 0);
  p.root->SetPosition(money->node().position());
  w.Tick(kStep);
  p.root->SetPosition(kAway);
  w.Tick(kStep);
  p.root->SetPosition(money->node().position());
  RunSeconds(w, 1);
  EXPECT_EQ(MCoin::Coin(), 10);
  EXPECT_EQ(w.prefs().GetInt("InitialMoney"), 1);
}

// --- bonus pickups ---

TEST(ItemsBonusMoney, EveryEntryPaysAHundredAndThePickupShrinksAway) {
  sy::World w;
  w.BeginLoad();
  Player p = MakePlayer(w);
  p.root->AddComponent<sy::BoxCollider>()->center = {0, 0.5f, 0.3f};  // both enter at once
  sy::Node* pickup = w.CreateNode("Bonus");
  pickup->SetPosition({0, 0, 0});
  sy::Node* zone = w.CreateNode("Zone", pickup);
  auto* trigger = zone->AddComponent<sy::BoxCollider>();
  trigger->isTrigger = true;
  trigger->size = {2, 2, 2};
  zone->AddComponent<TriggerToGetMoney>();
  w.EndLoad();
  w.Tick(kStep);
  p.root->SetPosition({0, 0, 0});
  w.Tick(kStep);
  EXPECT_EQ(MCoin::Coin(), 100);  // two colliders entering together pay once
  RunSeconds(w, 0.1f);
  EXPECT_LT(pickup->localScale().x, 1);
  // One step outside ends the first visit, so the return counts as a new entry and pays another
  // 100, although the pickup is already shrinking.
  p.root->SetPosition(kAway);
  w.Tick(kStep);
  p.root->SetPosition({0, 0, 0});
  w.Tick(kStep);
  EXPECT_EQ(MCoin::Coin(), 200);  // again while it shrinks
  RunSeconds(w, 0.4f);
  ExpectNear(pickup->localScale(), {0, 0, 0});
}

TEST(ItemsMoneyScene, TheSceneCheckNamesBadPickups) {
  struct Case {
    const char* objects;
    const char* expected;
  };
  // Each scene breaks one rule: a bundle whose box is not a trigger, a starting bundle with no
  // pile above it, and a bonus zone at the root with no parent to shrink.
  const Case cases[] = {
      {R"({"name": "Coin", "components": [{"type": "BoxCollider"}, {"type": "MoneyControl"}]})",
       "Coin: MoneyControl requires"},
      {R"({"name": "Loose", "components": [{"type": "BoxCollider", "isTrigger": true},
          {"type": "InitialMoneyTrigger"}]})",
       "the parent has no InitialMoney"},
      {R"({"name": "Bonus", "components": [{"type": "BoxCollider", "isTrigger": true},
          {"type": "TriggerToGetMoney"}]})",
       "has no parent"},
  };
  for (const Case& c : cases) {
    sy::World w;
    const std::string scene = std::string(R"({"format": 1, "objects": [)") + c.objects + "]}";
    const sy::LoadResult r = sy::LoadSceneFromString(w, scene, "money.json");
    ASSERT_FALSE(r.ok()) << c.expected;
    EXPECT_NE(r.Message().find(c.expected), std::string::npos) << r.Message();
  }
}

}  // namespace
}  // namespace game
