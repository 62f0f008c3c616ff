#pragma once
// The item road's end: when the runner reaches it, the foot stack goes into
// the finish car and the ride to the site begins; children 2 and 3 of the
// trigger's parent are hidden. It fires once in its life, on contact or, should
// a contact be missed, as soon as the runner's z passes the trigger's z.
//
// Layout: the finish car is the ItemCarControl on child 3 of the node three
// levels above the trigger node.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/type_registry.h"
#include "runner/road_end_pass.h"

namespace game {

class ItemCarControl;

class ItemEndTrigger : public sy::Component {
 public:
  static constexpr int kItemRoad = 0;

  bool used() const { return use; }
  ItemCarControl* finishCar() const { return car.get(); }

  void Awake() override;
  void Update() override;  // the z-pass, while the runner runs the item road
  void OnTriggerEnter(sy::Collider& other) override;

  static void Describe(sy::TypeBuilder<ItemEndTrigger>& t);

 private:
  void Fire();

  sy::Ref<ItemCarControl> car;
  bool use = false;
  RoadEndPass pass_;
};

}  // namespace game
