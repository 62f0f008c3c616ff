#pragma once
// The player's carried stack: the children of the hand node, bottom first,
// each an item. Stations hand items to it and take items from it; buyers buy
// from it; mode switching parks it at a waiting place and picks it up again.
// A full-stack label floats above a full stack, and the character's "Hand"
// pose shows while anything is carried.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/multicast.h"
#include "engine/render_components.h"
#include "engine/type_registry.h"
#include "engine/world.h"
#include "items/item_type.h"

namespace game {

class ItemControl;

class PlayerHand : public sy::Component {
 public:
  static constexpr int kBaseCapacity = 4;
  static constexpr int kCapacityPerLevel = 2;
  static constexpr int kCapacityButton = 1;   // upgrade button of the carrying capacity
  static constexpr float kBaseHeight = 4.8f;  // local height of the bottom item
  static constexpr float kStackZ = 2;         // local z of the stack
  static constexpr float kLabelAbove = 6;     // label height above the stack's top
  static constexpr float kSortTime = 0.5f;
  static constexpr float kSetDownTime = 0.5f;
  static constexpr float kCloseUpDelay = 0.1f;

  static inline sy::Ref<PlayerHand> ins;

  sy::Ref<sy::Node> maxCvs;   // the full-stack label; never under the hand node
  sy::Ref<sy::Animator> anm;  // child 0 of the hand's parent, taken before the first tick

  // Capacity: 4 + 2 x the level of upgrade button 1.
  static int MaxItmeNum();
  int HandItemNum() const { return node().childCount(); }

  bool CanGet() const { return HandItemNum() < MaxItmeNum(); }
  // Puts `item` on top of the stack (no capacity test; callers test first).
  void GetItem(sy::Node* item);
  // An item of kind `type` is carried.
  bool CanPut(ItemType type) const;
  // The topmost carried item of kind `type`, or none. The caller re-parents it
  // at once; the stack closes up 0.1 s later.
  sy::Node* PutItem(ItemType type);
  // The lowest carried item of kind `_type`, or none; selling the last item
  // raises the `sellEmpty` seam (the sell-out begins in the same contact). The caller re-parents it
  // at once.
  ItemControl* SellItem(ItemType _type);
  // Searching from the bottom: an item of kind `_type` is carried.
  bool CheckItemType(ItemType _type) const;
  // Kind of the top item; `ori` for an empty hand.
  ItemType GetLastType() const;
  // At least one carried item is a finished good.
  bool HaveNotBaseItem() const;

  // Sets the stack down at a waiting place (child 0 receives the items, child 1
  // holds the slots). `type` is the road entered (`RoadIndex`); on the selling
  // road finished goods stay.
  void TemporaryPlacement(int type, sy::Node* tarTrans);
  // Takes everything parked at the waiting place back, oldest first, beyond
  // the capacity if need be.
  void GetTemporaryPlacement(sy::Node* tarTrans);

  // Every item to its place (a 0.5 s slide), then the label.
  void Sorting();
  // The full-stack label: shown at capacity, resting above the stack.
  void ShowNum();
  void CheckHand() { ShowNum(); }

  // Total stacking height of the carried items after the last Sorting.
  float itemHeight() const { return itemHight; }

  void Awake() override;
  void Start() override;
  void Update() override;

  static void Describe(sy::TypeBuilder<PlayerHand>& t);

 private:
  sy::AnimatorBool hand_{"Hand"};  // set every frame
  void SetDown(sy::Node& item, sy::Node& tarTrans);

  float itemHight = 0;
  float hight = 2;  // layer height at a waiting place
};

}  // namespace game
