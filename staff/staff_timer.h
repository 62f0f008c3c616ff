#pragma once
// Timers of the staff components: an empty tween linked to the owner's node,
// so destroying the owner drops the timer without running its callback.
#include <functional>

#include "engine/node.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace game {

inline sy::Tween After(sy::Node& owner, float seconds, std::function<void()> done) {
  return owner.world().tweens().Delay(seconds).SetTarget(&owner).OnComplete(std::move(done));
}

}  // namespace game
