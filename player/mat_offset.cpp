/*
 * Shifts the texture by accumulated frame time: after 2 s the offset is 1.8, or -1.8 with
 * isInverse.
 */
#include "player/mat_offset.h"

#include "engine/world.h"

namespace game {

SY_COMPONENT(MatOffset);

void MatOffset::Start() {
  mat = node().GetComponent<sy::MeshRenderer>();
}

void MatOffset::Update() {
  time += world().time().deltaTime;
  sy::MeshRenderer* m = mat.get();
  if (!m) return;
  const float v = time * kScrollRate;
  m->textureOffset = {0, isInverse ? -v : v};
}

}  // namespace game
