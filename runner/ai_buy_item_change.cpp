/*
 * Passes each activation of this node on to the buyer on its parent as a ChangeNeed call.
 */
#include "runner/ai_buy_item_change.h"

#include <string>

#include "runner/ai_buy_item.h"

namespace game {

SY_COMPONENT(AIBuyItemChange);

namespace {

std::string CheckParentBuyer(const sy::Node& n) {
  const sy::Node* parent = n.parent();
  if (!parent || !parent->GetComponent<AIBuyItem>()) return "its parent carries no AIBuyItem";
  return "";
}

}  // namespace

void AIBuyItemChange::Describe(sy::TypeBuilder<AIBuyItemChange>& t) {
  t.Requires("a direct child of a buyer (AIBuyItem on the parent)", CheckParentBuyer);
}

// The parent is looked up on each activation, so no reference is kept; without a buyer there,
// nothing happens.
void AIBuyItemChange::OnEnable() {
  const sy::Node* parent = node().parent();
  if (AIBuyItem* buyer = parent ? parent->GetComponent<AIBuyItem>() : nullptr) buyer->ChangeNeed();
}

}  // namespace game
