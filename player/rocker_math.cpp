/*
 * Moves the stick through one held frame: places the knob, lets the base follow, eases the
 * strength, and takes the direction last so that it uses both final positions.
 */
#include "player/rocker_math.h"

#include <algorithm>

namespace game {

sy::Vec3 SafeNormalize(sy::Vec3 v) {
  const float len = glm::length(v);
  return len > 1e-6f ? v / len : sy::Vec3(0);
}

void RockerHoldStep(RockerState& s, sy::Vec2 pointer, float frameDelta) {
  using K = RockerConstants;
  const sy::Vec3 p(pointer, 0);
  const sy::Vec3 b = s.base;
  const float d = glm::distance(p, b);
  if (d < K::kRimRadius) {
    s.knob = p;
    s.speed = d / K::kRimRadius;
  } else {
    s.speed = 1;
    s.knob = b + SafeNormalize(p - b) * K::kRimRadius;
    // Creeps along last frame's stick direction, which lags the finger by one frame.
    s.base = b + SafeNormalize(s.dir) * K::kBaseCreep;
  }
  const float target = s.speed > K::kDeadZone ? s.speed + K::kStrengthOffset : 0.f;
  // Full deflection aims at 1.5, so the capped speed reaches 1 early. A 0.02 s frame closes 0.2 of
  // the gap.
  const float t = std::min(frameDelta * K::kSmoothRate, 1.f);
  s.currentAnmSpeed += (target - s.currentAnmSpeed) * std::max(t, 0.f);
  s.speed = std::min(s.currentAnmSpeed, 1.f);
  s.dir = s.knob - s.base;
}

}  // namespace game
