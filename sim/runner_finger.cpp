/*
 * Turns a target x into pointer events, one frame per call: it presses first, then slides its own
 * pointer and offers each position to PilotInput, which may decline to send it.
 */
#include "sim/runner_finger.h"

#include <algorithm>

#include "engine/input.h"
#include "engine/node.h"
#include "engine/world.h"
#include "runner/runner_player_move.h"
#include "sim/pilot_input.h"

namespace game {

namespace {

constexpr float kEdgeMargin = 0.3f;  // stay this far inside the road's edges

}  // namespace

float RunnerFinger::Toward(sy::World& world, PilotInput& input, float targetX) {
  const RunnerPlayerMove* runner = RunnerPlayerMove::ins.get();
  if (!runner) return 0;
  const float lo = runner->limitMin + kEdgeMargin, hi = runner->limitMax - kEdgeMargin;
  if (lo < hi) targetX = std::clamp(targetX, lo, hi);
  const float remaining = targetX - runner->node().position().x;
  const float width = static_cast<float>(world.input().ScreenSize().x);
  const float height = static_cast<float>(world.input().ScreenSize().y);
  if (!input.pressed()) {
    pointer_ = {width * 0.5f, height * 0.15f};
    input.Down(world, pointer_);
    return remaining;
  }
  // With 2 units to go this is 172 pixels a second; beyond about 8.1 units the cap holds.
  const float slide = std::clamp(kGain * remaining, -kMaxSlide, kMaxSlide);
  pointer_.x += slide * world.time().deltaTime;
  if (pointer_.x < width * kEdge || pointer_.x > width * (1 - kEdge)) {
    input.Up(world);  // pressed again next frame, in the middle
    return remaining;
  }
  // The pointer advances even when Move sends nothing, so slides below kMinMove add up over frames
  // until one is sent.
  input.Move(world, pointer_);
  return remaining;
}

}  // namespace game
