#pragma once
// A small production site built in code: the scene the window shows when no
// scene file can be loaded. Sand ground with paths, desks with seated
// workers, stacks of raw items and goods, money piles, a locked area's wall,
// and a player who walks a loop carrying a stack, followed by the camera.
#include "render/theme.h"

namespace sy {
class World;
}

namespace sy::app {

// `items` is roughly how many stacked items stand around (for load tests).
void BuildDemoScene(World& world, const render::Theme& theme, int items = 300);

}  // namespace sy::app
