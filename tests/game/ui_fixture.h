#pragma once
// Screen and canvas helpers for the joystick and movement tests.
#include "engine/ui.h"
#include "engine/world.h"

namespace game::ui_testing {

// Screen 1080 x 1920 at canvas scale 1: canvas-local (x, y) is screen (540 + x, 960 + y).
inline sy::Vec2 Screen(sy::Vec2 canvas) {
  return canvas + sy::Vec2(540, 960);
}

inline sy::RectTransform* AddRect(sy::Node* n, sy::Vec2 pos, sy::Vec2 size) {
  auto* r = n->AddComponent<sy::RectTransform>();
  r->anchoredPosition = pos;
  r->sizeDelta = size;
  return r;
}

}  // namespace game::ui_testing
