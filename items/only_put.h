#pragma once
// A drop-off point: takes items of one kind from the player standing in it,
// one every 0.2 s up to 20, and piles them on its slots. Work desks use one as
// their input pile, and carriers deliver into it through PutDown.
// Layout: child 0 the pile, child 1 the slots, a trigger volume on the root.
#include "core/once_per_step.h"
#include "engine/component.h"
#include "engine/multicast.h"
#include "engine/type_registry.h"
#include "engine/world.h"
#include "items/item_type.h"

namespace game {

class ItemControl;

class OnlyPut : public sy::Component {
 public:
  static constexpr float kHopTime = 0.5f;
  static constexpr float kReturnInterval = 0.2f;  // set on leaving: the next visit starts at once

  ItemType needType = ItemType::ori;

  // Raised once per raw-item drop-off point (needType `ori`) on its first frame
  // tick, while it is active: the carrier dispatcher subscribes to register it.
  static inline sy::WorldLocal<sy::Event<OnlyPut&>> rawPutReady;

  int ItemNum() const;
  // Places `item` on the pile by the slot-and-layer rule; no kind or capacity
  // test (the caller chose the item).
  void PutDown(ItemControl* item);

  void Start() override;
  void OnTriggerStay(sy::Collider& other) override;
  void OnTriggerExit(sy::Collider& other) override;

  static void Describe(sy::TypeBuilder<OnlyPut>& t);

 private:
  int maxNum = 20;
  float interval = 0;
  float maxInterval = 0.2f;
  float hight = 2;
  OncePerStep stay_;
};

}  // namespace game
