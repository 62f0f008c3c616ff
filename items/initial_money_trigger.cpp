/*
 * Turns the player's touch into a payment in two steps. OnTriggerEnter marks the bundle as used
 * and starts the flight; the flight's shrink callback then calls Pay, which raises the pile's
 * count, adds the coins and destroys the node.
 */
#include "items/initial_money_trigger.h"

#include <string>

#include "core/m_coin.h"
#include "engine/colliders.h"
#include "engine/world.h"
#include "items/collect_flight.h"
#include "items/initial_money.h"
#include "items/player_contact.h"

namespace game {

SY_COMPONENT(InitialMoneyTrigger);

namespace {

std::string CheckStartingBundle(const sy::Node& n) {
  const sy::Node* pile = n.parent();
  if (!pile || !pile->GetComponent<InitialMoney>())
    return "the parent has no InitialMoney (the collected count would not be kept)";
  for (const sy::Collider* c : n.GetComponents<sy::Collider>())
    if (c->isTrigger) return "";
  return "has no trigger collider on the root";
}

}  // namespace

void InitialMoneyTrigger::Describe(sy::TypeBuilder<InitialMoneyTrigger>& t) {
  t.Requires("the parent has an InitialMoney; a trigger collider on the root", CheckStartingBundle);
}

void InitialMoneyTrigger::OnTriggerEnter(sy::Collider& other) {
  if (isUse || !MoneyCollector::Accepts(other)) return;
  player = &other.node();
  // Set before the flight starts, so further contacts while the bundle shrinks cannot start a
  // second flight and a second payment.
  isUse = true;
  // A handle instead of a plain pointer: the callback finds null if the component is gone by then.
  const sy::Ref<InitialMoneyTrigger> self(this);
  FlyToCollector(node(), other.node(), flyNeedTime, [self] {
    if (InitialMoneyTrigger* t = self.get()) t->Pay();
  });
}

void InitialMoneyTrigger::Pay() {
  // Counted, paid and removed together: the count and the balance reach the
  // store in the same autosave, and no bundle is removed before it pays.
  node().SetActive(false);
  if (sy::Node* pile = node().parent())
    if (InitialMoney* money = pile->GetComponent<InitialMoney>()) money->GetMoney();
  MCoin::GetCoin(kValue);
  world().Destroy(&node());
}

}  // namespace game
