#pragma once
// The staff road's follower formation: a recruit takes the first free slot
// around the player and walks into it; the outermost followers narrow the
// steering range so that every follower stays on the road. A follower struck
// by an obstacle stays behind where it fell (hidden after 5 s, gone after
// 10 s). At the end of the road the followers board the finish car, slot by
// slot, and the player rides along to the site, where the car unloads them
// onto the staff waiting station.
//
// Layout: the formation node is a child of the player root, whose child 0
// (`render`) holds the player model at its child 0; the formation's children
// are the slots (a slot holds one follower or none); its grandparent is the
// rig the ride moves.
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/tween.h"
#include "engine/type_registry.h"

namespace game {

class AIBase;
class AIWorker;
class AICarControl;

class PlayerFollow : public sy::Component {
 public:
  static constexpr float kWalkIn = 1;  // a recruit's walk into its slot
  static constexpr float kHideLost = 5;
  static constexpr float kDestroyLost = 10;
  static constexpr int kStaffRoad = 1;

  static inline sy::Ref<PlayerFollow> ins;

  // A recruit takes the first free slot; with none free it is not taken.
  void OnGetAI(AIBase* worker);
  // A follower struck by an obstacle stays behind on the road.
  void LoseAI(AIWorker* worker);
  // Narrows the steering range by the outermost taken slots.
  void ChangeMinMaxLimit();
  // The end of the staff road: every follower into `car`, slot by slot, the
  // runner halted, and the ride to the site.
  void EndItemPutCar(AICarControl* car);

  int SlotCount() const { return node().childCount(); }
  // The follower in `slot`, or null when the slot is free.
  AIBase* FollowerIn(int slot) const;
  int FollowerCount() const;

  void Awake() override;

  static void Describe(sy::TypeBuilder<PlayerFollow>& t);

 private:
  // A recruit's walk into its slot; stopped when it leaves the slot early.
  struct WalkIn {
    sy::Tween move;
    sy::Tween turn;
  };

  sy::Node* Rig() const;
  void StopWalkIn(int slot);
  // The slot of this formation that holds `follower`, or -1.
  int SlotOf(const sy::Node& follower) const;

  sy::Ref<sy::Node> playerMod;
  sy::Vec3 oriScale{1};
  std::vector<WalkIn> walkIns_;  // by slot
};

}  // namespace game
