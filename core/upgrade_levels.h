#pragma once
// Bought upgrade levels, read straight from the preference store, so readers
// (player, hand, workers, carriers, runner) do not need the upgrade panel to
// exist. The panel writes the keys and raises `UpgradeLevels::levelup` after
// every purchase.
#include <string>

#include "engine/multicast.h"
#include "engine/prefs.h"
#include "engine/world.h"

namespace game {

struct UpgradeLevels {
  static constexpr const char* kKeyPrefix = "LEVELUPLEVEL";
  static constexpr int kButtonCount = 8;

  static std::string KeyFor(int button) { return kKeyPrefix + std::to_string(button); }
  // Bought level of upgrade button `button` (0 when never bought).
  static int Of(int button) { return sy::World::Current()->prefs().GetInt(KeyFor(button), 0); }

  // Raised after every purchase (the panel's `levelup`).
  static sy::Event<>& levelup() { return *levelup_; }

 private:
  static inline sy::WorldLocal<sy::Event<>> levelup_;
};

}  // namespace game
