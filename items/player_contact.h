#pragma once
// Recognising the player in trigger handlers.
#include "core/runner_seams.h"
#include "engine/colliders.h"
#include "engine/world.h"

namespace game {

// The other collider's own object carries the tag "Player" (the player root).
inline bool IsPlayer(const sy::Collider& other) {
  return other.node().CompareTag("Player");
}

// Money goes to the player root only while it carries the runner controller,
// which it does in both modes (the `hasRunnerController` seam; unset, the tag
// alone decides).
struct MoneyCollector {
  static bool Accepts(const sy::Collider& other) {
    if (!IsPlayer(other)) return false;
    const auto& hasRunner = RunnerSeams::Of().hasRunnerController;
    return !hasRunner || hasRunner(other.node());
  }
};

}  // namespace game
