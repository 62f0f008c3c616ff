/*
 * Ends the item road by two routes, a collider contact and a per-frame comparison of z, which both
 * lead to Fire. Awake looks up the finish car once and keeps it. Both routes ask RunnerOnItemRoad
 * first, and the use flag turns whichever route comes second into a no-op.
 */
#include "runner/item_end_trigger.h"

#include <optional>
#include <string>

#include "engine/colliders.h"
#include "engine/node.h"
#include "engine/sinks.h"
#include "engine/world.h"
#include "runner/item_car_control.h"
#include "runner/player_foot.h"
#include "runner/runner_player_move.h"

namespace game {

SY_COMPONENT(ItemEndTrigger);

namespace {

// Climbs three parents; a chain that ends early leaves n null and the result null. Child 3 exists
// only from four children on, hence the test for more than 3.
const sy::Node* CarNodeOf(const sy::Node& trigger) {
  const sy::Node* n = &trigger;
  for (int up = 0; up < 3 && n; ++up) n = n->parent();
  return n && n->childCount() > 3 ? n->GetChild(3) : nullptr;
}

const RunnerPlayerMove* RunnerOnItemRoad() {
  const RunnerPlayerMove* runner = RunnerPlayerMove::ins.get();
  return runner && runner->TakesRoadContact(ItemEndTrigger::kItemRoad) ? runner : nullptr;
}

}  // namespace

// No layout rule: the trigger lives in road layout templates, where the
// road above it does not exist yet; Awake says when the car is missing.
void ItemEndTrigger::Describe(sy::TypeBuilder<ItemEndTrigger>& /*t*/) {}

void ItemEndTrigger::Awake() {
  const sy::Node* carNode = CarNodeOf(node());
  car = carNode ? carNode->GetComponent<ItemCarControl>() : nullptr;
  if (!car)
    world().log().Log("ItemEndTrigger on \"" + node().name() +
                      "\": no ItemCarControl on child 3 of the node three levels up");
}

void ItemEndTrigger::OnTriggerEnter(sy::Collider& other) {
  if (use || !other.CompareTag("Player") || !RunnerOnItemRoad()) return;
  Fire();
}

void ItemEndTrigger::Update() {
  if (use) return;
  const RunnerPlayerMove* runner = RunnerOnItemRoad();
  // With no runner on the item road the pass is given an empty z, so Crossed still runs every
  // frame until the trigger has fired.
  const std::optional<float> z = runner ? std::optional(runner->node().position().z) : std::nullopt;
  if (pass_.Crossed(z, node().position().z)) Fire();
}

void ItemEndTrigger::Fire() {
  // Set before the hand-over, so a contact raised while the stack is being moved cannot enter Fire
  // again.
  use = true;
  if (PlayerFoot* foot = PlayerFoot::ins.get())
    foot->EndItemPutCar(car.get());
  else
    world().log().Log("ItemEndTrigger: there is no foot stack to load");
  if (sy::Node* parent = node().parent())
    for (int i : {2, 3})
      if (i < parent->childCount()) parent->GetChild(i)->SetActive(false);
}

}  // namespace game
