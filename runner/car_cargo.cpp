/*
 * Loads elements into a finish car and later empties it into a station. Take parents an element to
 * `insTrans` and gets its place from CargoSpot; Unload walks the same children from the front. The
 * child list is the only record of the cargo, so its order must stay the loading order.
 */
#include "runner/car_cargo.h"

#include <vector>

#include "engine/colliders.h"
#include "engine/node.h"
#include "engine/sinks.h"
#include "engine/world.h"
#include "items/item_control.h"
#include "items/item_get_and_put.h"
#include "items/money_control.h"
#include "items/station_agent.h"

namespace game {

sy::Vec3 CargoSpot(const sy::Node* posTrans, int n, float hight) {
  const int m = posTrans ? posTrans->childCount() : 0;
  if (m == 0) return sy::kUp * (static_cast<float>(n - 1) * hight);
  // With 4 slots and `hight` 3, the 6th element has index 5: slot 1, layer 1, so 3 units above
  // that slot.
  const int index = n - 1;
  const sy::Vec3 spot = posTrans->GetChild(index % m)->localPosition();
  return spot + sy::kUp * (static_cast<float>(index / m) * hight);
}

void CarCargo::Describe(sy::TypeBuilder<CarCargo>& t) {
  t.Field("insTrans", &CarCargo::insTrans)
      .Field("posTrans", &CarCargo::posTrans)
      .Field("unload", &CarCargo::unload);
}

int CarCargo::Count() const {
  const sy::Node* cargo = insTrans.get();
  return cargo ? cargo->childCount() : 0;
}

void CarCargo::Warn(const std::string& what) {
  if (warned_) return;
  warned_ = true;
  world().log().Log(type().name + " on \"" + node().name() + "\": " + what);
}

std::optional<sy::Vec3> CarCargo::Take(sy::Node& element) {
  sy::Node* cargo = insTrans.get();
  if (!cargo) {
    Warn("insTrans is not set; nothing is loaded");
    return std::nullopt;
  }
  if (!posTrans) Warn("posTrans is not set; the cargo stacks at insTrans");
  // Parented before counting, so childCount includes this element and the first one gets n = 1.
  element.SetParent(cargo, true);
  return CargoSpot(posTrans.get(), cargo->childCount(), hight);
}

void CarCargo::Unload(bool isAI) {
  sy::Node* cargo = insTrans.get();
  const int c = Count();
  if (c == 0) return;
  ItemGetAndPut* station = unload.get();
  if (!station) {
    Warn("unload (the station) is not set; the cargo stays in the car");
    return;
  }
  // Unparenting moves the next element to index 0, so the front is taken each time. `c` limits the
  // loop to the cargo present at the start.
  for (int i = 0; i < c && cargo->childCount() > 0; ++i) {
    sy::Node* element = cargo->GetChild(0);
    element->SetParent(nullptr, true);
    if (isAI) {
      station->UnlloadItem(element->GetComponent<StationAgent>());
    } else if (auto* item = element->GetComponent<ItemControl>()) {
      for (sy::Collider* col : element->GetComponents<sy::Collider>()) world().Destroy(col);
      station->UnlloadItem(item);
    } else {
      station->UnlloadItem(element->GetComponent<MoneyControl>());
    }
  }
}

}  // namespace game
