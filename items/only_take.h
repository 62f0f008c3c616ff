#pragma once
// A pick-up point: hands the items piled on it to the player standing in it,
// top first, one every 0.2 s while the hand has room. Work desks set their
// finished goods on one. Layout: child 0 the pile, a trigger volume on the root.
#include "core/once_per_step.h"
#include "engine/component.h"
#include "engine/type_registry.h"

namespace game {

class OnlyTake : public sy::Component {
 public:
  static constexpr float kReturnInterval = 0.2f;

  int ItemNum() const;

  void OnTriggerStay(sy::Collider& other) override;
  void OnTriggerExit(sy::Collider& other) override;

  static void Describe(sy::TypeBuilder<OnlyTake>& t);

 private:
  float interval = 0;
  float maxInterval = 0.2f;
  OncePerStep stay_;
};

}  // namespace game
