#pragma once
// The carrier dispatcher: owns the pile carriers fetch from (child 0 of its
// node; placed on the item station it is the station's own pile), the
// carriers and the drop-off points. Every raw-item drop-off point registers
// itself on its first frame tick. On every frame tick while the pile holds
// items and a drop-off point is known, idle carriers are sent to the pile.
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/type_registry.h"

namespace game {

class AICarrier;
class ItemControl;
class OnlyPut;

class AICarrierGet : public sy::Component {
 public:
  static constexpr int kExecutionOrder = -9;

  static inline sy::Ref<AICarrierGet> ins;

  int ItemNum() const;
  void AddCarrier(AICarrier* ai);
  // Duplicates are ignored.
  void AddPut(OnlyPut* put);
  bool CanGet() const { return ItemNum() > 0; }
  // The top item of the pile (not removed), or none.
  ItemControl* GetItem() const;
  // The registered drop-off point holding the fewest items (the earliest on a
  // tie), or none.
  OnlyPut* PutItem();

  int carrierCount();
  int putCount();

  void Awake() override;
  void Update() override;

  static void Describe(sy::TypeBuilder<AICarrierGet>& t);

 private:
  void DropGone();

  std::vector<sy::Ref<AICarrier>> carrierList;
  std::vector<sy::Ref<OnlyPut>> putList;
};

}  // namespace game
