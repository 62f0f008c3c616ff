#pragma once
// Renews the buyer's wish each time this child of the buyer becomes active,
// so a buyer brought back for a new run may want what the hand now holds.
#include "engine/component.h"
#include "engine/type_registry.h"

namespace game {

class AIBuyItemChange : public sy::Component {
 public:
  void OnEnable() override;

  static void Describe(sy::TypeBuilder<AIBuyItemChange>& t);
};

}  // namespace game
