/*
 * Keeps the area walls in step with the areas already shown. Start removes at once the walls whose
 * areas LookAtControl reports as used, while OnWallOpen sinks a single wall during play. Both ways
 * lead to OpenThirdArea for wall 2, immediately at start-up and through a timer in play. The tween
 * callbacks run later, so they hold Refs and look their target up again before using it.
 */
#include "player/runner_wall_control.h"

#include <string>

#include "core/runner_seams.h"
#include "engine/colliders.h"
#include "engine/sinks.h"
#include "engine/world.h"
#include "player/look_at_control.h"
#include "player/target.h"

namespace game {

SY_COMPONENT(RunnerWallControl);

namespace {

int CountWallControls(const sy::World& world) {
  int count = 0;
  for (const sy::Node* root : world.roots())
    count += static_cast<int>(root->GetComponentsInChildren<RunnerWallControl>(true).size());
  return count;
}

// A trigger box does not block movement, so one non-trigger box is enough, and it may sit below
// the wall node.
bool HasSolidBox(const sy::Node& wall) {
  for (const sy::BoxCollider* box : wall.GetComponentsInChildren<sy::BoxCollider>(true))
    if (!box->isTrigger) return true;
  return false;
}

// Returns the first problem found, or an empty string when the layout holds. The child count is
// checked first so that GetChild stays in range.
std::string CheckWallLayout(const sy::Node& n) {
  if (n.childCount() < RunnerWallControl::kWalls)
    return "has " + std::to_string(n.childCount()) + " child(ren); needs the 3 area walls at 0..2";
  for (int i = 0; i < RunnerWallControl::kWalls; ++i)
    if (!HasSolidBox(*n.GetChild(i)))
      return "wall " + std::to_string(i) + " (\"" + n.GetChild(i)->name() +
             "\") has no solid BoxCollider; the player would walk through it";
  // Awake stores a single instance in `ins`, so with two controls only one set of walls could be
  // reached through it.
  if (CountWallControls(n.world()) > 1) return "more than one RunnerWallControl in the scene";
  return "";
}

void DisableColliders(sy::Node& wall) {
  for (sy::Collider* c : wall.GetComponentsInChildren<sy::Collider>(true)) c->SetEnabled(false);
}

}  // namespace

void RunnerWallControl::Describe(sy::TypeBuilder<RunnerWallControl>& t) {
  t.Field("otherTrigger", &RunnerWallControl::otherTrigger)
      .Requires("children 0..2 are the area walls, each with a solid BoxCollider; one in the scene",
                CheckWallLayout);
}

void RunnerWallControl::Awake() {
  ins = this;
}

// Gives null for an index outside 0..2 or a missing child, so callers test the result instead of
// the index.
sy::Node* RunnerWallControl::Wall(int i) const {
  return i >= 0 && i < kWalls && i < node().childCount() ? node().GetChild(i) : nullptr;
}

void RunnerWallControl::Start() {
  const LookAtControl* look = LookAtControl::ins.get();
  if (!look) {
    world().log().Log("RunnerWallControl on \"" + node().name() +
                      "\": no LookAtControl; every wall stands");
    return;
  }
  for (int i = 0; i < kWalls; ++i) {
    if (!look->CheckUse(i)) continue;
    if (sy::Node* wall = Wall(i)) wall->SetActive(false);
    // Also retires the special worker: a launch that ended before the timer
    // of OnWallOpen(2) ran would otherwise keep it on the site for good.
    if (i == 2) OpenThirdArea();
  }
}

void RunnerWallControl::OnWallOpen(int i) {
  if (sy::Node* wall = Wall(i)) {
    // The colliders stay on while the wall sinks and go off only when the tween completes.
    const sy::Ref<sy::Node> sinking(wall);
    // Sunk means open, however tall the scene made the wall.
    world().tweens().LocalMoveY(wall, kSinkY, kSinkTime).OnComplete([sinking] {
      if (sy::Node* w = sinking.get()) DisableColliders(*w);
    });
  } else {
    world().log().Log("RunnerWallControl on \"" + node().name() + "\": no wall " +
                      std::to_string(i) + " to lower");
  }
  // This runs even if the wall node was missing. The delay counts from the start of the sinking,
  // so the third area opens 3.5 s before the wall is fully down (6.5 - 3).
  if (i == 2) {
    const sy::Ref<RunnerWallControl> self(this);
    world().tweens().Delay(kShopDelay).SetTarget(&node()).OnComplete([self] {
      if (RunnerWallControl* c = self.get()) c->OpenThirdArea();
    });
  }
  if (i == 1) {
    if (Target* arrow = Target::ins.get()) arrow->OpenSecTarget();
  }
}

// Each hook is tested before its call, so an unset one skips only its own step.
void RunnerWallControl::OpenThirdArea() {
  if (const auto& open = RunnerSeams::Of().openShopBtn) open();
  if (sy::Node* other = otherTrigger.get()) other->SetActive(true);
  if (const auto& retire = RunnerSeams::Of().specilIsUse) retire();
}

}  // namespace game
