#pragma once
// Keeps a world-space label turned the way the camera looks, so it reads
// face-on from the fixed three-quarter view.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/render_components.h"
#include "engine/type_registry.h"

namespace game {

class UILookAtCamera : public sy::Component {
 public:
  sy::Ref<sy::Camera> refCamera;  // none: the main camera, taken at creation
  bool reverFace = false;         // face the opposite way
  sy::Ref<sy::Node> mRoot;        // the own node, taken at creation

  void Awake() override;
  void Update() override;

  static void Describe(sy::TypeBuilder<UILookAtCamera>& t) {
    t.Field("refCamera", &UILookAtCamera::refCamera).Field("reverFace", &UILookAtCamera::reverFace);
  }

 private:
  // Out of line, both: the frames with nothing to do then need no set-up at all.
  [[gnu::noinline]] void Turn(const sy::Node& cameraNode);
  [[gnu::noinline]] void Face(const sy::Quat& cameraRotation);

  sy::Quat lastCameraRotation_{0, 0, 0, 0};  // none yet
  uint32_t lastStamp_ = 0;
  uint32_t lastCameraStamp_ = 0;  // the camera's placement stamp at its last reading
};

}  // namespace game
