/*
 * Runs a carrier's rounds as a state machine stepped by Arrived, which the base calls on physics
 * ticks while the agent stands at its target. States 1 to 4 cover the trip to the pile, loading,
 * the trip to a drop-off point and unloading; in 5 and 6 GetOrder may start another round. The
 * dispatcher singleton supplies the top item and the drop-off point. The children of the hands
 * node are the load itself, and `itemHight` follows the height of their stack.
 */
#include "staff/ai_carrier.h"

#include <string>

#include "core/upgrade_levels.h"
#include "engine/colliders.h"
#include "engine/node.h"
#include "items/item_control.h"
#include "items/only_put.h"
#include "staff/ai_carrier_get.h"

namespace game {

SY_COMPONENT(AICarrier);

namespace {

std::string CheckCarrierLayout(const sy::Node& n) {
  if (n.childCount() < 3)
    return "has " + std::to_string(n.childCount()) +
           " children; needs the body, the element hidden at creation and the hands at 0..2";
  const sy::Node& body = *n.GetChild(0);
  if (body.childCount() < 1 || !body.GetChild(0)->GetComponent<sy::Animator>())
    return "child 0 of the body (child 0) has no Animator";
  if (n.GetChild(2)->childCount() != 0) return "the hands (child 2) must start empty";
  return "";
}

}  // namespace

void AICarrier::Describe(sy::TypeBuilder<AICarrier>& t) {
  t.Inherit<AIBase>()
      .Field("state", &AICarrier::state)
      .Requires("child 0 the body (Animator at its child 0), child 2 the hands, empty",
                CheckCarrierLayout);
}

int AICarrier::HandItemNum() const {
  const sy::Node* hands = Hands();
  return hands ? hands->childCount() : 0;
}

int AICarrier::MaxNum() {
  // The level is read on every call, so an upgrade counts even during loading: level 3 gives 2 + 3
  // = 5 items.
  return kBaseCapacity + UpgradeLevels::Of(kCapacityButton);
}

OnlyPut* AICarrier::target() const {
  return putTar.get();
}

sy::Node* AICarrier::Hands() const {
  return sy::ChildOrNull(node(), 2);
}

void AICarrier::Awake() {
  AIBase::Awake();
  // Init runs during creation, so the carrier registers itself with the dispatcher without an
  // outside call.
  Init();
  // Carriers are never recruited or hit.
  for (sy::Collider* c : node().GetComponents<sy::Collider>()) world().Destroy(c);
  if (sy::Node* hidden = sy::ChildOrNull(node(), 1)) hidden->SetActive(false);
}

void AICarrier::Init() {
  AIBase::Init();
  if (AICarrierGet* dispatcher = AICarrierGet::ins.get()) dispatcher->AddCarrier(this);
  // Overwrites the inherited field, so a value set on the node does not survive Init.
  checkRange = kCheckRange;
}

void AICarrier::RefreshSpeed() {
  if (sy::NavMeshAgent* a = agent.get())
    a->speed = kBaseSpeed + kSpeedPerLevel * static_cast<float>(UpgradeLevels::Of(kSpeedButton));
}

void AICarrier::GetOrder(sy::Vec3 pos) {
  if (!IsIdle()) return;
  state = 1;
  SetTarPos(pos);
}

void AICarrier::HeadForDropOff() {
  AICarrierGet* dispatcher = AICarrierGet::ins.get();
  putTar = dispatcher ? dispatcher->PutItem() : nullptr;
  // No drop-off point left: keep the load and ask again next tick.
  if (!putTar) return;
  state = 3;
  SetTarPos(putTar->node().position());
}

void AICarrier::Arrived() {
  // Speed is refreshed only while standing at a target, so an upgrade bought during a walk takes
  // effect from the next arrival. Level 3 gives 5 + 1.5 = 6.5.
  RefreshSpeed();
  switch (state) {
    case 1:
      state = 2;
      return;
    case 2: {
      const AICarrierGet* dispatcher = AICarrierGet::ins.get();
      // Loading ends when the hands are full or the pile is empty. A carrier with room for 4 that
      // finds only 3 items leaves with 3 rather than waiting for a fourth.
      if (HandItemNum() < MaxNum() && dispatcher && dispatcher->CanGet()) return GetItem();
      if (HandItemNum() == 0) {
        state = 5;
        return;
      }
      return HeadForDropOff();
    }
    case 3:
      state = 4;
      return;
    case 4:
      if (HandItemNum() == 0) {
        state = 5;
        return;
      }
      // The chosen point is gone: take the load to another one.
      if (!putTar) return HeadForDropOff();
      return PutItem();
    case 5:
      state = 6;
      return;
    default:
      return;
  }
}

void AICarrier::SetHandPose() {
  SetAnimBool("Hand", HandItemNum() > 0);
}

void AICarrier::GetItem() {
  const AICarrierGet* dispatcher = AICarrierGet::ins.get();
  ItemControl* item = dispatcher ? dispatcher->GetItem() : nullptr;
  sy::Node* hands = Hands();
  if (!item || !hands) return;
  // Reparenting moves the item from the pile's count to the hands' count at once, so the next
  // tick's checks do not wait for the hop to end.
  item->node().SetParent(hands, true);
  // The height is read before this item adds its own: the first lands at 4.8 and, if it is 0.5
  // high, the second at 5.3.
  item->JumpPos({0, itemHight + kStackBase, kStackZ}, kStackTime, true);
  itemHight += item->GetHight();
  SetHandPose();
}

void AICarrier::PutItem() {
  sy::Node* hands = Hands();
  OnlyPut* put = putTar.get();
  if (!hands || hands->childCount() == 0 || !put) return;
  put->PutDown(hands->GetChild(0)->GetComponent<ItemControl>());
  SetHandPose();
  Sorting();
}

void AICarrier::Sorting() {
  // The height is rebuilt from zero over the items left, which closes the gap under the stack
  // after the bottom one goes.
  itemHight = 0;
  const sy::Node* hands = Hands();
  if (!hands) return;
  for (const sy::Node* child : hands->children()) {
    ItemControl* item = child->GetComponent<ItemControl>();
    if (!item) continue;
    item->ChangePos({0, itemHight + kStackBase, kStackZ}, kStackTime, true);
    itemHight += item->GetHight();
  }
}

}  // namespace game
