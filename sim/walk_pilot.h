#pragma once
// Walks the idle player about the site through the joystick, as a thumb
// would: a press off the controls, a short drag towards the next point as the
// camera sees it (re-aimed every frame, so sliding along a wall still gets
// there), and a release on arrival. Waits while the player is on a runner
// road. For whole-game tests and, later, the autoplay bot: it only ever
// touches the input a player touches.
#include <deque>
#include <string>

#include "engine/math.h"

namespace sy {
class World;
}

namespace game {

class WalkPilot {
 public:
  static constexpr float kArrive = 0.4f;   // close enough to a point, in world units
  static constexpr float kDrag = 40;       // pixels: inside the joystick's rim, so its base stays
  static constexpr float kStuckAfter = 3;  // seconds without getting closer

  // Queues a walk to the ground point `xz` (world x, z).
  void WalkTo(sy::Vec2 xz);
  // Queues standing still for `seconds` of game time.
  void Wait(float seconds);

  // Feeds this frame's pointer input; call before every tick. False once every
  // queued step is done, or when the player made no progress for kStuckAfter
  // seconds (then `error()` says where).
  bool BeforeFrame(sy::World& world);

  bool done() const { return steps_.empty(); }
  const std::string& error() const { return error_; }

 private:
  struct Step {
    bool walk = false;
    sy::Vec2 target{0};
    float seconds = 0;
  };
  void Release(sy::World& world);

  std::deque<Step> steps_;
  bool pressed_ = false;
  float best_ = 0;         // nearest distance to the current target so far
  float sinceBetter_ = 0;  // seconds since it last got nearer
  std::string error_;
};

}  // namespace game
