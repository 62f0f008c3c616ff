/*
 * Keeps a supply station's stock as the children of its pile node, so the child count is the whole
 * record of what is there. An arrival is re-parented, sent hopping to the spot PileSpot gives for
 * its number, and followed by a refresh of the road entrance. Elements are taken off by other
 * code, so Update notices it by comparing the count with refreshedCount_. Staff are also listed in
 * workers, which they join after landing, so one still in the air already counts towards capacity.
 */
#include "items/item_get_and_put.h"

#include <algorithm>
#include <string>

#include "engine/world.h"
#include "items/item_control.h"
#include "items/money_control.h"
#include "items/pile.h"
#include "items/player_contact.h"
#include "items/player_hand.h"
#include "items/station_layout.h"

namespace game {

SY_COMPONENT(ItemGetAndPut);

namespace {

std::string CheckStationLayout(const sy::Node& n) {
  if (std::string pile = CheckPileLayout(n, true); !pile.empty()) return pile;
  const auto* station = n.GetComponent<ItemGetAndPut>();
  if (!station) return "";
  if (!station->runnerTrigger) return "runnerTrigger (the road entrance) is not set";
  for (size_t i = 0; i < station->workers.size(); ++i) {
    const StationAgent* w = station->workers[i].get();
    if (!w) return "workers[" + std::to_string(i) + "] is none";
    if (!w->IsWorker())
      return "workers[" + std::to_string(i) + "] (\"" + w->node().name() + "\") is not a worker";
  }
  return "";
}

}  // namespace

void ItemGetAndPut::Describe(sy::TypeBuilder<ItemGetAndPut>& t) {
  t.Field("isAI", &ItemGetAndPut::isAI)
      .Field("isMoney", &ItemGetAndPut::isMoney)
      .Field("workers", &ItemGetAndPut::workers)
      .Field("runnerTrigger", &ItemGetAndPut::runnerTrigger)
      .Method("RefreshRunnerEntrance", &ItemGetAndPut::RefreshRunnerEntrance)
      .Requires(
          "child 0 is the pile, child 1 holds at least one slot; a trigger on the root; "
          "runnerTrigger set; workers lists workers only",
          CheckStationLayout);
}

// With both flags set the money values win, since they are written last. The entrance itself is
// left as the scene has it until the first refresh.
void ItemGetAndPut::Start() {
  if (isAI) maxNum = kStaffCapacity;
  if (isMoney) {
    maxNum = kMoneyCapacity;
    hight = kMoneyLayer;
  }
  refreshedCount_ = ItemNum();
}

void ItemGetAndPut::Update() {
  // Carriers drain the item station and workers walk off the staff station
  // without telling it; a pending refresh covers the player's own takes.
  if (ItemNum() != refreshedCount_ && !IsInvoking("RefreshRunnerEntrance")) RefreshRunnerEntrance();
}

sy::Node* ItemGetAndPut::Pile() const {
  return ChildOrNull(node(), 0);
}

int ItemGetAndPut::ItemNum() const {
  const sy::Node* pile = Pile();
  return pile ? pile->childCount() : 0;
}

int ItemGetAndPut::Receive(sy::Node& element) {
  sy::Node* pile = Pile();
  if (!pile) return 0;  // reported by the scene check
  element.SetParent(pile, true);
  return pile->childCount();
}

void ItemGetAndPut::UnlloadItem(ItemControl* item) {
  if (!item) return;
  const int n = Receive(item->node());
  if (n == 0) return;
  // Whoever unloads: a pile item must never block the player.
  for (sy::Collider* c : item->node().GetComponents<sy::Collider>()) world().Destroy(c);
  const sy::Vec3 target = PileSpot(ChildOrNull(node(), 1), node(), n, sy::kUp * hight);
  item->JumpPos(target, flyNeedTime, false);
  RefreshRunnerEntrance();
}

// Bundles keep their colliders, unlike items, because the trigger on the root is what detects the
// collecting player.
void ItemGetAndPut::UnlloadItem(MoneyControl* money) {
  if (!money) return;
  const int n = Receive(money->node());
  if (n == 0) return;
  const sy::Vec3 target = PileSpot(ChildOrNull(node(), 1), node(), n, sy::kUp * hight);
  money->JumpPos(target, flyNeedTime, false);
  RefreshRunnerEntrance();
}

void ItemGetAndPut::UnlloadItem(StationAgent* ai) {
  if (!ai) return;
  const int n = Receive(ai->node());
  if (n == 0) return;
  const sy::Vec3 target = PileSpot(ChildOrNull(node(), 1), node(), n, sy::kRight * kStaffRowStep);
  ai->JumpPos(target, flyNeedTime, false);
  // Worker or station may be destroyed during the one-second flight, so the callback holds both
  // weakly and tests them when it runs.
  const sy::Ref<StationAgent> agent(ai);
  const sy::Ref<ItemGetAndPut> self(this);
  world().tweens().Delay(flyNeedTime).SetTarget(&ai->node()).OnComplete([agent, self] {
    StationAgent* a = agent.get();
    if (!a) return;
    a->Init();
    if (ItemGetAndPut* station = self.get(); station && a->IsWorker())
      station->workers.emplace_back(a);
  });
  RefreshRunnerEntrance();
}

// Has to run before workers is tested for emptiness: a list holding just one destroyed worker
// would otherwise look like a waiting one.
void ItemGetAndPut::DropDeadWorkers() {
  std::erase_if(workers, [](const sy::Ref<StationAgent>& w) { return !w; });
}

bool ItemGetAndPut::HaveAIWorker() {
  DropDeadWorkers();
  return !workers.empty();
}

StationAgent* ItemGetAndPut::GetAIWorker() {
  DropDeadWorkers();
  if (workers.empty()) return nullptr;
  StationAgent* last = workers.back().get();
  workers.pop_back();
  return last;
}

void ItemGetAndPut::SpecilRemoveWorker(StationAgent* worker) {
  if (!worker) return;
  std::erase_if(workers, [worker](const sy::Ref<StationAgent>& w) { return w.get() == worker; });
}

// Leaves the element on the pile, so the caller must re-parent it. A refresh made right here would
// still count 20 of 20 and keep the entrance solid.
sy::Node* ItemGetAndPut::PlayerGetItem() {
  // By then the caller has taken the element away.
  Invoke("RefreshRunnerEntrance", kRefreshDelay);
  const sy::Node* pile = Pile();
  return pile && pile->childCount() > 0 ? pile->GetChild(pile->childCount() - 1) : nullptr;
}

void ItemGetAndPut::RefreshRunnerEntrance() {
  // Stored even when a gate owns the flag, or Update would see a difference and call this again
  // every tick.
  refreshedCount_ = ItemNum();
  if (entranceGate_) return;
  if (sy::BoxCollider* entrance = runnerTrigger.get()) entrance->isTrigger = RunnerRoom();
}

void ItemGetAndPut::OnTriggerStay(sy::Collider& other) {
  if (isAI || isMoney || !IsPlayer(other)) return;
  PlayerHand* hand = PlayerHand::ins.get();
  if (!hand || hand->HandItemNum() >= PlayerHand::MaxItmeNum() || ItemNum() <= 0) return;
  if (!stay_.First(world())) return;
  interval += world().time().deltaTime;
  // At 0.03 s a step the sum first passes 0.1 on the fourth step, at 0.12; the excess is dropped.
  if (interval > maxInterval) {
    interval = 0;
    hand->GetItem(PlayerGetItem());
  }
}

void ItemGetAndPut::OnTriggerExit(sy::Collider& other) {
  // 0.2 is already above maxInterval, so the next visit hands out an item on its first counted
  // step.
  if (IsPlayer(other)) interval = kReturnInterval;
}

}  // namespace game
