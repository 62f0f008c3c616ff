/*
 * With developer keys on, each Q press starts a jump that ends at the node's current position.
 */
#include "core/test_tween.h"

#include "engine/input.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace game {

SY_COMPONENT(TestTween);

void TestTween::Update() {
  if (!world().options().devKeys || !world().input().GetKeyDown("Q")) return;
  world().tweens().Jump(&node(), node().position(), kJumpHeight, num, kJumpDuration);
  ++num;
}

}  // namespace game
