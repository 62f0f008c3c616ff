#pragma once
// The item and staff roads' layouts: each entry into the road replaces the
// current layout (items, staff, hazards, the end) with a fresh copy of a
// random template. The old layout is hidden at once and taken apart by the
// deferred destruction queue.
// Layout: child 2 of this node is the parent of the layout copies.
#include <vector>

#include "engine/component.h"
#include "engine/fields.h"
#include "engine/handle.h"
#include "engine/type_registry.h"

namespace game {

class ItemRunnerRoad : public sy::Component {
 public:
  static constexpr int kLayoutParent = 2;

  std::vector<sy::TemplateRef> itemRoadsList;
  sy::Ref<sy::Node> oldRoad;  // the current layout

  void RandomRoad();

  static void Describe(sy::TypeBuilder<ItemRunnerRoad>& t);
};

}  // namespace game
