#include "app/pointer_feed.h"

#include <algorithm>

#include "engine/input.h"

namespace sy::app {

void PointerFeed::SetSizes(glm::ivec2 window, glm::ivec2 framebuffer) {
  window_ = glm::max(window, glm::ivec2(1));
  framebuffer_ = glm::max(framebuffer, glm::ivec2(1));
}

glm::vec2 PointerFeed::ToScreen(glm::dvec2 cursor) const {
  const glm::dvec2 scale = glm::dvec2(framebuffer_) / glm::dvec2(window_);
  const glm::dvec2 fb(cursor.x * scale.x, static_cast<double>(framebuffer_.y) - cursor.y * scale.y);
  return glm::vec2(glm::clamp(fb, glm::dvec2(0), glm::dvec2(framebuffer_)));
}

void PointerFeed::Button(bool pressed, glm::dvec2 cursor) {
  const glm::vec2 at = ToScreen(cursor);
  if (pressed) {
    // A release we never heard of (grabbed elsewhere): end that drag first.
    if (held_) input_.QueuePointerUp(last_);
    input_.QueuePointerDown(at);
    held_ = true;
  } else {
    // A press that began outside the window is not ours to end.
    if (!held_) return;
    input_.QueuePointerUp(at);
    held_ = false;
  }
  last_ = at;
}

void PointerFeed::Cursor(glm::dvec2 cursor) {
  if (!held_) return;
  last_ = ToScreen(cursor);
  input_.QueuePointerMove(last_);
}

void PointerFeed::Lost() {
  if (!held_) return;
  input_.QueuePointerUp(last_);
  held_ = false;
}

}  // namespace sy::app
