#pragma once
// Scrolls the texture of the mesh renderer on its own node along its second
// axis, 0.9 texture lengths per second (conveyor belts, flowing water).
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/render_components.h"
#include "engine/type_registry.h"

namespace game {

class MatOffset : public sy::Component {
 public:
  static constexpr float kScrollRate = 0.9f;

  // Our renderers carry their texture placement themselves; this is the one
  // on the own node, taken before the first frame tick.
  sy::Ref<sy::MeshRenderer> mat;
  float time = 0;          // seconds of frame time accumulated
  bool isInverse = false;  // scroll the other way

  void Start() override;
  void Update() override;

  static void Describe(sy::TypeBuilder<MatOffset>& t) {
    t.Field("isInverse", &MatOffset::isInverse);
  }
};

}  // namespace game
