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

void ObsAIControl::Update() {
  time += world().time().deltaTime;
  // Spinning turns about one axis (after a fixed tilt for blades): built from single-axis
  // rotations, the same as the full Euler conversion but a third of its trigonometry.
  const float spin = glm::radians(time * kSpinSpeed);
  if (obsType == kBlade) {
    static const sy::Quat kTilt = glm::angleAxis(glm::radians(kBladeTilt), sy::kRight);
    if (node().childCount() > 0)
      node().GetChild(0)->SetLocalRotation(kTilt * glm::angleAxis(spin, sy::kForward));
  } else if (obsType == kHammer) {
    if (!open) {
      open = true;
      HammerRotate();
    }
  } else if (obsType == kPost) {
    node().SetLocalRotation(glm::angleAxis(spin, sy::kUp));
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
