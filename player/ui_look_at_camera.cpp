#include "player/ui_look_at_camera.h"

#include "engine/world.h"

namespace game {

SY_COMPONENT(UILookAtCamera);

void UILookAtCamera::Awake() {
  if (!refCamera) refCamera = sy::Camera::Main(world());
  mRoot = &node();
}

void UILookAtCamera::Update() {
  const sy::Camera* cam = refCamera.get();
  if (!cam) return;  // the camera went away: keep the last facing
  // The facing depends on the camera's turn alone: with neither it nor this label moved since
  // the last tick there is nothing to do (most labels, most frames). The camera was settled
  // when its stamp was taken, so any later move of it or its parents shows in the stamp.
  if (cam->node().placementStamp() == lastCameraStamp_ && node().placementStamp() == lastStamp_)
    return;
  Turn(cam->node());
}

void UILookAtCamera::Turn(const sy::Node& camNode) {
  const sy::Quat r = camNode.rotation();
  lastCameraStamp_ = camNode.placementStamp();
  if (r == lastCameraRotation_ && node().placementStamp() == lastStamp_) return;
  Face(r);
}

void UILookAtCamera::Face(const sy::Quat& r) {
  const sy::Vec3 p = node().position();
  const sy::Vec3 ahead = r * sy::Vec3(0, 0, reverFace ? -1.f : 1.f);
  node().LookAt(p + ahead, r * sy::kUp);
  lastCameraRotation_ = r;
  (void)node().rotation();  // settle the placement so a later parent move shows in the stamp
  lastStamp_ = node().placementStamp();
}

}  // namespace game
