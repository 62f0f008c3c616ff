/*
 * Adds up the time the player stands in the trigger and passes the pile's last child to the hand,
 * which re-parents it and so lowers ItemNum.
 */
#include "items/only_take.h"

#include "engine/node.h"
#include "items/player_contact.h"
#include "items/player_hand.h"
#include "items/station_layout.h"

namespace game {

SY_COMPONENT(OnlyTake);

void OnlyTake::Describe(sy::TypeBuilder<OnlyTake>& t) {
  t.Requires("child 0 is the pile; a trigger on the root",
             [](const sy::Node& n) { return CheckPileLayout(n, false); });
}

int OnlyTake::ItemNum() const {
  const sy::Node* pile = sy::ChildOrNull(node(), 0);
  return pile ? pile->childCount() : 0;
}

void OnlyTake::OnTriggerStay(sy::Collider& other) {
  PlayerHand* hand = PlayerHand::ins.get();
  if (!IsPlayer(other) || !hand) return;
  if (hand->HandItemNum() >= PlayerHand::MaxItmeNum() || ItemNum() <= 0) return;
  if (!stay_.First(world())) return;
  interval += world().time().deltaTime;
  if (interval > maxInterval) {
    interval = 0;
    // ItemNum() above 0 has already shown that child 0 exists and is not empty.
    const sy::Node* pile = node().GetChild(0);
    hand->GetItem(pile->GetChild(pile->childCount() - 1));
  }
}

void OnlyTake::OnTriggerExit(sy::Collider& other) {
  // Already at the limit, so the next counted step goes over it.
  if (IsPlayer(other)) interval = kReturnInterval;
}

}  // namespace game
