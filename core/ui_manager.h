#pragma once
// The heads-up display: publishes the coin label, the coin background and the
// joystick at start-up, keeps the background as wide as the label, and holds
// the shared flag telling whether the current press began on the interface.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/type_registry.h"
#include "engine/ui.h"

namespace game {

class UI_Manager : public sy::Component {
 public:
  static constexpr float kCoinBackgroundPadding = 65;  // canvas units beside the label
  static constexpr float kCoinBackgroundHeight = 60;
  static constexpr int kCoinIconChild = 2;  // child of the coin label's parent

  // The joystick's node; its UI_Rocker is published as the joystick singleton.
  sy::Ref<sy::Node> UI_Control;
  sy::Ref<sy::Text> coinText;
  sy::Ref<sy::Text> levelText;
  sy::Ref<sy::RectTransform> coinBGMid;

  static inline sy::Ref<sy::Text> CoinText;
  static inline sy::Ref<sy::RectTransform> coinBGImg;
  // The current press began over an interface element; written by the joystick.
  static inline sy::WorldLocal<bool> InUI;

  // Installed by the joystick's code: publishes the UI_Rocker on the given
  // node (null: none) as its singleton. Code, not state, so a plain static.
  static inline void (*publishJoystick)(sy::Node* joystick) = nullptr;

  // The coin label's text: the value in plain decimal digits.
  static void Coin(int value);
  // Local scale of the coin icon.
  static void CoinScale(sy::Vec3 value);

  void Init();
  // Fits the coin background to the label: (label width + 65, 60).
  static void RefreshContentSizeFitter();
  void UIFixedUpdate();

  static void Describe(sy::TypeBuilder<UI_Manager>& t) {
    t.Field("UI_Control", &UI_Manager::UI_Control)
        .Field("coinText", &UI_Manager::coinText)
        .Field("levelText", &UI_Manager::levelText)
        .Field("coinBGMid", &UI_Manager::coinBGMid)
        .Method("UIFixedUpdate", &UI_Manager::UIFixedUpdate);
  }
};

}  // namespace game
