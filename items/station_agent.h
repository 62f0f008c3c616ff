#pragma once
// What a supply station needs of a staff member unloaded onto it. The staff
// base class (AIBase) derives from this and implements both operations; the
// station never needs to know the staff classes themselves.
#include "engine/component.h"
#include "engine/math.h"

namespace game {

class StationAgent : public sy::Component {
 public:
  // One hop onto `tarPos` (height 1, linear, with the rotation to zero).
  virtual void JumpPos(sy::Vec3 tarPos, float time, bool islocal) = 0;
  // Makes the agent walk-ready; the station calls it once the hop has landed.
  virtual void Init() = 0;
  // True for the class AIWorker itself: only such agents wait on the staff
  // station's `workers` list for a desk. Carriers and other agents keep false.
  virtual bool IsWorker() const { return false; }
};

}  // namespace game
