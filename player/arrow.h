#pragma once
// The guidance marker: spins about its vertical axis at 50 degrees a second
// and bobs as a triangle wave, from a local height of 0.5 up to 0.9 and back
// over 4 s with the defaults. Its local x and z stay where the scene put them.
#include "engine/component.h"
#include "engine/type_registry.h"

namespace game {

class Arrow : public sy::Component {
 public:
  static constexpr float kBaseHeight = 0.5f;
  static constexpr double kSecondsPerDegree = 0.02;

  float moveSpeed = 2;     // half period of the bob in seconds
  float moveRange = 0.2f;  // bob rate in units per second

  void Update() override;

  // The pose at game time `t`: yaw in degrees and local height.
  float YawAt(double t) const;
  float HeightAt(double t) const;

  static void Describe(sy::TypeBuilder<Arrow>& t) {
    t.Field("moveSpeed", &Arrow::moveSpeed).Field("moveRange", &Arrow::moveRange);
  }
};

}  // namespace game
