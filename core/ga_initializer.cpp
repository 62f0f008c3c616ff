/*
 * Initializes analytics on each start, but sets the new-user dimension only while the stored flag
 * is still 0.
 */
#include "core/ga_initializer.h"

#include "engine/prefs.h"
#include "engine/sinks.h"
#include "engine/world.h"

namespace game {

SY_COMPONENT(GAInitializer);

void GAInitializer::Start() {
  world().analytics().Initialize();
  sy::PrefStore& prefs = world().prefs();
  if (prefs.GetInt(FirstInitGAPrefKey, 0) != 0) return;
  world().analytics().SetCustomDimension01(kNewUserTag);
  prefs.SetInt(FirstInitGAPrefKey, 1);
}

}  // namespace game
