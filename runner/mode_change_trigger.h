#pragma once
// An entrance to a runner road: the player walking into its trigger volume
// switches the game to that road. Every frame it keeps its collider passable
// only while the road's own condition holds (coins for the staff road, a
// finished good in the hands for the selling road), the station the road
// refills has room, and the entrance is not locked; it is the one writer of
// that flag. Sits two levels below the ModeChangeManager.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/type_registry.h"
#include "runner/game_mode.h"

namespace game {

class ItemGetAndPut;

class ModeChangeTrigger : public sy::Component {
 public:
  GameMode mode = GameMode::runner;
  int roadType = 0;
  // Stays solid whatever its conditions say (a road whose content is not there yet).
  bool locked = false;

  // The road's own condition, without the station and the lock.
  bool RoadGate() const;
  // Passable now: not locked, the road's condition, the station's room.
  bool Passable() const;

  void Start() override;
  void Update() override;
  void OnTriggerEnter(sy::Collider& other) override;

  static void Describe(sy::TypeBuilder<ModeChangeTrigger>& t);

 private:
  sy::Ref<sy::Collider> collider_;
  sy::Ref<ItemGetAndPut> station_;  // the station whose runnerTrigger this is, if any
};

}  // namespace game
