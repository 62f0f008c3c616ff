/*
 * Pays the bonus when the player's collider enters, then shrinks the parent node over 0.3 s. The
 * trigger is not switched off here, so a later entry pays again.
 */
#include "items/trigger_to_get_money.h"

#include <string>

#include "core/m_coin.h"
#include "engine/colliders.h"
#include "engine/world.h"
#include "items/player_contact.h"

namespace game {

SY_COMPONENT(TriggerToGetMoney);

namespace {

std::string CheckBonusLayout(const sy::Node& n) {
  if (!n.parent()) return "has no parent (the visible pickup that shrinks away)";
  for (const sy::Collider* c : n.GetComponents<sy::Collider>())
    if (c->isTrigger) return "";
  return "has no trigger collider on the root";
}

}  // namespace

void TriggerToGetMoney::Describe(sy::TypeBuilder<TriggerToGetMoney>& t) {
  t.Requires("a parent node (the visible pickup); a trigger collider on the root",
             CheckBonusLayout);
}

void TriggerToGetMoney::OnTriggerEnter(sy::Collider& other) {
  // The player test comes first: another collider must not use up the one entry counted per
  // physics step.
  if (!IsPlayer(other) || !enter_.First(world())) return;
  MCoin::GetCoin(kValue);
  if (sy::Node* pickup = node().parent()) world().tweens().Scale(pickup, 0.f, kShrinkTime);
}

}  // namespace game
