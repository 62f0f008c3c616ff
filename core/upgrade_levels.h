#pragma once
// Bought upgrade levels, read straight from the preference store, so readers
// (player, hand, workers, carriers, runner) do not need the upgrade panel to
// exist. The panel writes the keys and raises `UpgradeLevels::levelup` after
// every purchase.
#include <array>
#include <cstdint>
#include <string>

#include "engine/multicast.h"
#include "engine/prefs.h"
#include "engine/world.h"

namespace game {

// The levels as read at one state of one store.
struct UpgradeLevelCache {
  const sy::PrefStore* store = nullptr;
  std::uint64_t changes = 0;
  std::array<int, 8> levels{};
};

struct UpgradeLevels {
  static constexpr const char* kKeyPrefix = "LEVELUPLEVEL";
  static constexpr int kButtonCount = 8;
  static_assert(kButtonCount == std::tuple_size_v<decltype(UpgradeLevelCache::levels)>);

  static std::string KeyFor(int button) { return kKeyPrefix + std::to_string(button); }
  // Bought level of upgrade button `button` (0 when never bought). Carriers and workers ask
  // every fixed step, so the levels are read once per change of the store, not per call.
  static int Of(int button) {
    const sy::PrefStore& prefs = sy::World::Current()->prefs();
    if (button < 0 || button >= kButtonCount) return prefs.GetInt(KeyFor(button), 0);
    UpgradeLevelCache& c = *cache_;
    if (c.store != &prefs || c.changes != prefs.changes()) {
      for (int b = 0; b < kButtonCount; ++b) c.levels[b] = prefs.GetInt(KeyFor(b), 0);
      c.store = &prefs;
      c.changes = prefs.changes();
    }
    return c.levels[button];
  }

  // Raised after every purchase (the panel's `levelup`).
  static sy::Event<>& levelup() { return *levelup_; }

 private:
  static inline sy::WorldLocal<sy::Event<>> levelup_;
  static inline sy::WorldLocal<UpgradeLevelCache> cache_;
};

}  // namespace game
