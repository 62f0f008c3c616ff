#pragma once
// The mouse as the game's primary pointer, behaving like a finger on a
// phone: the left button is the touch, positions are framebuffer pixels with
// the origin at the bottom-left. While the button is held the pointer never
// leaves the screen (a drag past the window's edge stays on the edge, like a
// finger at the rim of the glass) and a release anywhere, or the window
// losing focus, ends it. Without the button held nothing is reported: a
// finger that does not touch has no position.
#include <glm/glm.hpp>

namespace sy {
class Input;
}

namespace sy::app {

class PointerFeed {
 public:
  explicit PointerFeed(Input& input) : input_(input) {}

  // Window size in screen coordinates and framebuffer size in pixels (they
  // differ on high-density displays).
  void SetSizes(glm::ivec2 window, glm::ivec2 framebuffer);
  // Cursor positions are window coordinates, origin top-left.
  void Button(bool pressed, glm::dvec2 cursor);
  void Cursor(glm::dvec2 cursor);
  // Focus lost or window hidden: a held pointer is released where it was.
  void Lost();

  bool held() const { return held_; }

 private:
  glm::vec2 ToScreen(glm::dvec2 cursor) const;

  Input& input_;
  glm::ivec2 window_{1, 1}, framebuffer_{1, 1};
  bool held_ = false;
  glm::vec2 last_{0, 0};
};

}  // namespace sy::app
