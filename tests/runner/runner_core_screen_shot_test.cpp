// The screenshot key takes turns freezing and releasing the game, and gives
// back the speed the game had.
#include <gtest/gtest.h>

#include "core/screen_shot.h"
#include "engine/input.h"
#include "engine/sinks.h"
#include "engine/world.h"

namespace game {
namespace {

// Feeds "P" key events into a world and compares time scale and clock after each press, with the
// devKeys option fixed before the world is built.
TEST(ScreenShotToggleTest, EveryOtherPressLetsTheGameRunOnAtItsSpeed) {
  sy::WorldOptions o;
  o.devKeys = true;
  sy::World w(o);
  auto* shot = w.CreateNode("Dev")->AddComponent<ScreenShot>();
  // Half speed tells giving back the saved speed apart from a plain reset to 1.
  w.time().timeScale = 0.5f;
  auto pressP = [&] {
    w.input().QueueKeyDown("P");
    w.Tick(0.02f);
    // Down and up each get their own tick, so the next call counts as a new press.
    w.input().QueueKeyUp("P");
    w.Tick(0.02f);
  };
  pressP();
  EXPECT_TRUE(shot->frozen());
  EXPECT_EQ(w.time().timeScale, 0.f);
  const double frozenAt = w.time().time;
  w.Tick(0.1f);
  EXPECT_EQ(w.time().time, frozenAt);
  pressP();
  EXPECT_FALSE(shot->frozen());
  EXPECT_EQ(w.time().timeScale, 0.5f);
  pressP();
  EXPECT_EQ(w.time().timeScale, 0.f);
}

TEST(ScreenShotToggleTest, WithoutDeveloperKeysPDoesNothing) {
  sy::WorldOptions o;
  o.devKeys = false;
  sy::World w(o);
  w.CreateNode("Dev")->AddComponent<ScreenShot>();
  w.input().QueueKeyDown("P");
  w.Tick(0.02f);
  EXPECT_EQ(w.time().timeScale, 1.f);
  EXPECT_EQ(w.log().Count(), 0u);
}

}  // namespace
}  // namespace game
