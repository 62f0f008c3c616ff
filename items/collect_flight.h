#pragma once
// The flight of a collected money bundle: one low hop over 1 s towards a point
// 3 units above the collector (where the collector is now), while the bundle
// shrinks to 0.75 in `flyNeedTime`. `onShrunk` runs when the shrinking ends;
// both tweens die with the bundle's node.
#include <functional>

#include "engine/node.h"
#include "engine/tween.h"

namespace game {

inline constexpr float kCollectFlightTime = 1;
inline constexpr float kCollectRise = 3;
inline constexpr float kCollectScale = 0.75f;

void FlyToCollector(sy::Node& bundle, const sy::Node& collector, float flyNeedTime,
                    std::function<void()> onShrunk);

}  // namespace game
