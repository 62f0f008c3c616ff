/*
 * Builds the two texts of an upgrade card from a button number and its bought level. NextLevelText
 * picks the button's formula, evaluates it at the level and one above, and joins both values with
 * an arrow. Nothing is stored here, so the caller must ask again once the level changes.
 */
#include "progression/level_up_ui_effects.h"

#include <algorithm>
#include <cstdio>

#include "items/player_hand.h"
#include "player/walk_math.h"
#include "progression/upgrade_costs.h"
#include "staff/ai_carrier.h"
#include "staff/ai_worker.h"

namespace game {

namespace {

// The walking speed is per physics tick (50 a second); a player reads units a second.
constexpr float kTicksPerSecond = 50;
// Cargo cars (not the AI one) hold 8 + 2 per level of button 2.
constexpr int kCarBaseLoad = 8;
constexpr int kCarLoadPerLevel = 2;

// Shortest decimal form: 5, 5.5, 0.38.
std::string Number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
  // A finite value is printed with a dot, and the zero trimming stops there: 50.00 becomes "50."
  // and then "50", never "5".
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string Seconds(float t) {
  return t <= 0 ? std::string("instant") : Number(t) + " s";
}

// Not clamped: a result of zero or less reaches the callers, which word it as instant.
float WorkTime(int level) {
  return AIWorker::kBaseWorkTime - AIWorker::kWorkTimePerLevel * static_cast<float>(level);
}

}  // namespace

std::string LevelText(int level) {
  return "Lv " + std::to_string(std::max(level, 0));
}

std::string NextLevelText(int button, int level) {
  if (level < 0) level = 0;
  // Stops before next could name a level past the last; level 19 still yields a text for 20.
  if (level >= kUpgradeMaxLevel) return "";
  const int next = level + 1;
  const auto step = [](const char* what, const std::string& from, const std::string& to) {
    return std::string(what) + " " + from + " \u2192 " + to;
  };
  switch (button) {
    case 0:
      return step("Speed", Number(MoveSpeedAtLevel(level) * kTicksPerSecond),
                  Number(MoveSpeedAtLevel(next) * kTicksPerSecond));
    case 1:
      return step("Carry",
                  std::to_string(PlayerHand::kBaseCapacity + PlayerHand::kCapacityPerLevel * level),
                  std::to_string(PlayerHand::kBaseCapacity + PlayerHand::kCapacityPerLevel * next));
    case 2:
      // Level 3 gives 8 + 2 x 3 = 14 and level 4 gives 16, so the text is "Load 14 → 16".
      return step("Load", std::to_string(kCarBaseLoad + kCarLoadPerLevel * level),
                  std::to_string(kCarBaseLoad + kCarLoadPerLevel * next));
    case 4:
      return step(
          "Speed",
          Number(AICarrier::kBaseSpeed + AICarrier::kSpeedPerLevel * static_cast<float>(level)),
          Number(AICarrier::kBaseSpeed + AICarrier::kSpeedPerLevel * static_cast<float>(next)));
    case 5:
      return step("Carry", std::to_string(AICarrier::kBaseCapacity + level),
                  std::to_string(AICarrier::kBaseCapacity + next));
    case 6:
      // Past zero every conversion is immediate already: nothing more to gain.
      if (WorkTime(level) <= 0) return "Work instant";
      // The current time is above zero here, but the next may not be; Seconds then ends the text
      // in "instant".
      return step("Work", Seconds(WorkTime(level)), Seconds(WorkTime(next)));
    case 7:
      return step("Carriers", std::to_string(level), std::to_string(next));
    default:
      return "";
  }
}

}  // namespace game
