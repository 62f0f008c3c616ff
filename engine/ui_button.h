#pragma once
// Button: runs its onClick listeners when a press that began on it is
// released on it (dispatched by UISystem), and tells the renderer which tint
// its target graphic gets. A disabled button greys everything under it.
#include <functional>

#include "engine/multicast.h"
#include "engine/ui_graphics.h"

namespace sy {

enum class ButtonState { Normal, Pressed, Disabled };

class Button : public Component {
 public:
  bool interactable = true;
  Ref<Image> targetGraphic;  // none: the Image on the button's node
  // The renderer multiplies the target graphic's colour by the current tint.
  Color normalColor{1, 1, 1, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  static void Describe(TypeBuilder<Button>& t);

  // Runtime listeners (not copied by Instantiate). An owner ties a listener
  // to a component: it goes away when that component is destroyed.
  Event<> onClick;
  int AddListener(std::function<void()> fn, const Component* owner = nullptr) {
    return onClick.Add(std::move(fn), owner);
  }
  void RemoveListener(int id) { onClick.Remove(id); }
  void RemoveAllListeners() { onClick.Clear(); }

  bool IsInteractable() const { return interactable && isActiveAndEnabled(); }
  // A click from code (bots, keyboard shortcuts): runs the listeners when interactable.
  void Click();

  Image* graphic() const;
  // Pressed while a press that began on it is held over it.
  bool pressed() const { return pressed_; }
  ButtonState state() const;
  Color CurrentTint() const;

 private:
  friend class UISystem;
  bool pressed_ = false;
};

// A node whose Button is switched on but takes no presses: it and everything
// under it are drawn in DisabledLook.
bool HoldsDisabledButton(const Node& n);
// Whether `n` or one of its ancestors holds a disabled button.
bool UnderDisabledButton(const Node& n);
// What a colour shows as under a disabled button: its hue goes (a gold price
// pill must not look tappable) but its lightness stays, so text on it keeps
// its contrast.
Color DisabledLook(Color c);

}  // namespace sy
