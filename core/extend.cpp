/*
 * Passes an activation request on only when it changes the node's own flag.
 */
#include "core/extend.h"

namespace game {

void Extend::SetActive(sy::Node* tr, bool active) {
  if (tr && tr->activeSelf() != active) tr->SetActive(active);
}

}  // namespace game
