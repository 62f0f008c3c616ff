#pragma once
// Developer keyboard shortcut, polled every frame through the frame hub.
#include "engine/component.h"
#include "engine/type_registry.h"

namespace game {

class GetInput : public sy::Component {
 public:
  static constexpr int kCheatCoins = 100;

  // Key C adds 100 coins.
  static void UpdateInput();

  static void Describe(sy::TypeBuilder<GetInput>&) {}
};

}  // namespace game
