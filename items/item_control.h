#pragma once
// One good moving through the game. Owners of stacks and stations re-parent
// the item node and then call one of the movement operations; the item only
// animates itself there. Every movement call first stops the previous move
// and jump, so the last call wins.
#include <span>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/tween.h"
#include "engine/type_registry.h"
#include "items/item_type.h"

namespace game {

class ItemControl : public sy::Component {
 public:
  static constexpr float kJumpHeight = 5;
  static constexpr int kPathResolution = 10;
  static constexpr int kStageCount = 3;

  ItemType type = ItemType::ori;  // scene data: "itemType"

  // Runtime state owned by the runner mode: set when the runner picks the
  // item up from the road, and when an obstacle knocks it off the foot stack.
  // Neither is ever reset. While `isKinematic` is set, ChangePos and JumpPos
  // do nothing.
  bool onFoot = false;
  bool isKinematic = false;

  // Shows kind `tarType` (only its look stays active) and grows it through
  // stages 1 and 2, each after a third of `needTime`. A value that is no
  // kind is ignored. Moving the item does not stop the growth.
  void ChangeType(ItemType tarType, float needTime);
  // Straight move (linear) to `tarPos`, local to the parent when `islocal`.
  void ChangePos(sy::Vec3 tarPos, float time, bool islocal);
  // Straight segments from the current position through `path` (linear, constant
  // speed). Also moves a knocked-off item.
  void PathPos(std::span<const sy::Vec3> path, float time, bool islocal);
  // One hop of height 5 onto `tarPos` (linear).
  void JumpPos(sy::Vec3 tarPos, float time, bool islocal);
  // Stacking height of the current kind.
  float GetHight() const { return ItemHeight(type); }
  // An obstacle knocked the item off: it stays behind hanging on `obsTrans`,
  // the foot stack closes up, and from now on ChangePos and JumpPos leave it
  // where it is. An item already caught stays on its first obstacle.
  void ObsTrigger(sy::Node* obsTrans);

  // The runner's road pick-up (installed by the foot stack through the
  // runner seams).
  void OnTriggerEnter(sy::Collider& other) override;

  static void Describe(sy::TypeBuilder<ItemControl>& t);

 private:
  void StopMoves();
  void RotateUpright(float time);
  void ShowStage(ItemType kind, int stage);

  sy::Tween sequence;  // the jump of the last JumpPos
  sy::Tween tweener;   // the move of the last ChangePos or the path of the last PathPos
  sy::Tween turn_;     // the upright turn of the last move; a caught item stops it too
};

}  // namespace game
