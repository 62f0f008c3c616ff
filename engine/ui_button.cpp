/*
 * Derives a button's state and tint on each call from interactability and the pressed flag, and
 * tells whether a node sits at or below a button that is not interactable.
 */
#include "engine/ui_button.h"

namespace sy {

void Button::Describe(TypeBuilder<Button>& t) {
  t.Field("interactable", &Button::interactable)
      .Field("targetGraphic", &Button::targetGraphic)
      .Field("normalColor", &Button::normalColor)
      .Field("pressedColor", &Button::pressedColor)
      .Field("disabledColor", &Button::disabledColor)
      .Method("Click", &Button::Click);
}
SY_COMPONENT(Button);

void Button::Click() {
  if (IsInteractable()) onClick.Raise();
}

Image* Button::graphic() const {
  if (Image* image = targetGraphic.get()) return image;
  return node().GetComponent<Image>();
}

ButtonState Button::state() const {
  // Disabled wins over pressed, so a button made non-interactable during a press shows
  // disabledColor at once.
  if (!IsInteractable()) return ButtonState::Disabled;
  return pressed_ ? ButtonState::Pressed : ButtonState::Normal;
}

Color Button::CurrentTint() const {
  switch (state()) {
    case ButtonState::Disabled:
      return disabledColor;
    case ButtonState::Pressed:
      return pressedColor;
    case ButtonState::Normal:
      break;
  }
  return normalColor;
}

bool HoldsDisabledButton(const Node& n) {
  // Looks past the first Button on the node; one that is destroyed or whose component is disabled
  // does not count.
  for (int i = 0; i < n.componentCount(); ++i)
    if (const auto* b = dynamic_cast<const Button*>(n.componentAt(i));
        b && !b->destroyed() && b->enabled() && !b->interactable)
      return true;
  return false;
}

bool UnderDisabledButton(const Node& n) {
  for (const Node* p = &n; p; p = p->parent())
    if (HoldsDisabledButton(*p)) return true;
  return false;
}

Color DisabledLook(Color c) {
  // The weights sum to 1, so white stays white, while pure red becomes a grey of 0.2126.
  const float l = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
  return {l, l, l, c.a};
}

}  // namespace sy
