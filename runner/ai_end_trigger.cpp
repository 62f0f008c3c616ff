/*
 * Fires once when the runner reaches the end of the staff road, and has the follower formation
 * load into the car found in Awake. Two routes lead to Fire: a collider contact, and a check in
 * Update that the runner's z has passed the trigger's. `use` closes both after the first.
 */
#include "runner/ai_end_trigger.h"

#include <optional>
#include <string>

#include "engine/colliders.h"
#include "engine/node.h"
#include "engine/sinks.h"
#include "engine/world.h"
#include "runner/ai_car_control.h"
#include "runner/player_follow.h"
#include "runner/runner_player_move.h"

namespace game {

SY_COMPONENT(AIEndTrigger);

namespace {

// Climbs three parents and takes child 3 there; null if the chain is shorter or that child is
// missing.
const sy::Node* CarNodeOf(const sy::Node& trigger) {
  const sy::Node* n = &trigger;
  for (int up = 0; up < 3 && n; ++up) n = n->parent();
  return n ? sy::ChildOrNull(*n, 3) : nullptr;
}

const RunnerPlayerMove* RunnerOnStaffRoad() {
  const RunnerPlayerMove* runner = RunnerPlayerMove::ins.get();
  return runner && runner->TakesRoadContact(AIEndTrigger::kStaffRoad) ? runner : nullptr;
}

}  // namespace

// No layout rule: the trigger lives in road layout templates, where the
// road above it does not exist yet; Awake says when the car is missing.
void AIEndTrigger::Describe(sy::TypeBuilder<AIEndTrigger>& /*t*/) {}

void AIEndTrigger::Awake() {
  const sy::Node* carNode = CarNodeOf(node());
  car = carNode ? carNode->GetComponent<AICarControl>() : nullptr;
  if (!car)
    world().log().Log("AIEndTrigger on \"" + node().name() +
                      "\": no AICarControl on child 3 of the node three levels up");
}

void AIEndTrigger::OnTriggerEnter(sy::Collider& other) {
  if (use || !other.CompareTag("Player") || !RunnerOnStaffRoad()) return;
  Fire();
}

void AIEndTrigger::Update() {
  if (use) return;
  const RunnerPlayerMove* runner = RunnerOnStaffRoad();
  // No z is given while the runner is absent or off the staff road, so positions on other roads
  // are not measured against this trigger.
  const std::optional<float> z = runner ? std::optional(runner->node().position().z) : std::nullopt;
  if (pass_.Crossed(z, node().position().z)) Fire();
}

void AIEndTrigger::Fire() {
  use = true;
  if (PlayerFollow* formation = PlayerFollow::ins.get())
    formation->EndItemPutCar(car.get());
  else
    world().log().Log("AIEndTrigger: there is no follower formation to load");
  // Hides the trigger's siblings at 2 and 3, where they exist.
  if (sy::Node* parent = node().parent())
    for (int i : {2, 3})
      if (sy::Node* shown = sy::ChildOrNull(*parent, i)) shown->SetActive(false);
}

}  // namespace game
