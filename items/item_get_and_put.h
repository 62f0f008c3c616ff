#pragma once
// A supply station: where a runner haul arrives and the site draws from.
// Variants: an item station (the player standing in it takes raw items, one
// every 0.1 s while the hand has room), a staff waiting station (`isAI`: staff
// wait in rows and desks take workers through the staff registry) and a money
// station (`isMoney`: bundles become collectable once landed). Each keeps the
// entrance of the road that refills it open only while it has room: the
// entrance is refreshed on every unload, 0.1 s after the player takes an item,
// and on the next frame tick after anyone else takes something off the pile.
// Layout: child 0 the pile, child 1 the slots, a trigger volume on the root.
#include <vector>

#include "core/once_per_step.h"
#include "engine/colliders.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/type_registry.h"
#include "items/station_agent.h"

namespace game {

class ItemControl;
class MoneyControl;

class ItemGetAndPut : public sy::Component {
 public:
  static constexpr int kItemCapacity = 20;
  static constexpr int kStaffCapacity = 8;
  static constexpr int kMoneyCapacity = 99999;
  static constexpr float kMoneyLayer = 0.7f;
  static constexpr float kStaffRowStep = 5.2f;  // sideways, to the world right
  static constexpr float kRefreshDelay = 0.1f;
  static constexpr float kReturnInterval = 0.2f;

  bool isAI = false;
  bool isMoney = false;
  // Staff that landed here and wait for a desk, in arrival order (the scene
  // may pre-fill it). Weak: a destroyed worker drops out.
  std::vector<sy::Ref<StationAgent>> workers;
  sy::Ref<sy::BoxCollider> runnerTrigger;  // the entrance of the road that refills it

  // Elements on the pile: items, staff or bundles, in flight ones and
  // collected (inactive) bundles included.
  int ItemNum() const;

  // Takes an element onto the pile: it hops onto its spot in 1 s. Items lose
  // their colliders here, so the pile never collides with the player.
  void UnlloadItem(ItemControl* item);
  void UnlloadItem(StationAgent* ai);
  void UnlloadItem(MoneyControl* money);

  bool HaveAIWorker();
  // The worker that landed most recently, taken off the list (its node stays
  // on the pile until it walks away); none when no live worker waits.
  StationAgent* GetAIWorker();
  void SpecilRemoveWorker(StationAgent* worker);

  // The top of the pile; the entrance is refreshed 0.1 s later.
  sy::Node* PlayerGetItem();
  // The entrance is passable exactly while the pile is below capacity.
  void RefreshRunnerEntrance();
  // The pile is below capacity: the road that refills it may be entered.
  bool RunnerRoom() const { return ItemNum() < maxNum; }
  // An entrance gate that owns runnerTrigger's flag (it also asks RunnerRoom);
  // while it exists the station leaves the flag alone.
  void SetEntranceGate(sy::Component* gate) { entranceGate_ = gate; }

  int capacity() const { return maxNum; }

  void Start() override;
  void Update() override;
  void OnTriggerStay(sy::Collider& other) override;
  void OnTriggerExit(sy::Collider& other) override;

  static void Describe(sy::TypeBuilder<ItemGetAndPut>& t);

 private:
  sy::Node* Pile() const;
  // Re-parents onto the pile; returns the element's number there (from 1), or 0
  // when the station has no pile.
  int Receive(sy::Node& element);
  void DropDeadWorkers();

  int maxNum = kItemCapacity;
  float hight = 2;
  float flyNeedTime = 1;
  float interval = 0;
  float maxInterval = 0.1f;
  int refreshedCount_ = -1;  // pile size the entrance was last set for
  sy::Ref<sy::Component> entranceGate_;
  OncePerStep stay_;
};

}  // namespace game
