/*
 * Turns the cargo spot that Take returns into a staff member's hop.
 */
#include "runner/ai_car_control.h"

#include "staff/ai_base.h"

namespace game {

SY_COMPONENT(AICarControl);

void AICarControl::GetItem(AIBase* ai) {
  if (!ai) return;
  if (const auto target = Take(ai->node())) ai->JumpPos(*target, kLoadTime, true);
}

}  // namespace game
