#pragma once
// The cargo of a finish car, shared by the item car and the staff car: loaded
// elements are the children of `insTrans` in loading order; the children of
// `posTrans` are the spots of the bottom layer, filled in order, and each
// further layer sits `hight` higher. At the end of the ride the whole cargo
// goes to the `unload` station, oldest first.
//
// Layout: `insTrans` and `posTrans` share one placement (slot positions are
// read local to `posTrans` and applied local to `insTrans`). Child 0 of the
// car's node is the car body, child 2 of the body the seat.
#include <optional>
#include <string>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/type_registry.h"

namespace game {

class ItemGetAndPut;

// Local target of the n-th element (from 1): slot (n - 1) mod m, layer
// (n - 1) div m. Without slots (or without `posTrans`) the car has one slot
// at its own place.
sy::Vec3 CargoSpot(const sy::Node* posTrans, int n, float hight);

class CarCargo : public sy::Component {
 public:
  static constexpr float kLoadTime = 0.5f;  // one hop into the car

  sy::Ref<sy::Node> insTrans;
  sy::Ref<sy::Node> posTrans;
  sy::Ref<ItemGetAndPut> unload;

  int Count() const;
  // Hands the whole cargo to `unload`, oldest first: staff when `isAI`,
  // otherwise items (without their colliders) or money bundles.
  void Unload(bool isAI);


  static void Describe(sy::TypeBuilder<CarCargo>& t);

 protected:
  explicit CarCargo(float layer) : hight(layer) {}
  // Re-parents `element` into the cargo (world placement kept) and returns
  // its local target; none, with one log line per car, without `insTrans`.
  std::optional<sy::Vec3> Take(sy::Node& element);

 private:
  void Warn(const std::string& what);

  float hight;
  bool warned_ = false;  // a broken car says so once, not once per element
};

}  // namespace game
