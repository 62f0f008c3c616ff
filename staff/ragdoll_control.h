#pragma once
// The ragdoll of a worker's body (on the rig node). In kinematic mode the rig
// follows the animated pose; in active mode the body collapses. The weights
// are plain values the renderer may blend with: mapping (how much the rig
// shows instead of the pose), pin and muscle (how firmly it holds the pose).
//
// The renderer draws the collapse from the figure's animator: whoever
// switches a ragdoll to active also sets the animator bool "Die" (see
// AIWorker), which the humanoid renderer reads as the collapsed pose.
#include "engine/component.h"
#include "engine/type_registry.h"

namespace game {

enum class RagdollMode { Kinematic, Active };

class RagdollControl : public sy::Component {
 public:
  float mappingWeight = 1;
  float pinWeight = 1;
  float muscleWeight = 1;
  RagdollMode mode = RagdollMode::Kinematic;

  // One step of the collapse blend: mapping 1 - x, pin and muscle x.
  void Blend(float x) {
    mappingWeight = 1 - x;
    pinWeight = x;
    muscleWeight = x;
  }

  static void Describe(sy::TypeBuilder<RagdollControl>& t);
};

}  // namespace game

SY_ENUM_NAMES(game::RagdollMode, "Kinematic", "Active");
