#pragma once
// The shop button of the upgrade panel (shown once the shop is unlocked):
// a click opens the panel, or closes it when it is open.
#include "engine/component.h"
#include "engine/type_registry.h"

namespace game {

class ShopButton : public sy::Component {
 public:
  void Awake() override;
  void Toggle();

  static void Describe(sy::TypeBuilder<ShopButton>& t);
};

}  // namespace game
