/*
 * Works through a queue of steps, turning the front one into pointer input each frame. The public
 * methods append steps, and BeforeFrame, called before each tick, notices changes between site and
 * road, runs any notes that are due, and gives the front step one frame through Walk, SteerStep,
 * SellStep or a short case of its own. A finished step is popped and the progress state reset for
 * the next. A failure sets the error, lifts the pointer and stops the pilot for good.
 */
#include "sim/walk_pilot.h"

#include <cmath>
#include <optional>
#include <sstream>
#include <utility>

#include "engine/input.h"
#include "engine/node.h"
#include "engine/world.h"
#include "player/player_move.h"
#include "runner/runner_player_move.h"
#include "sim/buyer_aim.h"

namespace game {

namespace {

// Where the thumb goes down: the lower middle of the screen, clear of the HUD.
sy::Vec2 PressPoint(const sy::World& w) {
  return {w.options().screenWidth * 0.5f, w.options().screenHeight * 0.3f};
}

std::string Where(sy::Vec2 p) {
  std::ostringstream s;
  s << "(" << p.x << ", " << p.y << ")";
  return s.str();
}

}  // namespace

WalkPilot::Step& WalkPilot::Push(Kind kind) {
  Step& step = steps_.emplace_back();
  step.kind = kind;
  return step;
}

void WalkPilot::WalkTo(sy::Vec2 xz) {
  Push(Kind::walk).target = xz;
}

void WalkPilot::Enter(sy::Vec2 xz) {
  Push(Kind::enter).target = xz;
}

void WalkPilot::Wait(float seconds) {
  Push(Kind::wait).seconds = seconds;
}

void WalkPilot::WaitUntil(Condition done, std::string what, float timeout) {
  Step& step = Push(Kind::waitUntil);
  step.until = std::move(done);
  step.text = std::move(what);
  step.seconds = timeout;
}

// Leaves targetX empty, which tells SteerStep to use the stored x as it is.
void WalkPilot::SteerTo(float x) {
  Push(Kind::steer).target.x = x;
}

void WalkPilot::SteerTo(TargetX target) {
  Push(Kind::steer).targetX = std::move(target);
}

void WalkPilot::Sell() {
  Push(Kind::sell);
}

void WalkPilot::Note(std::string text, std::function<void(sy::World&)> reached) {
  Step& step = Push(Kind::note);
  step.text = std::move(text);
  step.reached = std::move(reached);
}

void WalkPilot::Fail(sy::World& world, std::string why) {
  error_ = "walk pilot: " + std::move(why);
  input_.Up(world);
}

bool WalkPilot::BeforeFrame(sy::World& world) {
  if (!error_.empty()) return false;
  const PlayerMove* walker = PlayerMove::playerMove.get();
  // A runner road takes the walking controller away; it comes back on the site.
  const bool idle = walker && walker->mainCamera;
  if (idle != idle_) {
    // What the thumb was doing belonged to the other mode; a walk into an
    // entrance lets go a moment later.
    holding_ = !idle && input_.pressed();
    if (!holding_) input_.Up(world);
    idle_ = idle;
    onRoad_ = 0;
  }
  const float dt = world.time().deltaTime;
  if (!idle_) onRoad_ += dt;
  if (holding_) {
    // The queue stands still during the hold, so the step that led onto the road ends after it.
    if (onRoad_ < kEntryHold) return true;
    holding_ = false;
    input_.Up(world);
  }
  while (!steps_.empty() && steps_.front().kind == Kind::note) {
    // The note leaves the queue before its callback runs, so for a last note done() is already
    // true there.
    const Step note = std::move(steps_.front());
    steps_.pop_front();
    input_.Comment(world, note.text);
    if (note.reached) note.reached(world);
  }
  if (steps_.empty()) {
    input_.Up(world);
    return false;
  }
  // A reference into the deque: steps appended by a callback leave it valid, but popping the front
  // does not.
  Step& step = steps_.front();
  bool over = false;
  switch (step.kind) {
    case Kind::walk:
    case Kind::enter:
      if (!idle_) {
        // On a road, Enter has done its job, while a plain walk stays queued and resumes on the
        // site.
        over = step.kind == Kind::enter;  // taken onto a road: the walk is done
        input_.Up(world);
      } else if (walker->limitMove) {  // the camera is away on a showcase
        input_.Up(world);
        // Time spent unable to move must not count towards being stuck.
        sinceBetter_ = 0;
      } else {
        over = Walk(world, step);
      }
      break;
    case Kind::wait:
      input_.Up(world);
      // The step's own seconds are used up as the time left, and they run down on the site alone.
      if (idle_) over = (step.seconds -= dt) <= 0;
      break;
    case Kind::waitUntil:
      input_.Up(world);
      // The condition is asked before the time is charged, so coming true on the very last frame
      // still counts as success.
      over = step.until(world);
      if (!over && (step.seconds -= dt) <= 0) Fail(world, "gave up waiting for " + step.text);
      break;
    case Kind::steer:
      over = SteerStep(world, step);
      break;
    case Kind::sell:
      over = SellStep(world, step);
      break;
    // The loop above has already taken the notes off the front.
    case Kind::note:
      break;
  }
  if (!error_.empty()) return false;
  if (over) {
    steps_.pop_front();
    best_ = 0;
    sinceBetter_ = 0;
  }
  return true;
}

bool WalkPilot::Walk(sy::World& world, Step& step) {
  const PlayerMove* walker = PlayerMove::playerMove.get();
  const sy::Node* camera = walker->mainCamera ? &walker->mainCamera->node() : nullptr;
  const sy::Vec3 at = walker->node().position();
  const sy::Vec2 d = step.target - sy::Vec2{at.x, at.z};
  const float distance = glm::length(d);
  if (distance < kArrive) {
    input_.Up(world);
    // An entrance should have taken the player before this point. After Fail, the true returned
    // below has no effect, because BeforeFrame checks the error first.
    if (step.kind == Kind::enter)
      Fail(world, "reached " + Where(step.target) + " but no road entrance took the player");
    return true;
  }
  // A best of 0 means nothing is measured yet. Gains under 0.01 do not count: after 5.00, a
  // distance of 4.995 leaves the timer running and 4.98 resets it.
  if (best_ == 0 || distance < best_ - 0.01f) {
    best_ = distance;
    sinceBetter_ = 0;
  } else if ((sinceBetter_ += world.time().deltaTime) > kStuckAfter) {
    Fail(world, "stuck at " + Where({at.x, at.z}) + " on the way to " + Where(step.target));
    return false;
  }
  const sy::Vec2 press = PressPoint(world);
  if (!input_
           .pressed()) {  // the joystick takes its base from the press; the drag follows next frame
    input_.Down(world, press);
    return false;
  }
  // The walk turns the drag by the camera's heading; turn the wish back.
  const sy::Vec3 f = camera ? camera->forward() : sy::kForward;
  // With the camera looking along +x the yaw is 90 degrees, so a wish of (5, 0) becomes (0, 5) on
  // screen: a drag straight up.
  const float yaw = std::atan2(f.x, f.z);
  const sy::Vec2 screen{d.x * std::cos(yaw) - d.y * std::sin(yaw),
                        d.x * std::sin(yaw) + d.y * std::cos(yaw)};
  // Dividing by the distance makes the drag kDrag pixels long however far the target is.
  input_.Move(world, press + screen / distance * kDrag);
  return false;
}

bool WalkPilot::SteerStep(sy::World& world, Step& step) {
  if (idle_) {
    // Being on the site is an error once steering has begun; before that the step just waits for a
    // road.
    if (step.begun) Fail(world, "the road ended before the runner got to its x");
    return false;  // not on a road yet
  }
  if (onRoad_ < kSettle) return false;
  if (!step.begun) {
    step.begun = true;
    // Asked after the settling time, so the callback sees the road as it is when steering starts.
    if (step.targetX) step.target.x = step.targetX(world);
  }
  if (std::abs(finger_.Toward(world, input_, step.target.x)) < kSteerArrive) {
    input_.Up(world);
    return true;
  }
  return false;
}

bool WalkPilot::SellStep(sy::World& world, Step& step) {
  if (idle_) {
    input_.Up(world);
    // False until a road has been seen, so a Sell queued early waits on the site instead of ending
    // at once.
    return step.begun;  // back on the site after the sell-out
  }
  step.begun = true;
  // Here seconds counts up from 0, unlike in the waiting steps.
  if ((step.seconds += world.time().deltaTime) > kSellFor) {
    Fail(world, "still on the selling road after " + std::to_string(kSellFor) + " s");
    return false;
  }
  // No aim is sought while the runner is stopped or backing off, as during the sell-out, and the
  // pointer is then lifted.
  const RunnerPlayerMove* runner = RunnerPlayerMove::ins.get();
  const std::optional<float> aim =
      runner && runner->runnerMove && !runner->back && onRoad_ >= kSettle
          ? BuyerAim::For(world, *runner)
          : std::nullopt;
  if (aim) {
    finger_.Toward(world, input_, *aim);
  } else {
    input_.Up(world);
  }
  return false;
}

}  // namespace game
