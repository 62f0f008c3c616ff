/*
 * Turns an element's number into a world position by cycling through the slots.
 */
#include "items/pile.h"

#include <algorithm>

namespace game {

sy::Vec3 PileSpot(const sy::Node* slots, const sy::Node& fallback, int n, sy::Vec3 layerStep) {
  const int index = std::max(n, 1) - 1;
  const int m = slots ? slots->childCount() : 0;
  if (m == 0) {
    const sy::Node& single = slots ? *slots : fallback;
    return single.position() + layerStep * static_cast<float>(index);
  }
  // With 4 slots, n = 6 gives index 5: slot 1, one layer up.
  return slots->GetChild(index % m)->position() + layerStep * static_cast<float>(index / m);
}

}  // namespace game
