#pragma once
// Developer key Q: the object hops in place, one more hop on every press.
#include "engine/component.h"
#include "engine/type_registry.h"

namespace game {

class TestTween : public sy::Component {
 public:
  static constexpr float kJumpHeight = 1;
  static constexpr float kJumpDuration = 1;

  int num = 1;  // hops of the next press; starts at 1 for every object

  void Update() override;

  static void Describe(sy::TypeBuilder<TestTween>&) {}
};

}  // namespace game
