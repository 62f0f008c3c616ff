#pragma once
// Plays the game through the input a player has, one queued step after the
// other. On the site it walks through the joystick, as a thumb would: a press
// off the controls, a short drag towards the next point as the camera sees it
// (re-aimed every frame, so sliding along a wall still gets there), and a
// release on arrival. On a runner road it steers with a sideways drag
// (RunnerFinger), and on the selling road it heads for the buyers whose signs
// are green (BuyerAim). For whole-game tests and the autoplay bot; what it
// queued can be kept as an input script (Record).
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/math.h"
#include "sim/pilot_input.h"
#include "sim/runner_finger.h"

namespace sy {
class World;
}

namespace game {

class WalkPilot {
 public:
  static constexpr float kArrive = 0.4f;   // close enough to a point, in world units
  static constexpr float kDrag = 40;       // pixels: inside the joystick's rim, so its base stays
  static constexpr float kStuckAfter = 3;  // seconds without getting closer
  static constexpr float kSettle = 1.2f;   // the runner glides onto its road first
  // The thumb stays on the joystick this long after an entrance took the
  // player, so a replay whose walk lags a little still walks in.
  static constexpr float kEntryHold = 0.5f;
  static constexpr float kSteerArrive = 0.2f;
  static constexpr float kSellFor = 300;  // seconds of selling road before giving up

  using Condition = std::function<bool(sy::World&)>;
  using TargetX = std::function<float(sy::World&)>;

  // Queues a walk to the ground point `xz` (world x, z). Waits while the
  // player is on a runner road.
  void WalkTo(sy::Vec2 xz);
  // Queues a walk towards `xz` that ends when a road entrance takes the player.
  void Enter(sy::Vec2 xz);
  // Queues standing still on the site for `seconds` of game time.
  void Wait(float seconds);
  // Queues standing still until `done` holds; an error after `timeout` seconds.
  void WaitUntil(Condition done, std::string what, float timeout);
  // Queues steering the runner to world x (`target` is asked once, when the
  // step begins), then letting go.
  void SteerTo(float x);
  void SteerTo(TargetX target);
  // Queues serving buyers on the selling road until the player is back on
  // the site.
  void Sell();
  // Queues a comment for the recorded script; `reached`, when given, is
  // called when the run gets there (a test's checkpoint).
  void Note(std::string text, std::function<void(sy::World&)> reached = {});

  // Feeds this frame's pointer input; call before every tick. False once every
  // queued step is done, or on failure (then `error()` says what went wrong).
  bool BeforeFrame(sy::World& world);

  bool done() const { return steps_.empty(); }
  const std::string& error() const { return error_; }

  // Keeps every queued event as an input-script line.
  void Record(bool on) { input_.Record(on); }
  const std::vector<std::string>& recorded() const { return input_.lines(); }

 private:
  enum class Kind { walk, enter, wait, waitUntil, steer, sell, note };
  struct Step {
    Kind kind = Kind::wait;
    sy::Vec2 target{0};
    float seconds = 0;
    Condition until;
    TargetX targetX;
    std::function<void(sy::World&)> reached;
    std::string text;
    bool begun = false;
  };

  Step& Push(Kind kind);
  // One frame of each kind; true when the step is over.
  bool Walk(sy::World& world, Step& step);
  bool SteerStep(sy::World& world, Step& step);
  bool SellStep(sy::World& world, Step& step);
  void Fail(sy::World& world, std::string why);

  std::deque<Step> steps_;
  PilotInput input_;
  RunnerFinger finger_;
  bool idle_ = true;       // walking the site (else on a runner road)
  float onRoad_ = 0;       // seconds since the player entered the current road
  bool holding_ = false;   // the entry's thumb is still down
  float best_ = 0;         // nearest distance to the current target so far
  float sinceBetter_ = 0;  // seconds since it last got nearer
  std::string error_;
};

}  // namespace game
