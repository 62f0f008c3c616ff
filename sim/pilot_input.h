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

  void Down(sy::World& world, sy::Vec2 at);
  // Moves the held pointer; false when the step was too small to send.
  bool Move(sy::World& world, sy::Vec2 to);
  void Up(sy::World& world);

  bool pressed() const { return pressed_; }
  sy::Vec2 position() const { return sent_; }

  void Record(bool on) { recording_ = on; }
  // A "# ..." line before the next event; several lines for a long text.
  void Comment(const std::string& text);
  // The recorded script lines, in queue order.
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  void Log(const sy::World& world, const char* type);

  bool pressed_ = false;
  sy::Vec2 sent_{0};
  bool recording_ = false;
  std::vector<std::string> lines_;
};

}  // namespace game
