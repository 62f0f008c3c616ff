#pragma once
// A runner road built in code, for looking at and timing the runner view: a
// slate road 2000 units long with dashed lane marks between water on both
// sides, rows of raw items, striped hazards, roadside buyers cheering, a
// finish car with its load label, and the player riding a pile of items
// with followers running behind. The player runs forward by itself (and
// starts over near the end); horizontal drags of the primary pointer steer.
#include "render/theme.h"

namespace sy {
class World;
}

namespace sy::app {

void BuildDemoRunnerScene(World& world, const render::Theme& theme);

}  // namespace sy::app
