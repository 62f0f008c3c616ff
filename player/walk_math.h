#pragma once
// Idle-mode walking maths: the stick's screen direction turned into a ground
// direction relative to the camera's heading, the speed bought with upgrade 0,
// and the model's smooth turn.
#include "engine/math.h"

namespace game {

struct WalkConstants {
  static constexpr float kBaseSpeed = 0.36f;      // world units per physics tick at full deflection
  static constexpr float kSpeedPerLevel = 0.02f;  // per level of upgrade button 0
  static constexpr float kTurnRate = 10;          // per second of physics time
};

float MoveSpeedAtLevel(int level);

// (dir.x, 0, dir.y) turned about the vertical axis by `cameraYawDegrees`:
// screen up becomes the camera's forward direction on the ground.
sy::Vec3 GroundDirection(float cameraYawDegrees, sy::Vec3 stickDir);

// Normalised linear interpolation from `current` towards looking along `v`
// (world up kept up) by `factor`, clamped to 0..1.
sy::Quat TurnTowards(const sy::Quat& current, sy::Vec3 v, float factor);

}  // namespace game
