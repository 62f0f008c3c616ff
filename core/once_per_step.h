#pragma once
// Trigger stays arrive once per collider pair; a player with several colliders
// must still be served once per physics step.
#include <cstdint>

#include "engine/world.h"

namespace game {

class OncePerStep {
 public:
  bool First(const sy::World& world) {
    const int64_t step = world.time().fixedStepCount;
    if (step == last_) return false;
    last_ = step;
    return true;
  }

 private:
  int64_t last_ = -1;
};

}  // namespace game
