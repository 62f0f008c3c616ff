#pragma once
// Characters built from primitives: a node whose Animator has rig "humanoid"
// is drawn as legs, body, belt, arms, hands, head, cap and eyes, posed from its animator
// parameters (missing ones read as false / 0):
//   Walk + Speed   legs and arms swing, faster and wider with Speed (no Speed
//                  parameter declared: full swing)
//   Hand           arms held forward, carrying
//   Sit            hips lowered, thighs forward
//   Work           arms forward with a quick working motion
//   Sleep          head and body bowed, arms hanging
//   Speed > 0.5    (not walking) a run cycle: long strides, body leaning in
//   Skate          riding a pile: upright, slight crouch, arms out for balance
//   Happy          a cheer: arms up, small hops
//   Die / Ragdoll  collapsed flat on the back, limbs spread
#include "engine/math.h"
#include "render/draw_list.h"

namespace sy {
class Animator;
}

namespace sy::render {

struct HumanoidPose {
  float legSwing = 0;   // degrees, left leg forward when positive
  float armSwing = 0;   // degrees, opposite to the legs
  float armPitch = 0;   // both arms raised forward (negative = forward)
  float hipPitch = 0;   // thighs forward (sitting: -90)
  float hipDrop = 0;    // how far the hips sink, in rig units (1.8 tall)
  float bodyBob = 0;    // vertical bounce while walking
  float bodyLean = 0;   // degrees forward
  float headBow = 0;    // degrees forward
  float armSpread = 6;  // degrees each arm is rolled out from the side
  float legSpread = 0;  // degrees each leg is rolled out: a wider stance
  float lift = 0;       // whole body raised off the ground (a hop), rig units
  bool collapsed = false;
};

// Pose at game time `time` (seconds) from the animator's parameters.
HumanoidPose PoseFromAnimator(const Animator& animator, double time);

struct HumanoidLook {
  Color body;
  Color skin;
  Color accent;
  Color eye;
};

// Appends the character's parts. `feet` is the rig's space: origin between
// the feet, +z facing, y up, scaled so the character is `height` tall.
void EmitHumanoid(const Mat4& feet, float height, const HumanoidLook& look,
                  const HumanoidPose& pose, bool castShadow, DrawList& out);

}  // namespace sy::render
