#include "sim/walk_pilot.h"

#include <cmath>
#include <sstream>

#include "engine/input.h"
#include "engine/node.h"
#include "engine/world.h"
#include "player/player_move.h"

namespace game {

namespace {

// Where the thumb goes down: the lower middle of the screen, clear of the HUD.
sy::Vec2 PressPoint(const sy::World& w) {
  return {w.options().screenWidth * 0.5f, w.options().screenHeight * 0.3f};
}

}  // namespace

void WalkPilot::WalkTo(sy::Vec2 xz) {
  steps_.push_back({.walk = true, .target = xz});
}

void WalkPilot::Wait(float seconds) {
  steps_.push_back({.walk = false, .seconds = seconds});
}

void WalkPilot::Release(sy::World& world) {
  if (!pressed_) return;
  world.input().QueuePointerUp(PressPoint(world));
  pressed_ = false;
}

bool WalkPilot::BeforeFrame(sy::World& world) {
  if (!error_.empty()) return false;
  if (steps_.empty()) {
    Release(world);
    return false;
  }
  const PlayerMove* walker = PlayerMove::playerMove.get();
  const sy::Node* camera = walker && walker->mainCamera ? &walker->mainCamera->node() : nullptr;
  if (!walker || !camera) {  // on a runner road: the thumb rests
    Release(world);
    return true;
  }
  Step& step = steps_.front();
  const float dt = world.time().deltaTime;
  if (!step.walk) {
    Release(world);
    step.seconds -= dt;
    if (step.seconds <= 0) steps_.pop_front();
    return true;
  }
  const sy::Vec3 at = walker->node().position();
  const sy::Vec2 d = step.target - sy::Vec2{at.x, at.z};
  const float distance = glm::length(d);
  if (distance < kArrive) {
    Release(world);
    steps_.pop_front();
    best_ = 0;
    return true;
  }
  if (best_ == 0 || distance < best_ - 0.01f) {
    best_ = distance;
    sinceBetter_ = 0;
  } else if ((sinceBetter_ += dt) > kStuckAfter) {
    std::ostringstream why;
    why << "walk pilot: stuck at (" << at.x << ", " << at.z << ") on the way to (" << step.target.x
        << ", " << step.target.y << ")";
    error_ = why.str();
    Release(world);
    return false;
  }
  // The walk turns the drag by the camera's heading; turn the wish back.
  const sy::Vec3 f = camera->forward();
  const float yaw = std::atan2(f.x, f.z);
  const sy::Vec2 screen{d.x * std::cos(yaw) - d.y * std::sin(yaw),
                        d.x * std::sin(yaw) + d.y * std::cos(yaw)};
  const sy::Vec2 press = PressPoint(world);
  if (!pressed_) {  // the joystick takes its base from the press; the drag follows next frame
    world.input().QueuePointerDown(press);
    pressed_ = true;
    return true;
  }
  world.input().QueuePointerMove(press + screen / distance * kDrag);
  return true;
}

}  // namespace game
