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

}  // namespace sy
