#include "progression/level_up_ui_effect.h"

#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace game {

SY_COMPONENT(LevelUpUIEffect);

namespace {

// A UI node hidden since the start was never laid out and still sits at its
// parent's origin; asking its rect places it where the layout puts it.
void LaidOut(const sy::Node& n) {
  if (const auto* rect = n.GetComponent<sy::RectTransform>()) (void)rect->layoutStamp();
}

}  // namespace

void LevelUpUIEffect::OnEnable() {
  sy::Node& n = node();
  sy::Node* parent = n.parent();
  // Starts on the shop button (the parent's child 0) and slides into place.
  if (parent && parent->childCount() > 0) {
    sy::Node* button = parent->GetChild(0);
    LaidOut(*button);
    // Laid out first, so the layout takes the move below as the new place
    // instead of putting the panel back home.
    LaidOut(n);
    n.SetPosition(button->position());
  }
  sy::TweenEngine& tw = world().tweens();
  tw.LocalMove(&n, {0, 0, 0}, kMoveTime);
  n.SetLocalScale({0, 0, 0});
  tw.Scale(&n, {1, 1, 1}, kScaleTime).SetEase(sy::Ease::Linear);
}

}  // namespace game
