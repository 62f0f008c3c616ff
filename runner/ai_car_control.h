#pragma once
// The staff road's finish car: takes the followers onto its cargo slots
// (layers 3 apart) and, at the end of the ride, hands them to the staff
// waiting station.
#include "engine/type_registry.h"
#include "runner/car_cargo.h"

namespace game {

class AIBase;

class AICarControl : public CarCargo {
 public:
  static constexpr float kLayer = 3;

  AICarControl() : CarCargo(kLayer) {}

  // The staff member hops onto its cargo spot in 0.5 s.
  void GetItem(AIBase* ai);

  static void Describe(sy::TypeBuilder<AICarControl>& t) { t.Inherit<CarCargo>(); }
};

}  // namespace game
