#pragma once
// Starts the analytics service and tags a player's first launch once.
#include "engine/component.h"
#include "engine/type_registry.h"

namespace game {

class GAInitializer : public sy::Component {
 public:
  // Preference key: 1 once the first-launch tag has been sent.
  static constexpr const char* FirstInitGAPrefKey = "FirstInitGAPrefKey";
  static constexpr const char* kNewUserTag = "new_user_tag";

  void Start() override;

  static void Describe(sy::TypeBuilder<GAInitializer>&) {}
};

}  // namespace game
