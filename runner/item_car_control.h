#pragma once
// The item road's finish car: takes the foot stack's items onto its cargo
// slots (layers 1.5 apart) and, at the end of the ride, hands them to the
// item station without their colliders.
#include "engine/type_registry.h"
#include "runner/car_cargo.h"

namespace game {

class ItemControl;

class ItemCarControl : public CarCargo {
 public:
  static constexpr float kLayer = 1.5f;

  ItemCarControl() : CarCargo(kLayer) {}

  // The item hops onto its cargo spot in 0.5 s.
  void GetItem(ItemControl* item);

  static void Describe(sy::TypeBuilder<ItemCarControl>& t) { t.Inherit<CarCargo>(); }
};

}  // namespace game
