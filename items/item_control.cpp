/*
 * Moves an item by tweens, switches its look by kind and stage, and lets an obstacle take it away.
 * ChangePos, JumpPos and PathPos each stop the running move, start a new one and turn the node
 * beside it. ChangeType picks the child for the kind and steps through its stages on two chained
 * timers. ObsTrigger sets isKinematic, and while that is set ChangePos and JumpPos do nothing.
 */
#include "items/item_control.h"

#include <algorithm>
#include <string>

#include "core/runner_seams.h"
#include "engine/colliders.h"
#include "engine/node.h"
#include "engine/sinks.h"
#include "engine/world.h"

namespace game {

SY_COMPONENT(ItemControl);

namespace {

std::string CheckItemLayout(const sy::Node& n) {
  if (n.childCount() < kItemTypeCount)
    return "has " + std::to_string(n.childCount()) + " children; needs the 4 kind looks at 0..3";
  for (int k = 0; k < kItemTypeCount; ++k) {
    const sy::Node* look = n.GetChild(k);
    if (look->childCount() < ItemControl::kStageCount)
      return "kind look " + std::to_string(k) + " (\"" + look->name() + "\") has " +
             std::to_string(look->childCount()) + " children; needs stages 0..2";
    // ShowStage hides just the stage before the one it shows, so a look that began with another
    // stage visible would show two at once.
    if (!look->GetChild(0)->activeSelf() || look->GetChild(1)->activeSelf() ||
        look->GetChild(2)->activeSelf())
      return "kind look " + std::to_string(k) + " (\"" + look->name() +
             "\") must show stage 0 only";
  }
  if (!n.CompareTag("Item")) return "tag is \"" + n.tag() + "\"; needs \"Item\"";
  if (!n.GetComponent<sy::Collider>()) return "has no collider";
  return "";
}

}  // namespace

void ItemControl::Describe(sy::TypeBuilder<ItemControl>& t) {
  // "type" names the component in scene data, so the kind is written "itemType".
  t.Field("itemType", &ItemControl::type)
      .Requires(
          "children 0..3 are the kind looks, each with stages 0..2 (only stage 0 shown); tag "
          "\"Item\" and a collider on the root",
          CheckItemLayout);
}

void ItemControl::StopMoves() {
  // A straight or path move sits in tweener and a jump in sequence; both are stopped so that a new
  // move does not compete with an old one for the position.
  tweener.Kill(false);
  sequence.Kill(false);
}

void ItemControl::RotateUpright(float time) {
  turn_ =
      world().tweens().LocalRotate(&node(), sy::Quat(1, 0, 0, 0), time).SetEase(sy::Ease::Linear);
}

void ItemControl::ChangePos(sy::Vec3 tarPos, float time, bool islocal) {
  if (isKinematic) return;
  StopMoves();
  sy::TweenEngine& tw = world().tweens();
  tweener = (islocal ? tw.LocalMove(&node(), tarPos, time) : tw.Move(&node(), tarPos, time))
                .SetEase(sy::Ease::Linear);
  RotateUpright(time);
}

void ItemControl::JumpPos(sy::Vec3 tarPos, float time, bool islocal) {
  if (isKinematic) return;
  StopMoves();
  sy::TweenEngine& tw = world().tweens();
  sequence = (islocal ? tw.LocalJump(&node(), tarPos, kJumpHeight, 1, time)
                      : tw.Jump(&node(), tarPos, kJumpHeight, 1, time))
                 .SetEase(sy::Ease::Linear);
  RotateUpright(time);
}

void ItemControl::PathPos(std::span<const sy::Vec3> path, float time, bool islocal) {
  StopMoves();
  sy::TweenEngine& tw = world().tweens();
  tweener = (islocal ? tw.LocalPath(&node(), path, time, kPathResolution)
                     : tw.Path(&node(), path, time, kPathResolution))
                .SetEase(sy::Ease::Linear);
  RotateUpright(time);
}

// The stage must be 1 or more, because the stage before it is the one hidden; ChangeType passes 1
// and 2.
void ItemControl::ShowStage(ItemType kind, int stage) {
  const sy::Node* look = node().GetChild(static_cast<int>(kind));
  if (!look || look->childCount() <= stage) return;  // reported by the scene check
  look->GetChild(stage - 1)->SetActive(false);
  look->GetChild(stage)->SetActive(true);
}

void ItemControl::ChangeType(ItemType tarType, float needTime) {
  // An unknown kind leaves the type and the looks as they were.
  if (!IsItemType(static_cast<int>(tarType))) return;
  type = tarType;
  for (int i = 0; i < node().childCount(); ++i)
    node().GetChild(i)->SetActive(i == static_cast<int>(tarType));

  // The timers hang on the item's node: they die with it and never touch a
  // destroyed item.
  const float third = std::max(0.f, needTime) / 3;
  // With a needTime of 0.9 stage 1 appears after 0.3 s and stage 2 after 0.6 s; the last third
  // passes with stage 2 in view. A negative time counts as 0.
  sy::Node* self = &node();
  const sy::Ref<ItemControl> ref(this);
  world().tweens().Delay(third).SetTarget(self).OnComplete([ref, tarType, third] {
    ItemControl* item = ref.get();
    if (!item) return;
    item->ShowStage(tarType, 1);
    // Started when the first timer ends, so its third is counted from there and stage 2 cannot
    // come before stage 1.
    item->world().tweens().Delay(third).SetTarget(&item->node()).OnComplete([ref, tarType] {
      if (ItemControl* again = ref.get()) again->ShowStage(tarType, 2);
    });
  });
}

void ItemControl::OnTriggerEnter(sy::Collider& other) {
  // The runner's road pick-up (the `roadTouch` seam).
  if (const auto& touch = RunnerSeams::Of().roadTouch) touch(*this, other);
}

void ItemControl::ObsTrigger(sy::Node* obsTrans) {
  // While isKinematic is set a further obstacle changes nothing, so the same loss is not reported
  // again.
  if (!obsTrans || isKinematic) return;
  node().SetParent(obsTrans, true);
  // The callback sees the item already under the obstacle, but with isKinematic still false and
  // its tweens not yet stopped.
  if (const auto& lose = RunnerSeams::Of().footLoseItem) lose(*this);
  world().log().Log("Lose");
  isKinematic = true;
  StopMoves();
  // A turn still running would swing the item about under its new parent.
  turn_.Kill(false);
}

}  // namespace game
