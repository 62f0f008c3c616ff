// Joystick geometry of one held frame: knob inside and on the rim, the
// creeping base and the smoothed strength.
#include <gtest/gtest.h>

#include "player/rocker_math.h"

namespace game {
namespace {

constexpr float kFrame = 1.f / 60;

struct HoldCase {
  const char* name;
  sy::Vec2 finger;  // relative to a base at the origin
  sy::Vec3 knob;
  sy::Vec3 base;
  float rawSpeed;  // before smoothing: deflection, 1 beyond the rim
};

TEST(PlayerRockerMath, KnobFollowsInsideTheRimAndStaysOnItBeyond) {
  const HoldCase cases[] = {
      {"centre", {0, 0}, {0, 0, 0}, {0, 0, 0}, 0},
      {"inside", {25, 0}, {25, 0, 0}, {0, 0, 0}, 0.5f},
      {"dead zone", {4, 0}, {4, 0, 0}, {0, 0, 0}, 0.08f},
      {"just inside", {0, 49.9f}, {0, 49.9f, 0}, {0, 0, 0}, 0.998f},
      {"on the rim", {0, 50}, {0, 50, 0}, {0, 0, 0}, 1},
      {"far", {-300, -400}, {-30, -40, 0}, {0, 0, 0}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RockerState s;
    RockerHoldStep(s, c.finger, kFrame);
    EXPECT_NEAR(glm::distance(s.knob, c.knob), 0, 1e-4f);
    EXPECT_NEAR(glm::distance(s.base, c.base), 0, 1e-4f);  // dir was zero: no creep yet
    EXPECT_NEAR(glm::distance(s.dir, c.knob - c.base), 0, 1e-4f);
    // One frame of smoothing from zero towards deflection + 0.5 (or 0 in the dead zone).
    const float target = c.rawSpeed > 0.1f ? c.rawSpeed + 0.5f : 0;
    EXPECT_NEAR(s.currentAnmSpeed, target * kFrame * 10, 1e-5f);
  }
}

TEST(PlayerRockerMath, FingerBeyondTheRimDragsTheBaseFiveUnitsPerFrame) {
  RockerState s;
  s.base = {300, 200, 0};
  for (int frame = 1; frame <= 10; ++frame) {
    RockerHoldStep(s, {500, 200}, kFrame);
    // The first frame has no previous direction, so the base starts creeping one frame later.
    EXPECT_NEAR(s.base.x, 300 + 5 * (frame - 1), 1e-3f) << frame;
    EXPECT_NEAR(s.base.y, 200, 1e-4f);
  }
  EXPECT_NEAR(s.dir.x * RockerConstants::kDirScale, 0.9f, 1e-4f);
  EXPECT_NEAR(s.dir.y, 0, 1e-4f);
}

TEST(PlayerRockerMath, StrengthSettlesAtOneFromHalfDeflectionAndDecaysInTheDeadZone) {
  RockerState s;
  for (int i = 0; i < 120; ++i) RockerHoldStep(s, {25, 0}, kFrame);
  EXPECT_NEAR(s.speed, 1, 1e-4f);
  EXPECT_NEAR(s.currentAnmSpeed, 1, 1e-3f);  // towards 0.5 + 0.5
  for (int i = 0; i < 120; ++i) RockerHoldStep(s, {4, 0}, kFrame);
  EXPECT_LT(s.speed, 0.01f);
  EXPECT_NEAR(s.dir.x * RockerConstants::kDirScale, 0.08f, 1e-5f);  // direction still reads

  RockerState quarter;
  for (int i = 0; i < 240; ++i) RockerHoldStep(quarter, {10, 0}, kFrame);
  EXPECT_NEAR(quarter.speed, 0.7f, 1e-3f);  // 0.2 deflection + 0.5
}

TEST(PlayerRockerMath, LongFramesSmoothAtMostAllTheWay) {
  RockerState s;
  RockerHoldStep(s, {40, 0}, 0.5f);  // factor 5 clamps to 1
  EXPECT_NEAR(s.currentAnmSpeed, 1.3f, 1e-5f);
  EXPECT_FLOAT_EQ(s.speed, 1);
}

}  // namespace
}  // namespace game
