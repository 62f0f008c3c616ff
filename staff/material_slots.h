#pragma once
// The two material slots of a character's mesh: the base colour and the
// accent. The renderer draws a character's body in the colour of the
// MeshRenderer beside its animator, so setting the slots also tints the
// MeshRenderer on this node or, failing that, on its parent (the figure).
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/type_registry.h"

namespace game {

class MaterialSlots : public sy::Component {
 public:
  static constexpr int kSlotCount = 2;

  std::vector<sy::Color> sharedMaterials = std::vector<sy::Color>(kSlotCount);

  void SetMaterials(sy::Color base, sy::Color accent);

  static void Describe(sy::TypeBuilder<MaterialSlots>& t);
};

}  // namespace game
