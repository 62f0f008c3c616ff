#include "core/ui_manager.h"

#include <string>

#include "core/m_coin.h"
#include "core/main_control.h"

namespace game {

SY_COMPONENT(UI_Manager);

void UI_Manager::Coin(int value) {
  sy::Text* label = CoinText.get();
  if (!label) return;
  label->text = std::to_string(value);
  // Fitted with the text, so no frame shows the number overflowing the old
  // background; the physics-tick refresh stays for other changes.
  RefreshContentSizeFitter();
}

void UI_Manager::CoinScale(sy::Vec3 value) {
  sy::Text* label = CoinText.get();
  sy::Node* holder = label ? label->node().parent() : nullptr;
  if (holder && holder->childCount() > kCoinIconChild)
    holder->GetChild(kCoinIconChild)->SetLocalScale(value);
}

void UI_Manager::Init() {
  coinBGImg = coinBGMid;
  if (publishJoystick) publishJoystick(UI_Control.get());
  CoinText = coinText;
  MCoin::GetCoin(0);
  MainControl::s_OnApplicationFixedUpdate->Add([this] { UIFixedUpdate(); }, this);
}

void UI_Manager::RefreshContentSizeFitter() {
  sy::Text* label = CoinText.get();
  sy::RectTransform* background = coinBGImg.get();
  if (!label || !background) return;
  // The label's own fitter (if the scene gives it one) sizes its rect to the text.
  sy::RebuildLayoutNow(label->node());
  background->SetSizeWithCurrentAnchors(sy::Axis::Horizontal,
                                        label->preferredWidth() + kCoinBackgroundPadding);
  background->SetSizeWithCurrentAnchors(sy::Axis::Vertical, kCoinBackgroundHeight);
}

void UI_Manager::UIFixedUpdate() {
  RefreshContentSizeFitter();
}

}  // namespace game
