// The coin purse on "Coin", its label, the coin icon pulse and the background fit.
#include <gtest/gtest.h>

#include <limits>

#include "core/m_coin.h"
#include "engine/prefs.h"
#include "engine/sinks.h"
#include "engine/tween.h"
#include "tests/game/core_scene.h"
#include "tests/game/core_temp_dir.h"

namespace game {
namespace {

using testing::BuildCoreScene;
using testing::CoreScene;
using testing::RunFor;

// Builds the core scene in a fresh world for each test and lets one second pass, so a test starts
// with the icon at rest and one haptic pulse already counted.
class CoinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s = BuildCoreScene(world);
    RunFor(world, 1);  // the start-up pulse and the haptic lock are over
  }
  float IconScale() const { return s.coinIcon->localScale().x; }
  sy::World world;
  CoreScene s;
};

TEST_F(CoinTest, FirstLaunchShowsZeroAndCreatesTheKey) {
  EXPECT_EQ(s.coinText->text, "0");
  ASSERT_TRUE(world.prefs().HasKey("Coin"));
  // The fallback of -1 tells a stored 0 from a missing key.
  EXPECT_EQ(world.prefs().GetInt("Coin", -1), 0);
  EXPECT_FALSE(world.prefs().dirty());  // saved at once
}

TEST_F(CoinTest, AmountsAreAddedWithoutClampingAndTheLabelFollows) {
  struct Case {
    int start, num, balance;
    const char* label;
  };
  // A negative balance is kept, so 3 - 5 is stored as -2 and not as 0. At the top of the range the
  // sum stops: max - 5 + 100 gives max instead of overflowing.
  const Case cases[] = {
      {0, 0, 0, "0"},
      {3, -5, -2, "-2"},
      {2, -5, -3, "-3"},
      {120, 10, 130, "130"},
      {1234567, 1, 1234568, "1234568"},
      {std::numeric_limits<int>::max() - 5, 100, std::numeric_limits<int>::max(), "2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    MCoin::Coin(c.start);
    MCoin::GetCoin(c.num);
    EXPECT_EQ(MCoin::Coin(), c.balance);
    EXPECT_EQ(world.prefs().GetInt("Coin"), c.balance);
    EXPECT_EQ(s.coinText->text, c.label);
  }
}

TEST_F(CoinTest, APulseSwellsTheIconToOnePointTwoAndBackInPointFourSeconds) {
  MCoin::GetCoin(0);  // a refresh pulses too
  EXPECT_EQ(world.haptics().PulseCount(), 2u);
  RunFor(world, 0.1f);
  EXPECT_GT(IconScale(), 1.05f);
  EXPECT_LT(IconScale(), 1.2f);
  // This brings the time to 0.22 s, just past the 0.2 s peak. The last run ends at 0.52 s, after
  // the 0.4 s pulse is over.
  RunFor(world, 0.12f);
  EXPECT_GT(IconScale(), 1.15f);  // the falling half has begun
  RunFor(world, 0.3f);
  EXPECT_FLOAT_EQ(IconScale(), 1.f);
  EXPECT_EQ(world.tweens().Count(), 0u);
}

TEST_F(CoinTest, TenPaymentsInOneTickGiveOneHapticPulseAndOneRisingPulse) {
  MCoin::Coin(50);
  const size_t pulses = world.haptics().PulseCount();
  // No tick runs between the calls, so the haptic lock lets one pulse through, and each new rise
  // replaces the running tween instead of adding a second.
  for (int i = 0; i < 10; ++i) MCoin::GetCoin(-1);
  EXPECT_EQ(MCoin::Coin(), 40);
  EXPECT_EQ(world.haptics().PulseCount(), pulses + 1);
  EXPECT_EQ(world.tweens().Count(), 1u);
  EXPECT_TRUE(MCoin::scale->IsActive());
}

TEST_F(CoinTest, ANewPaymentDuringTheRiseRestartsItFromOne) {
  MCoin::GetCoin(1);
  RunFor(world, 0.1f);
  const float risen = IconScale();
  MCoin::GetCoin(1);
  // At 0.02 s into the new rise the scale must be below what the first reached in 0.1 s; had the
  // first rise run on, it would be higher.
  world.Tick(0.02f);
  EXPECT_LT(IconScale(), risen);
  RunFor(world, 0.5f);
  EXPECT_FLOAT_EQ(IconScale(), 1.f);
}

TEST_F(CoinTest, TheBackgroundFollowsTheLabelWidthInTheSameStepAsTheText) {
  world.Tick(0.02f);
  const float narrow = s.coinBG->rect().width;
  EXPECT_FLOAT_EQ(narrow, s.coinText->preferredWidth() + 65);
  // No frame is drawn with the new number overflowing the old background.
  MCoin::GetCoin(1234567);
  EXPECT_GT(s.coinBG->rect().width, narrow);
  EXPECT_FLOAT_EQ(s.coinBG->rect().width, s.coinText->preferredWidth() + 65);
  world.Tick(0.02f);
  EXPECT_FLOAT_EQ(s.coinBG->rect().width, s.coinText->preferredWidth() + 65);
  EXPECT_FLOAT_EQ(s.coinBG->rect().height, 60);
  // The balance falls to 7, a single digit like the first 0, so the background returns to its
  // first width.
  MCoin::GetCoin(-1234560);
  EXPECT_FLOAT_EQ(s.coinBG->rect().width, narrow);
}

TEST(CoinStore, TheBalancePersistsOnCoinAcrossLaunches) {
  testing::TempDir dir;
  const sy::WorldOptions options = testing::Folders({}, dir.path() / "prefs.json");
  {
    // The block ends the first world before the second opens the same file, so the second has to
    // read 0 + 250 - 30 = 220 from disk.
    sy::World world(options);
    BuildCoreScene(world);
    MCoin::GetCoin(250);
    MCoin::GetCoin(-30);
  }
  sy::World world(options);
  const CoreScene s = BuildCoreScene(world);
  EXPECT_EQ(MCoin::Coin(), 220);
  EXPECT_EQ(world.prefs().GetInt("Coin"), 220);
  EXPECT_EQ(s.coinText->text, "220");
}

}  // namespace
}  // namespace game
