#include "sim/pilot_input.h"

#include <cmath>
#include <cstdio>

#include "engine/input.h"
#include "engine/world.h"

namespace game {

namespace {

// To the 0.1 px a script line keeps, the way the script reader gets there
// (decimal to double to float), so a replay sends the very same positions.
sy::Vec2 AsWritten(sy::Vec2 p) {
  const auto tenth = [](float v) {
    return static_cast<float>(std::round(static_cast<double>(v) * 10) / 10);
  };
  return {tenth(p.x), tenth(p.y)};
}

}  // namespace

void PilotInput::Down(sy::World& world, sy::Vec2 at) {
  at = AsWritten(at);
  world.input().QueuePointerDown(at);
  pressed_ = true;
  sent_ = at;
  Log(world, "down");
}

bool PilotInput::Move(sy::World& world, sy::Vec2 to) {
  to = AsWritten(to);
  if (!pressed_ || glm::length(to - sent_) < kMinMove) return false;
  world.input().QueuePointerMove(to);
  sent_ = to;
  Log(world, "move");
  return true;
}

void PilotInput::Up(sy::World& world) {
  if (!pressed_) return;
  world.input().QueuePointerUp(sent_);
  pressed_ = false;
  Log(world, "up");
}

void PilotInput::Comment(const std::string& text) {
  if (recording_) lines_.push_back("# " + text);
}

void PilotInput::Log(const sy::World& world, const char* type) {
  if (!recording_) return;
  // Rounded down, so a replay at the recording's frame rate feeds the event to
  // the same frame (a script event goes out once its time has come).
  const double t = std::floor(world.time().unscaledTime * 1000) / 1000;
  char line[128];
  std::snprintf(line, sizeof line, R"({"time": %.3f, "type": "%s", "x": %.1f, "y": %.1f})", t, type,
                sent_.x, sent_.y);
  lines_.emplace_back(line);
}

}  // namespace game
