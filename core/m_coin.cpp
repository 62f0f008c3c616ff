/*
 * Keeps the coin balance in the preference store, with a cached copy that counts only while the
 * store's change counter stands still. GetCoin stores the new sum, relabels the display and starts
 * the icon pulse, whose falling half begins when the rising half completes.
 */
#include "core/m_coin.h"

#include <cstdint>
#include <limits>

#include "core/main_control.h"
#include "core/ui_manager.h"
#include "engine/prefs.h"

namespace game {

int MCoin::Coin() {
  sy::World* w = sy::World::Current();
  if (!w) return 0;
  sy::PrefStore& prefs = w->prefs();
  CoinCache& c = *cache;
  if (c.store == &prefs && c.changes == prefs.changes()) return c.coin;
  if (!prefs.HasKey(kCoinKey)) {
    prefs.SetInt(kCoinKey, 0);
    prefs.SaveInBackground();
  }
  // The counter is read after the possible SetInt above, so creating the key does not make the
  // fresh entry stale.
  c = {&prefs, prefs.changes(), prefs.GetInt(kCoinKey, 0)};
  return c.coin;
}

void MCoin::Coin(int value) {
  if (sy::World* w = sy::World::Current()) w->prefs().SetInt(kCoinKey, value);
}

namespace {

int SaturatingAdd(int a, int b) {
  // Added in 64 bits so the sum cannot overflow before the check: 2147483647 + 1 becomes
  // 2147483648 and is cut back to 2147483647.
  const int64_t sum = static_cast<int64_t>(a) + b;
  if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(sum);
}

void SetIconScale(float x) {
  UI_Manager::CoinScale(sy::Vec3(x));
}

}  // namespace

void MCoin::GetCoin(int num) {
  sy::World* w = sy::World::Current();
  if (!w) return;
  MainControl::Shake();
  Coin(SaturatingAdd(Coin(), num));
  UI_Manager::Coin(Coin());

  // A new pulse restarts the rising half; a falling half under way finishes.
  scale->Kill();
  *scale = w->tweens().To(1.f, &SetIconScale, kPulseScale, kPulseHalf).OnComplete([] {
    if (sy::World* cw = sy::World::Current())
      cw->tweens().To(kPulseScale, &SetIconScale, 1.f, kPulseHalf);
  });
}

}  // namespace game
