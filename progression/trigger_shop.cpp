/*
 * Opens the upgrade panel when a collider tagged Player enters the area and closes it when one
 * leaves, scaling the marker along with it. Awake fills the seam that shows the shop button, Start
 * records the marker's scale, and the enter and exit handlers animate away from that scale and
 * back.
 */
#include "progression/trigger_shop.h"

#include "core/runner_seams.h"
#include "engine/colliders.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "progression/level_up_ui_control.h"

namespace game {

SY_COMPONENT(TriggerShop);

void TriggerShop::Describe(sy::TypeBuilder<TriggerShop>& t) {
  t.Requires("child 0 is the area's marker", [](const sy::Node& n) -> std::string {
    return n.childCount() > 0 ? "" : "has no children; needs the marker at child 0";
  });
}

void TriggerShop::Awake() {
  // The area walls sit below this folder; they make the shop button available
  // through the seam once the shop's area is open.
  RunnerSeams::Of().openShopBtn = [] {
    // Looked up at each call, so the panel may appear after this Awake.
    if (LevelUpUIControl* panel = LevelUpUIControl::ins.get()) panel->OpenShopBtn();
  };
}

void TriggerShop::Start() {
  // Both handlers work from this recorded value, so leaving during the growth still returns the
  // marker to its first size.
  if (node().childCount() > 0) oriSacle = node().GetChild(0)->localScale();
}

void TriggerShop::OnTriggerEnter(sy::Collider& other) {
  if (!other.CompareTag("Player")) return;
  if (node().childCount() > 0)
    world().tweens().Scale(node().GetChild(0), oriSacle * kMarkerGrow, kMarkerTime);
  if (LevelUpUIControl* panel = LevelUpUIControl::ins.get()) panel->OpenPanel(true);
}

void TriggerShop::OnTriggerExit(sy::Collider& other) {
  if (!other.CompareTag("Player")) return;
  if (node().childCount() > 0) world().tweens().Scale(node().GetChild(0), oriSacle, kMarkerTime);
  if (LevelUpUIControl* panel = LevelUpUIControl::ins.get()) panel->OpenPanel(false);
}

}  // namespace game
