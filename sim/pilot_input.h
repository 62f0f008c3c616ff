#pragma once
// The pilot's thumb: one pointer, pressed, dragged and lifted through the
// world's input queue as a player's finger would. It can also keep every
// event it queued as an input-script line due at the game time it went out,
// so a pilot run can be saved and replayed without the pilot.
#include <string>
#include <vector>

#include "engine/math.h"

namespace sy {
class World;
}

namespace game {

class PilotInput {
 public:
  // A drag shorter than this is not worth an event (and would bloat a script).
  static constexpr float kMinMove = 1.5f;
  // Game seconds between a press and the first drag, and between a release
  // and the next press: a replay at 30 frames a second still sees them in
  // separate frames (the joystick takes its base from the press).
  static constexpr double kSettle = 0.05;

  // Presses at `at`; false while the last release is too recent.
  bool Down(sy::World& world, sy::Vec2 at);
  // Moves the held pointer; false when the press is too recent or the step
  // too small to send.
  bool Move(sy::World& world, sy::Vec2 to);
  void Up(sy::World& world);

  bool pressed() const { return pressed_; }
  sy::Vec2 position() const { return sent_; }

  void Record(bool on) { recording_ = on; }
  // "# <game time> s: <text>" before the next event; a text with line breaks
  // gives several comment lines.
  void Comment(const sy::World& world, const std::string& text);
  // The recorded script lines, in queue order.
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  void Log(const sy::World& world, const char* type);

  bool pressed_ = false;
  sy::Vec2 sent_{0};
  double changed_ = -1;  // game time of the last press or release
  bool recording_ = false;
  std::vector<std::string> lines_;
};

}  // namespace game
