#pragma once
// Scene checks shared by the piles (stations, drop-off and pick-up points).
#include <string>

#include "engine/node.h"

namespace game {

// Child 0 is the pile; with `needsSlots`, child 1 holds at least one slot;
// the root carries a trigger volume. Empty when satisfied.
std::string CheckPileLayout(const sy::Node& n, bool needsSlots);

}  // namespace game
