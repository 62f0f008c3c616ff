#include "runner/obs_ai_control.h"

#include <string>

#include "engine/math.h"
#include "engine/node.h"
#include "engine/time.h"
#include "engine/world.h"

namespace game {

SY_COMPONENT(ObsAIControl);

void ObsAIControl::Describe(sy::TypeBuilder<ObsAIControl>& t) {
  t.Field("obsType", &ObsAIControl::obsType)
      .Method("HammerRotate", &ObsAIControl::HammerRotate)
      .Requires("a blade (obsType 1) spins its child 0", [](const sy::Node& n) -> std::string {
        const auto* obs = n.GetComponent<ObsAIControl>();
        if (!obs || obs->obsType != kBlade || n.childCount() > 0) return "";
        return "obsType is 1 (a blade) but there is no child 0 to spin";
      });
}

namespace {

// The turn of every spinning hazard at one clock value. Hazards shown together share their
// clock, so the trigonometry and the products are worked out once a frame, not once a hazard.
struct SpinPose {
  bool known = false;
  float time = 0;
  sy::Quat blade;  // child 0 of a blade: tilted, then spun about its own z
  sy::Quat post;   // a post: spun about y
};
sy::WorldLocal<SpinPose> spinPose;

[[gnu::noinline]] void Pose(SpinPose& pose, float time) {
  // Single-axis rotations: the same as the full Euler conversion but a third of its
  // trigonometry.
  const float spin = glm::radians(time * ObsAIControl::kSpinSpeed);
  static const sy::Quat kTilt = glm::angleAxis(glm::radians(ObsAIControl::kBladeTilt), sy::kRight);
  pose = {true, time, kTilt * glm::angleAxis(spin, sy::kForward), glm::angleAxis(spin, sy::kUp)};
}

const SpinPose& SpinAt(float time) {
  SpinPose& pose = spinPose.get();
  if (!pose.known || pose.time != time) Pose(pose, time);
  return pose;
}

}  // namespace

void ObsAIControl::Update() {
  time += world().time().deltaTime;
  if (obsType == kBlade) {
    if (const auto& children = node().children(); !children.empty())
      children.front()->SetLocalRotation(SpinAt(time).blade);
  } else if (obsType == kHammer) {
    if (!open) {
      open = true;
      HammerRotate();
    }
  } else if (obsType == kPost) {
    node().SetLocalRotation(SpinAt(time).post);
  }
}

void ObsAIControl::HammerRotate() {
  sy::TweenEngine& tw = world().tweens();
  const sy::Ref<ObsAIControl> self(this);
  down_ = tw.LocalRotate(&node(), sy::Vec3(0, 0, kSwingAngle), kSwingDown).OnComplete([self] {
    if (ObsAIControl* obs = self.get())
      obs->up_ = obs->world().tweens().LocalRotate(&obs->node(), sy::Vec3(0), kSwingUp);
  });
  Invoke("HammerRotate", kSwingPeriod);
}

void ObsAIControl::OnDisable() {
  CancelInvoke("HammerRotate");
  down_.Kill(false);
  up_.Kill(false);
  open = false;
}

}  // namespace game
