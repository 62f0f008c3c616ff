#pragma once
// The ride from the end of the item or staff road back to the site: the
// player model boards the finish car's seat, car and player drive 140 units
// on together, the car turns, the model steps off, the player backs off 15
// units, and then the runner is released, the haul unloaded and the idle mode
// restored. The car body then drives back to its place and turns round, ready
// for the next run. 4.5 s from the start to the idle mode, the car back 1 s
// later.
//
// Every piece may be missing (broken scene data): its moves are skipped and
// timers of the same length keep the timeline, so the run always ends.
#include <functional>

#include "engine/math.h"

namespace sy {
class Node;
class World;
}  // namespace sy

namespace game {

struct RideToSite {
  static constexpr float kWait = 0.5f;  // before boarding
  static constexpr float kBoard = 0.5f;
  static constexpr float kBoardScale = 0.75f;
  static constexpr float kDrive = 2;
  static constexpr float kDriveZ = 140;  // local z the car body drives to
  static constexpr float kTurn = 0.5f;
  static constexpr float kStepOff = 0.5f;
  static constexpr float kBackOff = 15;  // the player backs off this far, and looks that far back
  static constexpr float kBackOffTime = 0.5f;
  static constexpr float kCarReturn = 0.5f;
  static constexpr float kCarTurnRound = 0.5f;
  static constexpr float kToIdle = kWait + kBoard + kDrive + kTurn + kStepOff + kBackOffTime;
  static constexpr float kCarBack = kCarReturn + kCarTurnRound;  // after the idle mode

  // `model`: the player model M with its normal scale; `rig`: the node that
  // carries the player root; `car`: the finish car's node (child 0 its body,
  // child 2 of the body its seat); `unload`: hands the haul to its station.
  static void Start(sy::World& world, sy::Node* model, sy::Vec3 normalScale, sy::Node* rig,
                    sy::Node* car, std::function<void()> unload);
};

}  // namespace game
