#include "player/ui_look_at_camera.h"

#include "engine/world.h"

namespace game {

SY_COMPONENT(UILookAtCamera);

void UILookAtCamera::Awake() {
  if (!refCamera) refCamera = sy::Camera::Main(world());
  mRoot = &node();
}

void UILookAtCamera::Update() {
  sy::Camera* cam = refCamera.get();
  if (!cam) return;  // the camera went away: keep the last facing
  const sy::Quat r = cam->node().rotation();
  const sy::Vec3 p = node().position();
  const sy::Vec3 ahead = r * sy::Vec3(0, 0, reverFace ? -1.f : 1.f);
  node().LookAt(p + ahead, r * sy::kUp);
}

}  // namespace game
