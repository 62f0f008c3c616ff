#pragma once
// The selling road's water plane grows along with the added segments and
// shrinks back after the sell-out.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/type_registry.h"

namespace game {

class WaterScale : public sy::Component {
 public:
  static constexpr sy::Vec3 kGrowth{0, 0, 100};  // per added segment
  static constexpr sy::Vec3 kOriScale{60, 1, 500};

  static inline sy::Ref<WaterScale> ins;

  void AddScale();
  void BackOri();

  void Awake() override { ins = this; }

  static void Describe(sy::TypeBuilder<WaterScale>&) {}
};

}  // namespace game
