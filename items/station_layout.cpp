/*
 * Tests a pile's children first and its colliders last, returning text for the first mismatch and
 * an empty string when all is in place.
 */
#include "items/station_layout.h"

#include "engine/colliders.h"

namespace game {

std::string CheckPileLayout(const sy::Node& n, bool needsSlots) {
  if (n.childCount() < (needsSlots ? 2 : 1))
    return "has " + std::to_string(n.childCount()) + " children; needs the pile at 0" +
           (needsSlots ? " and the slots at 1" : "");
  // GetChild(1) relies on the count test above having returned already.
  if (needsSlots && n.GetChild(1)->childCount() == 0)
    return "the slot holder (child 1, \"" + n.GetChild(1)->name() + "\") has no slots";
  bool trigger = false;
  for (const sy::Collider* c : n.GetComponents<sy::Collider>()) trigger = trigger || c->isTrigger;
  if (!trigger) return "has no trigger collider on the root";
  return "";
}

}  // namespace game
