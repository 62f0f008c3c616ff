#pragma once
// Where the n-th element of a pile lands: the piles of stations, drop-off
// points and waiting places fill their slot nodes first, then start the next
// layer one step further (upwards for items and bundles, sideways for staff).
#include "engine/math.h"
#include "engine/node.h"

namespace game {

// `slots` holds the slot nodes whose world positions are the spots of the
// first layer. `n` counts from 1 (the element just added). A slot holder
// without children counts as one slot at its own position; without a slot
// holder at all, `fallback` is that one slot.
sy::Vec3 PileSpot(const sy::Node* slots, const sy::Node& fallback, int n, sy::Vec3 layerStep);

}  // namespace game
