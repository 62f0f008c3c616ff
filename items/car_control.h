#pragma once
// A cargo car: takes on money bundles, items or staff during a run and, at the
// end, empties them onto its supply station in loading order. The selling
// road's car carries the buyers' money; its load label is hidden. Capacity
// comes from the car-capacity upgrade (staff cars hold 4), but loading never
// refuses: callers that care ask ItemCanGet or the returned flag.
// Layout: child 1 is the cargo area; its child 0 holds the cargo, its child 1
// the slot nodes (same placement as child 0; none counts as one slot at the
// area's origin).
#include <string>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/type_registry.h"

namespace game {

class ItemControl;
class ItemGetAndPut;
class MoneyControl;
class StationAgent;

class CarControl : public sy::Component {
 public:
  static constexpr int kStaffCapacity = 4;
  static constexpr int kBaseCapacity = 8;
  static constexpr int kCapacityPerLevel = 2;
  static constexpr int kCapacityButton = 2;  // upgrade button of the car capacity
  static constexpr float kLoadTime = 0.5f;
  static constexpr float kMoneyLayer = 0.2f;
  static constexpr float kItemLayer = 2;
  // Elements handed over per frame, so even a huge load never stalls one
  // frame; the rest follows on the next frames, in order.
  static constexpr int kUnloadPerFrame = 40;

  sy::Ref<ItemGetAndPut> unload;  // the station that receives the cargo
  bool isAI = false;              // a staff car
  bool isSell = false;            // the selling road's car: no load label

  int Count() const;
  int MaxCount() const;
  bool ItemCanGet() const { return Count() < MaxCount(); }

  // Each hops onto its cargo spot in 0.5 s; the result says whether the car
  // is full now. Bundles ride as kinematic passengers and cannot be
  // collected until they are unloaded.
  bool GetItem(MoneyControl* money);
  bool GetItem(ItemControl* item);
  bool GetItem(StationAgent* ai);
  // Hands the whole cargo to `unload`, bottom first: staff when `isAI`,
  // otherwise items or money bundles, each to its own station operation.
  // Up to kUnloadPerFrame go at once, the rest on the following frames.
  void Unload(bool isAI);
  // Elements still to be handed over by the running Unload.
  int unloading() const { return pending_; }
  void UnloadRest();

  // Child 0 of the cargo area, or none.
  sy::Node* Cargo() const;

  static void Describe(sy::TypeBuilder<CarControl>& t);

 private:
  // Re-parents `element` into the cargo and returns the spot of its slot and
  // its layer; false (said once) when the car has no cargo area.
  bool Take(sy::Node& element, sy::Vec3* spot, int* layer);
  void Warn(const std::string& what);
  // Hands over up to `budget` of the pending elements.
  void UnloadSome(int budget);

  int pending_ = 0;
  bool pendingAI_ = false;
  int unloadFrame_ = -1;  // the frame of the last handed-over batch
  bool warned_ = false;   // a broken car says so once, not once per element
};

}  // namespace game
