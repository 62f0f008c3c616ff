#pragma once
// The coin purse: one signed balance in the preference store under "Coin".
// Every earning and spending goes through GetCoin, which also relabels the
// display, pulses the coin icon and asks for a haptic pulse.
#include <cstdint>

#include "engine/prefs.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace game {

struct CoinCache {
  const sy::PrefStore* store = nullptr;
  std::uint64_t changes = 0;
  int coin = 0;
};

class MCoin {
 public:
  static constexpr const char* kCoinKey = "Coin";
  static constexpr float kPulseScale = 1.2f;
  static constexpr float kPulseHalf = 0.2f;  // seconds up, and again down

  // The rising half of the latest coin-icon pulse.
  static inline sy::WorldLocal<sy::Tween> scale;

  // The balance as read at one state of one store: callers ask every frame.
  static inline sy::WorldLocal<CoinCache> cache;

  // The balance; a missing key is created with 0 and saved at once.
  static int Coin();
  // Stores the balance (saved on the store's own schedule).
  static void Coin(int value);
  // Adds `num` (negative to spend, 0 to refresh the display). No clamping at
  // 0: spending callers check the balance first. The sum saturates at the
  // limits of the stored integer instead of overflowing.
  static void GetCoin(int num);
};

}  // namespace game
