#include "render/humanoid_rig.h"

#include <algorithm>
#include <cmath>

#include "engine/render_components.h"
#include "render/blob_shadows.h"

namespace sy::render {
namespace {

constexpr float kRigHeight = 1.8f;  // proportions below are for this height
constexpr float kRunSpeed = 0.5f;   // Speed above this, without Walk, is a run

bool Flag(const AnimParams& p, std::string_view name) {
  return p.GetBool(name);
}

Mat4 Rotation(float pitch, float yaw, float roll) {
  return glm::mat4_cast(EulerToQuat({pitch, yaw, roll}));
}

// A part hangs from `pivot`, rotated there, with its centre `centre` away.
Instance Part(const Mat4& base, Vec3 pivot, const Mat4& rotation, Vec3 centre, Vec3 size,
              Color color) {
  Instance i;
  i.model = base * glm::translate(Mat4(1), pivot) * rotation * glm::translate(Mat4(1), centre) *
            glm::scale(Mat4(1), size);
  i.color = {color.r, color.g, color.b, color.a};
  return i;
}

}  // namespace

HumanoidPose PoseFromAnimator(const Animator& animator, double time) {
  const AnimParams& p = animator.params();
  HumanoidPose pose;
  const auto t = static_cast<float>(time);
  if (Flag(p, "Die") || Flag(p, "Ragdoll")) {
    pose.collapsed = true;
    pose.armSpread = 70;
    pose.legSpread = 20;
    return pose;
  }
  const bool sitting = Flag(p, "Sit");
  if (Flag(p, "Skate") && !sitting) {
    // Riding the pile: a skater's stance, one foot ahead, arms out and
    // swaying slowly for balance. Wins over a Walk left set when the site's
    // controller went away mid-stride.
    pose.legSwing = 14;
    pose.legSpread = 9;
    pose.hipDrop = 0.05f;
    pose.bodyLean = 8;
    pose.armPitch = -10;
    pose.armSpread = 72 + std::sin(t * 2.2f) * 7.f;
  } else if (Flag(p, "Walk") && !sitting) {
    const float speed = p.Has("Speed") ? std::clamp(p.GetFloat("Speed"), 0.f, 1.5f) : 1.f;
    const float phase = t * (7.f + 4.f * speed);
    pose.legSwing = std::sin(phase) * 38.f * speed;
    pose.armSwing = -pose.legSwing * 0.8f;
    pose.bodyBob = std::abs(std::cos(phase)) * 0.05f * speed;
  } else if (sitting) {
    pose.hipPitch = -90;
    pose.hipDrop = 0.38f;
    pose.armPitch = -25;
  } else if (const float speed = std::clamp(p.GetFloat("Speed"), 0.f, 1.5f); speed > kRunSpeed) {
    // Runner roads set Speed without Walk. The stride follows Speed, so the
    // site's release glide (Speed easing to 0) reads as the gait winding down.
    const float stride = std::min(speed, 1.f);
    const float phase = t * (11.f + 3.f * speed);
    pose.legSwing = std::sin(phase) * 50.f * stride;
    pose.armSwing = -pose.legSwing * 0.9f;
    pose.armPitch = -20;
    pose.bodyLean = 12 * stride;
    pose.bodyBob = std::abs(std::cos(phase)) * 0.1f * stride;
  }
  if (Flag(p, "Hand")) pose.armPitch = -75;
  if (Flag(p, "Work")) pose.armPitch = -60 + std::sin(t * 12.f) * 12.f;
  if (Flag(p, "Sleep")) {
    pose.headBow = 28;
    pose.bodyLean = 18;
    pose.armPitch = sitting ? -10 : 0;
  }
  if (Flag(p, "Happy")) {
    // A cheer: arms up and waving, hopping on the spot.
    pose.armPitch = -160 + std::sin(t * 14.f) * 10.f;
    pose.armSwing = 0;
    pose.armSpread = 25;
    pose.lift = std::abs(std::sin(t * 7.f)) * 0.22f;
  }
  return pose;
}

void EmitHumanoid(const Mat4& feet, float height, const HumanoidLook& look,
                  const HumanoidPose& pose, bool castShadow, DrawList& out) {
  const float k = height / kRigHeight;
  Mat4 base = feet * glm::scale(Mat4(1), Vec3(k)) * glm::translate(Mat4(1), {0, pose.lift, 0});
  if (pose.collapsed) {
    // Flat on the back: pivot about the heels, then rest on the body's depth.
    base = base * glm::translate(Mat4(1), {0, 0.2f, -0.2f}) * Rotation(-90, 0, 0);
  }
  // One round blob under the feet stands for all the parts.
  const BatchKey capsule{PrimitiveShape::Capsule, 0, castShadow, false, false};
  const BatchKey sphere{PrimitiveShape::Sphere, 0, castShadow, false, false};
  const BatchKey cylinder{PrimitiveShape::Cylinder, 0, castShadow, false, false};
  if (castShadow) {
    const Vec3 at = Vec3(base * Vec4(0, 0, pose.collapsed ? -0.9f : 0.f, 1));
    out.AddBlob(RoundBlob(at, (pose.collapsed ? 0.75f : 0.5f) * k));
  }

  const float hipY = 0.8f - pose.hipDrop + pose.bodyBob;
  // Legs: capsules from the hips down.
  for (int side : {-1, 1}) {
    const float swing = pose.hipPitch + (side < 0 ? pose.legSwing : -pose.legSwing);
    out.Add(capsule, Part(base, {0.13f * side, hipY, 0}, Rotation(swing, 0, pose.legSpread * side),
                          {0, -0.4f, 0}, {0.22f, 0.84f, 0.22f}, look.body));
  }
  // Upper body leans about the hips.
  const Mat4 torso = base * glm::translate(Mat4(1), {0, hipY, 0}) * Rotation(pose.bodyLean, 0, 0);
  out.Add(capsule,
          Part(torso, {0, 0.36f, 0}, Mat4(1), {0, 0, 0}, {0.56f, 0.78f, 0.42f}, look.body));
  out.Add(cylinder,
          Part(torso, {0, 0.12f, 0}, Mat4(1), {0, 0, 0}, {0.58f, 0.07f, 0.44f}, look.accent));
  for (int side : {-1, 1}) {
    const float pitch = pose.armPitch + (side < 0 ? pose.armSwing : -pose.armSwing);
    const float roll = pose.armSpread * static_cast<float>(side);
    out.Add(capsule, Part(torso, {0.34f * side, 0.6f, 0}, Rotation(pitch, 0, roll), {0, -0.27f, 0},
                          {0.16f, 0.62f, 0.16f}, look.body));
    // Hands in skin colour at the arm's end.
    out.Add(sphere, Part(torso, {0.34f * side, 0.6f, 0}, Rotation(pitch, 0, roll), {0, -0.58f, 0},
                         Vec3(0.17f), look.skin));
  }
  const Mat4 head = torso * glm::translate(Mat4(1), {0, 0.82f, 0}) * Rotation(pose.headBow, 0, 0);
  out.Add(sphere, Part(head, {0, 0.2f, 0}, Mat4(1), {0, 0, 0}, Vec3(0.5f), look.skin));
  // A cap in the body colour: who is who reads from above.
  out.Add(sphere, Part(head, {0, 0.33f, -0.02f}, Rotation(-8, 0, 0), {0, 0, 0},
                       {0.54f, 0.3f, 0.54f}, look.body));
  for (int side : {-1, 1})
    out.Add(sphere, Part(head, {0.1f * side, 0.24f, 0.22f}, Mat4(1), {0, 0, 0},
                         {0.07f, 0.1f, 0.05f}, look.eye));
}

}  // namespace sy::render
