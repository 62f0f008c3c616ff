#pragma once
// A segment of the selling road. The runner entering it places a copy of the
// road's template segment one segment length further on, so the road never
// ends; after the sell-out the copies go and the scene segments get back the
// buyers served during the run.
// Layout: the segments are siblings; child 0 of their parent is the template
// segment (itself a full segment). A trigger volume on the segment's node.
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/multicast.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace game {

class RoadControl : public sy::Component {
 public:
  static constexpr float kSegmentLength = 750;

  using Refresh = sy::Event<>;

  bool reverse = false;  // place the next segment behind this one

  // Segments added during the current run, oldest first.
  static inline sy::WorldLocal<std::vector<sy::Ref<sy::Node>>> addRoad;
  // Every scene segment's RefreshSelf; raised by DestoryAdd.
  static inline sy::WorldLocal<Refresh> refresh;

  // Hides every added segment at once and destroys them 0, 1, 2 ... s later;
  // the scene segments refresh and the water shrinks back.
  static void DestoryAdd();
  // Shows again every child of this segment that is hidden.
  void RefreshSelf();

  sy::Node* roadPF() const { return roadPF_.get(); }

  void Start() override;
  void OnTriggerEnter(sy::Collider& other) override;

  static void Describe(sy::TypeBuilder<RoadControl>& t);

 private:
  sy::Ref<sy::Node> roadPF_;  // the template segment
};

}  // namespace game
