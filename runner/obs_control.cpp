/*
 * Passes an item that touches the obstacle to its own ObsTrigger, along with the obstacle's node;
 * contacts by other tags or outside the item road are dropped.
 */
#include "runner/obs_control.h"

#include "engine/colliders.h"
#include "engine/node.h"
#include "items/item_control.h"
#include "runner/runner_player_move.h"

namespace game {

SY_COMPONENT(ObsControl);

void ObsControl::OnTriggerEnter(sy::Collider& other) {
  if (!other.CompareTag("Item")) return;
  const RunnerPlayerMove* runner = RunnerPlayerMove::ins.get();
  if (!runner || !runner->TakesRoadContact(kItemRoad)) return;
  if (auto* item = other.node().GetComponent<ItemControl>()) item->ObsTrigger(&node());
}

}  // namespace game
