#pragma once
// The carrier spawner: its children are the carriers placed in the scene,
// inactive until bought. Before its first frame tick, and after every upgrade
// purchase, it activates children 0 .. L - 1 with L the level of upgrade
// button 7. Nothing is ever deactivated.
#include "engine/component.h"
#include "engine/type_registry.h"

namespace game {

class AICarrierIns : public sy::Component {
 public:
  static constexpr int kCountButton = 7;

  void Start() override;
  void RefreshLevel();

  int appliedLevel() const { return level; }

  static void Describe(sy::TypeBuilder<AICarrierIns>& t);

 private:
  int level = 0;
};

}  // namespace game
