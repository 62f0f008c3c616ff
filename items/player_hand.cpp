/*
 * Holds the player's stack as the children of the hand node, in order from the bottom up. GetItem
 * adds on top and lays the stack out at once; PutItem and SellItem only choose an item, which the
 * caller must re-parent before the delayed Sorting closes the gap. TemporaryPlacement and
 * GetTemporaryPlacement move items to a parking place and back. Sorting leaves the total height in
 * itemHight, from which ShowNum places the full-stack label.
 */
#include "items/player_hand.h"

#include <string>

#include "core/main_control.h"
#include "core/road_type.h"
#include "core/runner_seams.h"
#include "core/upgrade_levels.h"
#include "items/item_control.h"
#include "items/pile.h"

namespace game {

SY_COMPONENT(PlayerHand);

namespace {

std::string CheckHandLayout(const sy::Node& n) {
  const sy::Node* parent = n.parent();
  if (!parent || parent->childCount() == 0 || !parent->GetChild(0)->GetComponent<sy::Animator>())
    return "child 0 of the hand's parent has no Animator";
  for (const sy::Node* c : n.children())
    if (!c->GetComponent<ItemControl>())
      return "child \"" + c->name() + "\" is not an item; the hand holds items only";
  const auto* hand = n.GetComponent<PlayerHand>();
  const sy::Node* label = hand ? hand->maxCvs.get() : nullptr;
  if (!label) return "maxCvs (the full-stack label) is not set";
  if (label->IsChildOf(&n)) return "maxCvs is under the hand node";
  return "";
}

ItemControl* ItemAt(const sy::Node& hand, int index) {
  sy::Node* child = sy::ChildOrNull(hand, index);
  return child ? child->GetComponent<ItemControl>() : nullptr;
}

}  // namespace

void PlayerHand::Describe(sy::TypeBuilder<PlayerHand>& t) {
  t.Field("maxCvs", &PlayerHand::maxCvs)
      .Field("anm", &PlayerHand::anm)
      .Method("Sorting", &PlayerHand::Sorting)
      .Method("ShowNum", &PlayerHand::ShowNum)
      .Method("CheckHand", &PlayerHand::CheckHand)
      .Requires(
          "child 0 of the hand's parent has an Animator; the hand holds items only; maxCvs is "
          "set and not under the hand",
          CheckHandLayout);
}

int PlayerHand::MaxItmeNum() {
  return kBaseCapacity + kCapacityPerLevel * UpgradeLevels::Of(kCapacityButton);
}

// The handler looks ins up on each call instead of capturing this, so with no hand alive it
// answers false.
void PlayerHand::Awake() {
  ins = this;
  // The guidance arrow sits below this folder and asks through the seam.
  RunnerSeams::Of().handCarries = [](int itemType) {
    const PlayerHand* hand = ins.get();
    return hand && hand->CheckItemType(static_cast<ItemType>(itemType));
  };
}

void PlayerHand::Start() {
  const sy::Node* parent = node().parent();
  sy::Node* body = parent ? sy::ChildOrNull(*parent, 0) : nullptr;
  anm = body ? body->GetComponent<sy::Animator>() : nullptr;
  ShowNum();
}

// Polled because items can leave after PutItem or SellItem has returned, when no method here is
// running.
void PlayerHand::Update() {
  hand_.Set(anm, HandItemNum() > 0);
}

// Null is accepted because PlayerGetItem returns it for an empty pile.
void PlayerHand::GetItem(sy::Node* item) {
  if (!item) return;
  MainControl::Shake();
  item->SetParent(&node(), true);
  item->SetLocalRotation(sy::Quat(1, 0, 0, 0));
  Sorting();
}

// Each item sits on the summed heights of those below: ori, fin1, ori stand 0, 1.8 and 2.9 above
// the base, and itemHight ends at 4.7.
void PlayerHand::Sorting() {
  itemHight = 0;
  for (sy::Node* child : node().children()) {
    ItemControl* item = child->GetComponent<ItemControl>();
    if (!item) continue;  // the scene check reports it
    item->ChangePos({0, itemHight + kBaseHeight, kStackZ}, kSortTime, true);
    itemHight += item->GetHight();
  }
  ShowNum();
}

void PlayerHand::ShowNum() {
  sy::Node* label = maxCvs.get();
  if (!label) return;
  label->SetActive(HandItemNum() >= MaxItmeNum());
  const sy::Vec3 p = label->localPosition();
  label->SetLocalPosition({p.x, itemHight + kLabelAbove, p.z});
}

bool PlayerHand::CanPut(ItemType type) const {
  for (int i = HandItemNum() - 1; i >= 0; --i)
    if (const ItemControl* item = ItemAt(node(), i); item && item->type == type) return true;
  return false;
}

// Takes the match nearest the top but leaves it a child of the hand. Sorting right away would
// still count it and pull it back into the stack, hence the delay.
sy::Node* PlayerHand::PutItem(ItemType type) {
  sy::Node* found = nullptr;
  for (int i = HandItemNum() - 1; i >= 0 && !found; --i)
    if (ItemControl* item = ItemAt(node(), i); item && item->type == type) found = &item->node();
  if (found) MainControl::Shake();
  // By then the caller has taken the item away.
  Invoke("CheckHand", kCloseUpDelay);
  Invoke("Sorting", kCloseUpDelay);
  return found;
}

// Searches from the bottom, the reverse of PutItem.
ItemControl* PlayerHand::SellItem(ItemType _type) {
  ItemControl* found = nullptr;
  for (int i = 0; i < HandItemNum() && !found; ++i)
    if (ItemControl* item = ItemAt(node(), i); item && item->type == _type) found = item;
  if (!found) return nullptr;
  // The chosen item is still counted, so 1 means this sale empties the hand.
  if (HandItemNum() == 1) RunnerSeams::Of().sellEmpty.Raise();
  Invoke("Sorting", kCloseUpDelay);
  return found;
}

bool PlayerHand::CheckItemType(ItemType _type) const {
  for (int i = 0; i < HandItemNum(); ++i)
    if (const ItemControl* item = ItemAt(node(), i); item && item->type == _type) return true;
  return false;
}

// ori is also the answer when there is no item on top, so it does not prove a raw good is held.
ItemType PlayerHand::GetLastType() const {
  const ItemControl* top = ItemAt(node(), HandItemNum() - 1);
  return top ? top->type : ItemType::ori;
}

bool PlayerHand::HaveNotBaseItem() const {
  for (int i = 0; i < HandItemNum(); ++i)
    if (const ItemControl* item = ItemAt(node(), i); item && item->type != ItemType::ori)
      return true;
  return false;
}

// Needs a child 0 on tarTrans, which TemporaryPlacement checks.
void PlayerHand::SetDown(sy::Node& item, sy::Node& tarTrans) {
  sy::Node* parked = tarTrans.GetChild(0);
  item.SetParent(parked, true);
  const sy::Vec3 target =
      PileSpot(sy::ChildOrNull(tarTrans, 1), tarTrans, parked->childCount(), sy::kUp * hight);
  if (ItemControl* ic = item.GetComponent<ItemControl>()) ic->JumpPos(target, kSetDownTime, false);
}

void PlayerHand::TemporaryPlacement(int type, sy::Node* tarTrans) {
  // Without a place to receive them the items stay in the hand.
  if (!tarTrans || tarTrans->childCount() == 0) return;
  const int n = HandItemNum();
  if (type == RoadIndex(RoadType::selling)) {
    // Finished goods stay for the buyers; the raw items are set down. A set-down
    // item moves the next one down to index k, so k only grows past kept items.
    int k = 0;
    // With ori, fin1, ori: the first leaves and fin1 slides to index 0, fin1 is kept and k becomes
    // 1, then the last ori at index 1 leaves.
    for (int r = 0; r < n && k < HandItemNum(); ++r) {
      sy::Node* child = node().GetChild(k);
      const ItemControl* item = child->GetComponent<ItemControl>();
      if (!item || item->type != ItemType::ori) {
        ++k;
        continue;
      }
      SetDown(*child, *tarTrans);
    }
    Sorting();
    return;
  }
  // Child 0 each time, as the rest move down; the bottom item is parked first, so the order
  // survives.
  for (int r = 0; r < n && HandItemNum() > 0; ++r) SetDown(*node().GetChild(0), *tarTrans);
}

void PlayerHand::GetTemporaryPlacement(sy::Node* tarTrans) {
  sy::Node* parked = tarTrans ? sy::ChildOrNull(*tarTrans, 0) : nullptr;
  if (!parked) return;
  const int c = parked->childCount();
  // No capacity test: everything parked comes back, bottom item first.
  for (int i = 0; i < c && parked->childCount() > 0; ++i) GetItem(parked->GetChild(0));
}

}  // namespace game
