#pragma once
// Puts its parent node back where it started whenever its object is
// deactivated. The start is recorded 0.1 s after the first frame tick; a
// start recorded as the origin (or never recorded) moves nothing.
#include "engine/component.h"
#include "engine/math.h"
#include "engine/type_registry.h"

namespace game {

class AIBack : public sy::Component {
 public:
  static constexpr float kRecordDelay = 0.1f;

  sy::Vec3 oriPos{0, 0, 0};

  void Start() override;
  void OnDisable() override;
  // Records the parent's local position.
  void GetOriPos();

  static void Describe(sy::TypeBuilder<AIBack>& t);
};

// A marker some staff objects carry; nothing depends on it.
class AIOnTrigger : public sy::Component {};

}  // namespace game
