#pragma once
// A finger steering the runner sideways toward a world x, as a player drags
// on a runner road: press low in the middle of the screen, then slide the
// pointer each frame by an amount proportional to the distance still to go.
// The runner turns the pointer's recent travel into its sideways speed, so a
// steady slide is a steady swerve and holding still lets it settle. The
// finger lifts and presses again before it would leave the screen.
#include "engine/math.h"

namespace sy {
class World;
}

namespace game {

class PilotInput;

class RunnerFinger {
 public:
  // Pointer pixels per second for each world unit still to go: the runner
  // then closes the gap in about a third of a second.
  static constexpr float kGain = 86;
  // At most this many pixels a second: a swerve of about 24 units a second,
  // well inside the runner's cap whatever the frame rate.
  static constexpr float kMaxSlide = 700;
  static constexpr float kEdge = 0.08f;  // screen fraction kept clear at either side

  // One frame of steering toward world x `targetX` (kept within the road's
  // edges). Returns the distance still to go; the finger stays down.
  float Toward(sy::World& world, PilotInput& input, float targetX);

 private:
  sy::Vec2 pointer_{0};  // where the finger is, before rounding to an event
};

}  // namespace game
