/*
 * Deactivates the referenced node once at start; an unset reference is skipped.
 */
#include "player/awake_set_active.h"

#include "engine/node.h"

namespace game {

SY_COMPONENT(AwakeSetActive);

void AwakeSetActive::Start() {
  if (sy::Node* n = another.get()) n->SetActive(false);
}

}  // namespace game
