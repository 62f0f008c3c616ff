/*
 * Moves items of one kind from the player's hand to a pile: time in the trigger adds up, the hand
 * picks a match, and PutDown re-parents it and starts its hop. PutDown can also be called on its
 * own, which skips the kind and capacity tests. An item counts as stock once re-parented, before
 * it lands.
 */
#include "items/only_put.h"

#include <string>

#include "items/item_control.h"
#include "items/pile.h"
#include "items/player_contact.h"
#include "items/player_hand.h"
#include "items/station_layout.h"

namespace game {

SY_COMPONENT(OnlyPut);

void OnlyPut::Describe(sy::TypeBuilder<OnlyPut>& t) {
  t.Field("needType", &OnlyPut::needType)
      .Requires("child 0 is the pile, child 1 holds at least one slot; a trigger on the root",
                [](const sy::Node& n) { return CheckPileLayout(n, true); });
}

int OnlyPut::ItemNum() const {
  const sy::Node* pile = sy::ChildOrNull(node(), 0);
  return pile ? pile->childCount() : 0;
}

void OnlyPut::Start() {
  if (needType == ItemType::ori) rawPutReady->Raise(*this);
}

void OnlyPut::PutDown(ItemControl* item) {
  sy::Node* pile = sy::ChildOrNull(node(), 0);
  if (!item || !pile) return;  // a missing pile is reported by the scene check
  item->node().SetParent(pile, true);
  // ItemNum already includes the new item here, so the first one asks for spot 1.
  const sy::Vec3 target = PileSpot(sy::ChildOrNull(node(), 1), node(), ItemNum(), sy::kUp * hight);
  item->JumpPos(target, kHopTime, false);
}

void OnlyPut::OnTriggerStay(sy::Collider& other) {
  PlayerHand* hand = PlayerHand::ins.get();
  if (!IsPlayer(other) || !hand || !hand->CanPut(needType)) return;
  if (ItemNum() >= maxNum || !stay_.First(world())) return;
  interval += world().time().deltaTime;
  if (interval > maxInterval) {
    interval = 0;
    sy::Node* given = hand->PutItem(needType);
    PutDown(given ? given->GetComponent<ItemControl>() : nullptr);
  }
}

void OnlyPut::OnTriggerExit(sy::Collider& other) {
  // Equal to maxInterval, so any positive deltaTime passes the strict test.
  if (IsPlayer(other)) interval = kReturnInterval;
}

}  // namespace game
