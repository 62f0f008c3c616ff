#pragma once
// The backstop of a road's end trigger: should its contact be missed, the end
// still fires on the frame the runner's z passes the trigger's z. Both end
// triggers keep one and feed it every frame.
#include <optional>

namespace game {

class RoadEndPass {
 public:
  // `runnerZ`: the runner's z this frame, or none while it is not running
  // this road (the next run starts a fresh watch). True on the frame the runner
  // passes `endZ` from before it.
  bool Crossed(std::optional<float> runnerZ, float endZ) {
    if (!runnerZ) {
      tracking_ = false;
      return false;
    }
    const bool crossed = tracking_ && lastZ_ < endZ && *runnerZ >= endZ;
    lastZ_ = *runnerZ;
    tracking_ = true;
    return crossed;
  }

 private:
  bool tracking_ = false;  // lastZ_ holds the runner's z of the frame before
  float lastZ_ = 0;
};

}  // namespace game
