// Walking direction relative to the camera's heading, speed by upgrade level, the model's turn.
#include <gtest/gtest.h>

#include "player/walk_math.h"

namespace game {
namespace {

TEST(PlayerWalkMath, StickUpWalksAlongTheCamerasGroundForward) {
  struct Case {
    float yaw;
    sy::Vec3 stick;
    sy::Vec3 ground;
  };
  const float s = std::sqrt(0.5f);
  const Case cases[] = {
      {0, {0, 1, 0}, {0, 0, 1}},    {0, {1, 0, 0}, {1, 0, 0}},          {90, {0, 1, 0}, {1, 0, 0}},
      {90, {1, 0, 0}, {0, 0, -1}},  {180, {0, 0.5f, 0}, {0, 0, -0.5f}}, {45, {0, 1, 0}, {s, 0, s}},
      {-90, {0, 1, 0}, {-1, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaw);
    const sy::Vec3 g = GroundDirection(c.yaw, c.stick);
    EXPECT_NEAR(glm::distance(g, c.ground), 0, 1e-5f) << g.x << " " << g.y << " " << g.z;
  }
  // The default camera's yaw: forward of a camera rotated (50, 31.5, 0), flattened.
  const sy::Vec3 camForward = sy::EulerToQuat({50, 31.5f, 0}) * sy::kForward;
  const sy::Vec3 flat = glm::normalize(sy::Vec3(camForward.x, 0, camForward.z));
  EXPECT_NEAR(glm::distance(GroundDirection(31.5f, {0, 1, 0}), flat), 0, 1e-5f);
}

TEST(PlayerWalkMath, SpeedGrowsByTwoHundredthsPerLevel) {
  const std::pair<int, float> cases[] = {{0, 0.36f}, {1, 0.38f}, {3, 0.42f}, {20, 0.76f}};
  for (auto [level, speed] : cases) EXPECT_NEAR(MoveSpeedAtLevel(level), speed, 1e-6f) << level;
}

TEST(PlayerWalkMath, ModelTurnsPartWayAndArrivesWithFactorOne) {
  const sy::Quat start(1, 0, 0, 0);
  const sy::Quat right = TurnTowards(start, {1, 0, 0}, 1);
  EXPECT_NEAR(glm::distance(right * sy::kForward, sy::Vec3(1, 0, 0)), 0, 1e-5f);
  const sy::Quat part = TurnTowards(start, {1, 0, 0}, 0.2f);  // one physics tick: 0.02 x 10
  const sy::Vec3 f = part * sy::kForward;
  EXPECT_GT(f.x, 0.1f);
  EXPECT_LT(f.x, 0.5f);
  EXPECT_NEAR(f.y, 0, 1e-6f);  // stays upright
  EXPECT_NEAR(glm::length(part), 1, 1e-6f);
  // Factors above 1 clamp.
  const sy::Quat done = TurnTowards(start, {0, 0, -1}, 5);
  EXPECT_NEAR(glm::distance(done * sy::kForward, sy::Vec3(0, 0, -1)), 0, 1e-5f);
  // From yaw 100 to yaw 260 the short way passes yaw 180, whichever sign the
  // current rotation is stored with.
  const sy::Vec3 towards260 = sy::EulerToQuat({0, 260, 0}) * sy::kForward;
  for (const sy::Quat from : {sy::EulerToQuat({0, 100, 0}), -sy::EulerToQuat({0, 100, 0})}) {
    const sy::Quat half = TurnTowards(from, towards260, 0.5f);
    EXPECT_NEAR(glm::distance(half * sy::kForward, sy::Vec3(0, 0, -1)), 0, 1e-4f);
  }
}

}  // namespace
}  // namespace game
