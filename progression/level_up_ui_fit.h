#pragma once
// Where the upgrade panel sits for a window shape: inside the canvas with a
// margin on every side, clear of the player at the screen's centre. Tall
// windows get it along the bottom, at most 40 % of the height; wide ones on
// the right half. It is only ever shrunk, never grown past its design size.
#include "engine/math.h"

namespace game {

struct PanelPlace {
  float scale = 1;
  sy::Vec2 anchoredPosition{0, 0};  // from the canvas's bottom centre to the panel's centre
};

struct LevelUpUIFit {
  static constexpr float kMargin = 24;             // canvas units to every window edge
  static constexpr float kMaxHeightShare = 0.40f;  // of a tall window's height
  static constexpr float kCentreClearance = 72;    // wide windows: kept free beside the centre
  static constexpr float kTopBarHeight = 150;      // wide windows: the coin and level labels

  // `design`: the panel's size in canvas units; `canvas`: the canvas size.
  static PanelPlace Place(sy::Vec2 design, sy::Vec2 canvas);
};

}  // namespace game
