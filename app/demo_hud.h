#pragma once
// The HUD both demo scenes start from, coloured from the theme.
#include "engine/math.h"
#include "engine/world.h"
#include "render/theme.h"

namespace sy::app {

// The theme's panel colour, a little see-through so the scene shows behind.
Color HudPanel(const render::Theme& theme);

// A screen canvas "HUD" with the coins panel top left and the level top centre.
Node* BuildHudTop(World& w, const render::Theme& theme);

}  // namespace sy::app
