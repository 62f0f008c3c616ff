/*
 * Computes walking speed, heading and turn from the arguments alone, with no stored state.
 */
#include "player/walk_math.h"

#include <algorithm>

namespace game {

float MoveSpeedAtLevel(int level) {
  // Level 5 gives 0.36 + 0.02 * 5 = 0.46.
  return WalkConstants::kBaseSpeed + WalkConstants::kSpeedPerLevel * static_cast<float>(level);
}

sy::Vec3 GroundDirection(float cameraYawDegrees, sy::Vec3 stickDir) {
  const sy::Quat q = glm::angleAxis(glm::radians(cameraYawDegrees), sy::kUp);
  return q * sy::Vec3(stickDir.x, 0, stickDir.y);
}

sy::Quat TurnTowards(const sy::Quat& current, sy::Vec3 v, float factor) {
  const float t = std::clamp(factor, 0.f, 1.f);
  const sy::Quat target = sy::LookRotation(v, sy::kUp);
  // Take the short way round: q and -q are the same rotation.
  const sy::Quat to = glm::dot(current, target) < 0 ? -target : target;
  // The weighted sum is generally shorter than unit length, hence the normalising before it serves
  // as a rotation.
  const sy::Quat mixed = current * (1 - t) + to * t;
  return glm::normalize(mixed);
}

}  // namespace game
