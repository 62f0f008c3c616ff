#pragma once
// A bonus pickup: the player entering its trigger volume gets 100 coins and
// the visible pickup (the parent node) shrinks away. Every entry pays, also
// while it shrinks; only several contacts within one physics step count once.
#include "core/once_per_step.h"
#include "engine/component.h"
#include "engine/type_registry.h"

namespace game {

class TriggerToGetMoney : public sy::Component {
 public:
  static constexpr int kValue = 100;
  static constexpr float kShrinkTime = 0.3f;

  void OnTriggerEnter(sy::Collider& other) override;

  static void Describe(sy::TypeBuilder<TriggerToGetMoney>& t);

 private:
  OncePerStep enter_;
};

}  // namespace game
