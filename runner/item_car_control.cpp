/*
 * Sends an item to the cargo spot that Take returns for its node; a null item or an empty result
 * changes nothing.
 */
#include "runner/item_car_control.h"

#include "items/item_control.h"

namespace game {

SY_COMPONENT(ItemCarControl);

void ItemCarControl::GetItem(ItemControl* item) {
  if (!item) return;
  if (const auto target = Take(item->node())) item->JumpPos(*target, kLoadTime, true);
}

}  // namespace game
