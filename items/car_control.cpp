/*
 * Loads elements into a car and later hands them to a station in per-frame batches. The three
 * GetItem overloads share Take, which re-parents the element and works out its slot and layer;
 * each then starts the hop to that spot. Unload notes how many elements are to go and runs the
 * first batch, and UnloadRest is scheduled through Invoke while pending_ is above 0. The load is
 * not stored: Count reads the cargo holder's child count, so re-parenting alone changes it.
 */
#include "items/car_control.h"

#include "core/upgrade_levels.h"
#include "engine/node.h"
#include "engine/sinks.h"
#include "engine/world.h"
#include "items/item_control.h"
#include "items/item_get_and_put.h"
#include "items/money_control.h"
#include "items/station_agent.h"

namespace game {

SY_COMPONENT(CarControl);

namespace {

std::string CheckCarLayout(const sy::Node& n) {
  const sy::Node* area = sy::ChildOrNull(n, 1);
  if (!area || area->childCount() == 0)
    return "needs child 1 (the cargo area) with the cargo holder as its child 0";
  return "";
}

}  // namespace

void CarControl::Describe(sy::TypeBuilder<CarControl>& t) {
  t.Field("unload", &CarControl::unload)
      .Field("isAI", &CarControl::isAI)
      .Field("isSell", &CarControl::isSell)
      .Method("UnloadRest", &CarControl::UnloadRest)
      .Requires("child 1 is the cargo area: child 0 the cargo, child 1 the slots", CheckCarLayout);
}

sy::Node* CarControl::Cargo() const {
  const sy::Node* area = sy::ChildOrNull(node(), 1);
  return area ? sy::ChildOrNull(*area, 0) : nullptr;
}

int CarControl::Count() const {
  const sy::Node* cargo = Cargo();
  return cargo ? cargo->childCount() : 0;
}

int CarControl::MaxCount() const {
  if (isAI) return kStaffCapacity;
  // An upgrade level of 3 gives 8 + 2 * 3 = 14. Staff cars have returned above, so the upgrade
  // does not reach them.
  return kBaseCapacity + kCapacityPerLevel * UpgradeLevels::Of(kCapacityButton);
}

void CarControl::Warn(const std::string& what) {
  if (warned_) return;
  warned_ = true;
  world().log().Log("CarControl on \"" + node().name() + "\": " + what);
}

bool CarControl::Take(sy::Node& element, sy::Vec3* spot, int* layer) {
  sy::Node* cargo = Cargo();
  if (!cargo) {
    Warn("child 1 (the cargo area) has no cargo holder; nothing is loaded");
    return false;
  }
  element.SetParent(cargo, true);
  // Counted after the re-parenting, so the element itself is included: with 3 slots the eighth
  // element has index 7, which gives slot 7 % 3 = 1 and layer 7 / 3 = 2.
  const int index = cargo->childCount() - 1;
  const sy::Node* slots = sy::ChildOrNull(*node().GetChild(1), 1);
  const int m = slots ? slots->childCount() : 0;
  // Without slots the car still loads: one slot at the cargo area's origin.
  *spot = m > 0 ? slots->GetChild(index % m)->localPosition() : sy::Vec3(0);
  *layer = index / (m > 0 ? m : 1);
  return true;
}

bool CarControl::GetItem(MoneyControl* money) {
  if (!money) return Count() >= MaxCount();
  sy::Vec3 spot;
  int layer = 0;
  if (Take(money->node(), &spot, &layer)) {
    money->SetCarried(true);
    money->JumpPos(spot + sy::kUp * (kMoneyLayer * static_cast<float>(layer)), kLoadTime, true);
  }
  return Count() >= MaxCount();
}

bool CarControl::GetItem(ItemControl* item) {
  if (!item) return Count() >= MaxCount();
  sy::Vec3 spot;
  int layer = 0;
  if (Take(item->node(), &spot, &layer))
    item->JumpPos(spot + sy::kUp * (kItemLayer * static_cast<float>(layer)), kLoadTime, true);
  return Count() >= MaxCount();
}

bool CarControl::GetItem(StationAgent* ai) {
  if (!ai) return Count() >= MaxCount();
  sy::Vec3 spot;
  int layer = 0;
  // The layer is not used here, so staff beyond the number of slots share spots.
  if (Take(ai->node(), &spot, &layer)) ai->JumpPos(spot, kLoadTime, true);
  return Count() >= MaxCount();
}

void CarControl::Unload(bool _isAI) {
  if (Count() == 0) return;
  if (!unload) {
    Warn("unload (the station) is not set; the cargo stays in the car");
    return;
  }
  // A new call starts the count again from what is in the car now. pendingAI_ keeps the caller's
  // choice for the later batches; the isAI field plays no part.
  pending_ = Count();
  pendingAI_ = _isAI;
  UnloadSome(kUnloadPerFrame);
}

void CarControl::UnloadRest() {
  if (pending_ <= 0) return;
  if (static_cast<int>(world().time().frameCount) == unloadFrame_) {
    Invoke("UnloadRest", 0);  // one batch per frame
    return;
  }
  UnloadSome(kUnloadPerFrame);
}

void CarControl::UnloadSome(int budget) {
  sy::Node* cargo = Cargo();
  ItemGetAndPut* station = unload.get();
  if (!cargo || !station) {
    pending_ = 0;
    return;
  }
  unloadFrame_ = static_cast<int>(world().time().frameCount);
  // Always the bottom element; one the station cannot take stays and is
  // stepped over.
  int k = 0;
  // Handing over an element takes it out of the cargo, so the next one moves down to index k and k
  // stays put. 100 items go as 40, 40 and 20.
  for (; pending_ > 0 && budget > 0 && k < cargo->childCount(); --pending_, --budget) {
    sy::Node* element = cargo->GetChild(k);
    auto* agent = pendingAI_ ? element->GetComponent<StationAgent>() : nullptr;
    auto* item = pendingAI_ ? nullptr : element->GetComponent<ItemControl>();
    auto* money = pendingAI_ || item ? nullptr : element->GetComponent<MoneyControl>();
    if (!agent && !item && !money) {
      world().log().Log("CarControl on \"" + node().name() + "\": \"" + element->name() +
                        "\" is no " + (pendingAI_ ? "staff member" : "item or money bundle") +
                        "; it stays in the car");
      ++k;
      continue;
    }
    element->SetParent(nullptr, true);
    if (agent) {
      station->UnlloadItem(agent);
    } else if (item) {
      station->UnlloadItem(item);
    } else {
      money->SetCarried(false);
      station->UnlloadItem(money);
    }
  }
  // Elements may have left the cargo in another way: with none there the loop cannot lower
  // pending_, and the call would be scheduled again without end.
  if (k >= cargo->childCount()) pending_ = 0;  // only what stays behind is left
  if (pending_ > 0) Invoke("UnloadRest", 0);
}

}  // namespace game
