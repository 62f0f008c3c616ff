/*
 * Keeps the active carriers in step with the bought level. Start subscribes RefreshLevel to the
 * level-up event and then calls it directly for levels bought earlier. Repeated calls change
 * nothing at an unchanged level, because active children are skipped.
 */
#include "staff/ai_carrier_ins.h"

#include <algorithm>
#include <string>

#include "core/upgrade_levels.h"
#include "staff/ai_carrier.h"

namespace game {

SY_COMPONENT(AICarrierIns);

void AICarrierIns::Describe(sy::TypeBuilder<AICarrierIns>& t) {
  t.Requires("every child is a carrier (AICarrier), inactive at start",
             [](const sy::Node& n) -> std::string {
               for (int i = 0; i < n.childCount(); ++i) {
                 const sy::Node& c = *n.GetChild(i);
                 if (!c.GetComponent<AICarrier>())
                   return "child " + std::to_string(i) + " (\"" + c.name() + "\") has no AICarrier";
                 if (c.activeSelf())
                   return "child " + std::to_string(i) + " (\"" + c.name() +
                          "\") is active; carriers wait inactive until bought";
               }
               return "";
             });
}

void AICarrierIns::Start() {
  const sy::Ref<AICarrierIns> self(this);
  UpgradeLevels::levelup().Add(
      [self] {
        // The reference is tested first, so an event that outlives this component does nothing.
        if (AICarrierIns* s = self.get()) s->RefreshLevel();
      },
      this);
  RefreshLevel();
}

void AICarrierIns::RefreshLevel() {
  level = UpgradeLevels::Of(kCountButton);
  // Level 5 with 3 children gives 3, keeping GetChild in range, while `level` still stores 5.
  const int count = std::min(level, node().childCount());
  for (int i = 0; i < count; ++i)
    if (!node().GetChild(i)->activeSelf()) node().GetChild(i)->SetActive(true);
}

}  // namespace game
