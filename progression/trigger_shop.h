#pragma once
// A shop area on the ground: the player stepping in opens the upgrade panel
// and swells the area's marker; stepping out closes and shrinks them again.
// It also lets the area walls make the shop button available.
#include "engine/component.h"
#include "engine/math.h"
#include "engine/type_registry.h"

namespace game {

class TriggerShop : public sy::Component {
 public:
  static constexpr float kMarkerGrow = 1.2f;
  static constexpr float kMarkerTime = 0.3f;

  void Awake() override;
  void Start() override;
  void OnTriggerEnter(sy::Collider& other) override;
  void OnTriggerExit(sy::Collider& other) override;

  static void Describe(sy::TypeBuilder<TriggerShop>& t);

 private:
  sy::Vec3 oriSacle{1, 1, 1};  // the marker's (child 0) local scale before the first frame
};

}  // namespace game
