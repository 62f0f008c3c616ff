#pragma once
// Small node helpers shared by several components.
#include "engine/node.h"

namespace game {

struct Extend {
  // Sets the object's own active flag only when it differs, so an already
  // matching object gets no activation callbacks. A null node is skipped. Inline: signs and the
  // joystick ask every frame, and almost always nothing changes.
  static void SetActive(sy::Node* tr, bool active) {
    if (tr && tr->activeSelf() != active) tr->SetActive(active);
  }
};

}  // namespace game
