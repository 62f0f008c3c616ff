#pragma once
// The joystick's geometry, in canvas units: a knob that follows the finger
// within the rim and a base that creeps after a finger beyond it, plus the
// smoothed stick strength the walk animation reads.
#include "engine/math.h"

namespace game {

struct RockerConstants {
  static constexpr float kRimRadius = 50;
  static constexpr float kBaseCreep = 5;  // per held frame, while the finger is beyond the rim
  static constexpr float kDeadZone = 0.1f;
  static constexpr float kStrengthOffset = 0.5f;
  static constexpr float kSmoothRate = 10;   // per second
  static constexpr float kDirScale = 0.02f;  // so the rim reads as length 1
};

// What one held frame works on: the two circles' local positions and the
// stick's outputs, carried from frame to frame.
struct RockerState {
  sy::Vec3 base{0};
  sy::Vec3 knob{0};
  sy::Vec3 dir{0};  // knob minus base after the latest held frame
  float speed = 0;
  float currentAnmSpeed = 0;
};

// One held frame with the finger at `pointer` (canvas units); `frameDelta` in seconds.
void RockerHoldStep(RockerState& s, sy::Vec2 pointer, float frameDelta);

// Unit vector, or zero for a zero vector.
sy::Vec3 SafeNormalize(sy::Vec3 v);

}  // namespace game
