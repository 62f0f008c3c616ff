#pragma once
// The item-catching part of an obstacle: an item whose collider enters the
// obstacle's trigger volume while the runner runs the item road is knocked
// off and hangs on the obstacle from then on.
#include "engine/component.h"
#include "engine/type_registry.h"

namespace game {

class ObsControl : public sy::Component {
 public:
  static constexpr int kItemRoad = 0;

  void OnTriggerEnter(sy::Collider& other) override;
};

}  // namespace game
