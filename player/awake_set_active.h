#pragma once
// Hides another object when the scene begins (objects that are kept active in
// the scene data so their own start-up runs, but must not show).
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/type_registry.h"

namespace game {

class AwakeSetActive : public sy::Component {
 public:
  sy::Ref<sy::Node> another;  // the object to hide

  void Start() override;

  static void Describe(sy::TypeBuilder<AwakeSetActive>& t) {
    t.Field("another", &AwakeSetActive::another);
  }
};

}  // namespace game
