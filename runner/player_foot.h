#pragma once
// The foot stack of the item road: raw items the runner picks up pile under
// its feet, the newest at the bottom, each layer 1.5 higher, and the player
// model rides on top, rising with a small hop as the pile grows and sinking
// when an obstacle knocks items off. While the pile is not empty the
// character skates. At the end of the road the pile is loaded into the finish
// car and the player rides along to the site.
//
// Layout: the foot node is a child of `render` beside the model (child 0 of
// `render`); its children are exactly the items, oldest first. The node three
// levels above the foot node carries the player root (the rig the ride moves).
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/tween.h"
#include "engine/type_registry.h"

namespace sy {
class Collider;
}

namespace game {

class ItemControl;
class ItemCarControl;

class PlayerFoot : public sy::Component {
 public:
  static constexpr float kLayer = 1.5f;  // one item's layer, in the foot node's units
  static constexpr float kSortTime = 0.3f;
  static constexpr float kHop = 1;  // the lift overshoots by this much
  static constexpr float kSettle = 0.1f;
  static constexpr float kSinkDelay = 0.1f;
  static constexpr float kLoseDelay = 0.1f;
  static constexpr int kItemRoad = 0;

  static inline sy::Ref<PlayerFoot> ins;

  int ItemNum() const { return node().childCount(); }

  // A road item joins the bottom of the stack.
  void OnGetItem(ItemControl* item);
  // An item was knocked off: the stack closes up 0.1 s later.
  void OnLoseItem(ItemControl* item);
  // Every item to its layer, the model on top, "Skate" while anything is carried.
  void Sort();
  // The end of the item road: the whole stack into `car`, oldest first, the
  // runner halted, and the ride to the site.
  void EndItemPutCar(ItemCarControl* car);

  // The pick-up of a road item touched by `other`: only the runner, running
  // on the item road, takes it, and only once.
  static void RoadTouch(ItemControl& item, sy::Collider& other);

  void Awake() override;

  static void Describe(sy::TypeBuilder<PlayerFoot>& t);

 private:
  sy::Node* Rig() const;

  sy::Ref<sy::Node> playerMod;
  sy::Vec3 oriScale{1};
  float hight = kLayer;
  sy::Tween playerTwnner;
};

}  // namespace game
