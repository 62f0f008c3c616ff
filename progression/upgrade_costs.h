#pragma once
// The upgrade price list: eight buttons, each with the same twenty prices.
// Buying the next level from level L costs 500 x (L + 1) coins; a button at
// level 20 is maxed out.
#include <array>

#include "core/upgrade_levels.h"

namespace game {

inline constexpr int kUpgradeButtonCount = UpgradeLevels::kButtonCount;
inline constexpr int kUpgradeMaxLevel = 20;

using UpgradeCostTable = std::array<std::array<int, kUpgradeMaxLevel>, kUpgradeButtonCount>;

constexpr UpgradeCostTable MakeUpgradeCostTable() {
  UpgradeCostTable t{};
  for (auto& row : t)
    for (int l = 0; l < kUpgradeMaxLevel; ++l) row[static_cast<size_t>(l)] = 500 * (l + 1);
  return t;
}

// True for a level that has a price: 0 up to 19.
constexpr bool UpgradeLevelBuyable(int level) {
  return level >= 0 && level < kUpgradeMaxLevel;
}
constexpr bool UpgradeButtonValid(int button) {
  return button >= 0 && button < kUpgradeButtonCount;
}

}  // namespace game
