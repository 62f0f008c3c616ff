#include "progression/level_up_ui_effect.h"

#include "engine/tween.h"
#include "engine/world.h"

namespace game {

SY_COMPONENT(LevelUpUIEffect);

void LevelUpUIEffect::OnEnable() {
  sy::Node& n = node();
  sy::Node* parent = n.parent();
  // Starts on the shop button (the parent's child 0) and slides into place.
  if (parent && parent->childCount() > 0) n.SetPosition(parent->GetChild(0)->position());
  sy::TweenEngine& tw = world().tweens();
  tw.LocalMove(&n, {0, 0, 0}, kMoveTime);
  n.SetLocalScale({0, 0, 0});
  tw.Scale(&n, {1, 1, 1}, kScaleTime).SetEase(sy::Ease::Linear);
}

}  // namespace game
