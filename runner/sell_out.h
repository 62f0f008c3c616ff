#pragma once
// The end of a run on the selling road, after the last sale: the runner stops
// for good, the model boards the selling car's seat, car and player travel
// back (the player root to world z 130, the car body to local z 0), the car
// turns round, the model steps off and looks back, the player backs off 20
// units, and then the added segments are cleared, the money unloaded onto
// the money station and the idle mode restored. 5 s in all.
//
// Every piece may be missing (broken scene data): its moves are skipped and
// timers of the same length keep the timeline, so the run always ends.
#include "engine/math.h"

namespace game {

class RunnerPlayerMove;

struct SellOut {
  static constexpr float kWait = 0.5f;  // before boarding
  static constexpr float kBoard = 0.5f;
  static constexpr float kBoardScale = 0.75f;
  static constexpr float kStraighten = 0.5f;
  static constexpr float kDrive = 2;
  static constexpr float kRootZ = 130;  // world z the player root travels to
  static constexpr float kBodyZ = 0;    // local z the car body travels to
  static constexpr float kTurn = 0.5f;
  static constexpr float kStepOff = 0.5f;
  static constexpr float kBackOff = 20;  // the player backs off this far, and looks that far back
  static constexpr float kBackOffTime = 0.5f;
  static constexpr float kToIdle =
      kWait + kBoard + kStraighten + kDrive + kTurn + kStepOff + kBackOffTime;

  // Steps 1 to 3 at once (the runner stops), the rest on tweens.
  static void Start(RunnerPlayerMove& runner);
};

}  // namespace game
