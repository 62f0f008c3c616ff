#pragma once
// Small node helpers shared by several components.
#include "engine/node.h"

namespace game {

struct Extend {
  // Sets the object's own active flag only when it differs, so an already
  // matching object gets no activation callbacks. A null node is skipped.
  static void SetActive(sy::Node* tr, bool active);
};

}  // namespace game
