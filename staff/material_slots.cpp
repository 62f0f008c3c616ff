/*
 * Stores a mesh's base and accent colours and tints a nearby renderer with the base.
 */
#include "staff/material_slots.h"

#include "engine/render_components.h"

namespace game {

SY_COMPONENT(MaterialSlots);

void MaterialSlots::Describe(sy::TypeBuilder<MaterialSlots>& t) {
  t.Field("sharedMaterials", &MaterialSlots::sharedMaterials);
}

void MaterialSlots::SetMaterials(sy::Color base, sy::Color accent) {
  sharedMaterials.assign({base, accent});
  sy::MeshRenderer* mesh = node().GetComponent<sy::MeshRenderer>();
  // A renderer on this node wins over the parent's; with neither, only the slots change.
  if (!mesh && node().parent()) mesh = node().parent()->GetComponent<sy::MeshRenderer>();
  if (mesh) mesh->color = base;
}

}  // namespace game
