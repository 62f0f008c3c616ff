#pragma once
// The upgrade panel: eight upgrade buttons with twenty levels each, bought
// with coins and kept in the preference store ("LEVELUPLEVEL0".."7"), four
// tabs, and the shop button. Other components read the bought levels through
// `UpgradeLevels` (core/), which works without a panel; a purchase raises
// `UpgradeLevels::levelup()`.
#include <cstdint>
#include <string>
#include <vector>

#include "core/upgrade_levels.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/type_registry.h"
#include "engine/ui_button.h"
#include "progression/upgrade_costs.h"

namespace game {

class LevelUpUIControl : public sy::Component {
 public:
  static constexpr int kTabCount = 4;
  static constexpr const char* kMaxLabel = "Max";
  // Optional Text children of an upgrade button: its level ("Lv 3") and what
  // the next level gives ("Carry 10 → 12").
  static constexpr const char* kLevelLabel = "Level";
  static constexpr const char* kNextLabel = "Next";

  static inline sy::Ref<LevelUpUIControl> ins;

  std::vector<std::string> activeSprite;         // 0: selected tab's picture, 1: the others'
  std::vector<sy::Ref<sy::Button>> topBtns;      // the 4 tab buttons
  std::vector<sy::Ref<sy::Node>> tags;           // the 4 tab pages
  std::vector<sy::Ref<sy::Button>> levelUpBtns;  // index = upgrade button number

  void Awake() override;
  // Fits the panel to the window whenever the canvas changes size.
  void LateUpdate() override;

  // Bought level of upgrade button `btnNum` (0 when never bought).
  int GetLevel(int btnNum) const;
  // Buys one level when the purse allows; refreshes in every case.
  void OnClickLevelUpBtn(int btnNum);
  // Labels ("Max" or the next cost) and enabled states of all upgrade buttons.
  void RefreshNeedMoney();
  // Shows the shop button (child 0).
  void OpenShopBtn();
  // Shows or hides the panel (child 1), then refreshes.
  void OpenPanel(bool open);
  // Tab `t` (0..3) selected: its picture, its page, the others' markers.
  void SelectTab(int t);

  static void Describe(sy::TypeBuilder<LevelUpUIControl>& t);

 private:
  void FitToCanvas();

  UpgradeCostTable needMoney = MakeUpgradeCostTable();
  sy::Vec2 designSize_{0, 0};  // the panel root's size as the scene gives it
  sy::Vec2 fittedFor_{0, 0};   // the canvas size the last fit was for
  // The node's rect as last found, with the node's component revision then (fitted every frame).
  sy::RectTransform* rect_ = nullptr;
  uint32_t rectRevision_ = 0;
};

}  // namespace game
