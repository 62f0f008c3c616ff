#pragma once
// Lets the upgrade panel grow out of the shop button each time it is shown.
#include "engine/component.h"
#include "engine/type_registry.h"

namespace game {

class LevelUpUIEffect : public sy::Component {
 public:
  static constexpr float kMoveTime = 0.25f;
  static constexpr float kScaleTime = 0.3f;

  void OnEnable() override;

  static void Describe(sy::TypeBuilder<LevelUpUIEffect>&) {}
};

}  // namespace game
