/*
 * Makes a click on this node's Button open or close the upgrade panel; the active flag of the
 * panel's child 1 alone tells which, so no state is kept here.
 */
#include "progression/shop_button.h"

#include "engine/ui_button.h"
#include "progression/level_up_ui_control.h"

namespace game {

SY_COMPONENT(ShopButton);

void ShopButton::Describe(sy::TypeBuilder<ShopButton>& t) {
  t.Method("Toggle", &ShopButton::Toggle)
      .Requires("the node has a Button", [](const sy::Node& n) -> std::string {
        return n.GetComponent<sy::Button>() ? "" : "no Button on the shop button's node";
      });
}

void ShopButton::Awake() {
  if (sy::Button* b = node().GetComponent<sy::Button>()) b->AddListener([this] { Toggle(); }, this);
}

void ShopButton::Toggle() {
  LevelUpUIControl* p = LevelUpUIControl::ins.get();
  // Child 1 is read below, so a panel with fewer children is left alone.
  if (!p || p->node().childCount() < 2) return;
  p->OpenPanel(!p->node().GetChild(1)->activeSelf());
}

}  // namespace game
