#include "progression/level_up_ui_fit.h"

#include <algorithm>

namespace game {

PanelPlace LevelUpUIFit::Place(sy::Vec2 design, sy::Vec2 canvas) {
  PanelPlace p;
  if (design.x <= 0 || design.y <= 0 || canvas.x <= 0 || canvas.y <= 0) return p;
  if (canvas.x < canvas.y) {
    // Along the bottom, where the thumb is, below the player.
    p.scale =
        std::min({1.f, (canvas.x - 2 * kMargin) / design.x, kMaxHeightShare * canvas.y / design.y});
    p.anchoredPosition = {0, kMargin + 0.5f * design.y * p.scale};
  } else {
    // The player stands at the centre: the right half, below the top labels.
    p.scale = std::min({1.f, (0.5f * canvas.x - kCentreClearance - kMargin) / design.x,
                        (canvas.y - kTopBarHeight - kMargin) / design.y});
    p.anchoredPosition = {0.5f * canvas.x - kMargin - 0.5f * design.x * p.scale,
                          kMargin + 0.5f * design.y * p.scale};
  }
  p.scale = std::max(p.scale, 0.05f);  // a tiny window still shows something
  return p;
}

}  // namespace game
