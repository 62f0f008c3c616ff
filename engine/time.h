#pragma once
#include <cstdint>

namespace sy {

// Clock of one world. Inside FixedUpdate, deltaTime reads the fixed step.
struct Time {
  static constexpr float kFixedDeltaTime = 0.02f;
  static constexpr int kMaxFixedStepsPerFrame = 8;

  float deltaTime = 0;          // scaled frame delta (the fixed step inside fixed updates)
  float unscaledDeltaTime = 0;  // real frame delta
  double time = 0;              // scaled game time since the world started
  double unscaledTime = 0;
  double fixedTime = 0;  // game time of the last fixed step
  float fixedDeltaTime = kFixedDeltaTime;
  float timeScale = 1;
  int64_t frameCount = 0;  // frames completed; the first tick runs as frame 0
  int64_t fixedStepCount = 0;
  bool inFixedStep = false;
};

}  // namespace sy
