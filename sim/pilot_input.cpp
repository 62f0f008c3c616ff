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

bool PilotInput::Down(sy::World& world, sy::Vec2 at) {
  const double now = world.time().unscaledTime;
  if (pressed_ || (changed_ >= 0 && now - changed_ < kSettle)) return false;
  at = AsWritten(at);
  world.input().QueuePointerDown(at);
  pressed_ = true;
  sent_ = at;
  changed_ = now;
  Log(world, "down");
  return true;
}

bool PilotInput::Move(sy::World& world, sy::Vec2 to) {
  to = AsWritten(to);
  if (!pressed_ || world.time().unscaledTime - changed_ < kSettle) return false;
  if (glm::length(to - sent_) < kMinMove) return false;
  world.input().QueuePointerMove(to);
  sent_ = to;
  Log(world, "move");
  return true;
}

void PilotInput::Up(sy::World& world) {
  if (!pressed_) return;
  world.input().QueuePointerUp(sent_);
  pressed_ = false;
  changed_ = world.time().unscaledTime;
  Log(world, "up");
}

void PilotInput::Comment(const sy::World& world, const std::string& text) {
  if (!recording_) return;
  char at[32];
  std::snprintf(at, sizeof at, "%.1f s: ", world.time().unscaledTime);
  std::string line = at;
  for (const char c : text) {
    if (c != '\n') {
      line += c;
      continue;
    }
    lines_.push_back("# " + line);
    line = "  ";  // continued
  }
  lines_.push_back("# " + line);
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
