/*
 * Restores the pile from a stored count in Awake and raises that count by one for each GetMoney
 * call.
 */
#include "items/initial_money.h"

#include "core/extend.h"
#include "engine/prefs.h"
#include "engine/world.h"

namespace game {

SY_COMPONENT(InitialMoney);

void InitialMoney::Describe(sy::TypeBuilder<InitialMoney>& t) {
  t.Method("GetMoney", &InitialMoney::GetMoney);
}

void InitialMoney::Awake() {
  sy::PrefStore& prefs = world().prefs();
  if (!prefs.HasKey(kKey)) prefs.SetInt(kKey, 0);
  const int collected = prefs.GetInt(kKey, 0);
  for (int i = 0; i < node().childCount(); ++i) {
    sy::Node* bundle = node().GetChild(i);
    // Only the number is stored: a count of 3 hides children 0 to 2, whichever bundles were taken,
    // and child 3 stays at height 3 * 0.6 = 1.8.
    Extend::SetActive(bundle, i >= collected);
    bundle->SetLocalPosition({0, kSpacing * static_cast<float>(i), 0});
  }
}

void InitialMoney::GetMoney() {
  sy::PrefStore& prefs = world().prefs();
  prefs.SetInt(kKey, prefs.GetInt(kKey, 0) + 1);
}

}  // namespace game
