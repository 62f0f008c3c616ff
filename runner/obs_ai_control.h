#pragma once
// The motion of a moving obstacle: 1 a blade spinning flat (child 0 about its
// local z, tilted -90 about x), 2 a hammer swinging to -90 about its local z
// in 0.5 s and back in 1 s every 1.5 s, 3 a post turning about its vertical
// axis; any other value stands still. 50 degrees per second for the spins.
#include "engine/component.h"
#include "engine/tween.h"
#include "engine/type_registry.h"

namespace game {

class ObsAIControl : public sy::Component {
 public:
  static constexpr int kBlade = 1;
  static constexpr int kHammer = 2;
  static constexpr int kPost = 3;
  static constexpr float kSpinSpeed = 50;  // degrees per second
  static constexpr float kBladeTilt = -90;
  static constexpr float kSwingAngle = -90;
  static constexpr float kSwingDown = 0.5f;
  static constexpr float kSwingUp = 1;
  static constexpr float kSwingPeriod = 1.5f;

  int obsType = 0;

  // One swing down and up; schedules the next one 1.5 s later.
  void HammerRotate();

  void Update() override;
  // Delayed calls run even on hidden obstacles: a hidden hammer stops
  // swinging, and swings again from its first frame tick once shown.
  void OnDisable() override;

  static void Describe(sy::TypeBuilder<ObsAIControl>& t);

 private:
  float time = 0;
  bool open = false;
  sy::Tween down_;
  sy::Tween up_;
};

}  // namespace game
