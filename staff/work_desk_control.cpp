#include "staff/work_desk_control.h"

#include <algorithm>

#include "items/item_control.h"
#include "items/only_put.h"
#include "items/pile.h"
#include "player/look_at_control.h"
#include "staff/ai_manager.h"
#include "staff/ai_worker.h"
#include "staff/desk_layout.h"
#include "staff/staff_timer.h"

namespace game {

SY_COMPONENT(WorkDeskControl);

void WorkDeskControl::Describe(sy::TypeBuilder<WorkDeskControl>& t) {
  t.Field("workersList", &WorkDeskControl::workersList)
      .Field("spawnType", &WorkDeskControl::spawnType)
      .Field("big", &WorkDeskControl::big)
      .Field("cameraLook", &WorkDeskControl::cameraLook)
      .Requires(
          "child 0 an OnlyPut for ori, child 1 at least 2 waypoints, child 2 an OnlyTake with "
          "slots, child 3 the seats named by stand point; waypoints >= highest stand point + 3; "
          "on big desks only waypoint 3 has children (exactly 2)",
          CheckDeskLayout);
}

void WorkDeskControl::Awake() {
  // In the creation step, so it precedes every replay of a paid seat point:
  // lowering stops at 0, and raising afterwards would relock paid seats.
  if (big) needUnlockNum += kBigExtraLocked;
}

// --- layout ---

sy::Node* WorkDeskControl::RawPile() const {
  const sy::Node* input = sy::ChildOrNull(node(), 0);
  return input ? sy::ChildOrNull(*input, 0) : nullptr;
}

OnlyPut* WorkDeskControl::InputPoint() const {
  const sy::Node* input = sy::ChildOrNull(node(), 0);
  return input ? input->GetComponent<OnlyPut>() : nullptr;
}

sy::Node* WorkDeskControl::OutputPoint() const {
  return sy::ChildOrNull(node(), 2);
}

sy::Node* WorkDeskControl::Seats() const {
  return sy::ChildOrNull(node(), 3);
}

int WorkDeskControl::ItemNum() const {
  const sy::Node* pile = RawPile();
  return pile ? pile->childCount() : 0;
}

int WorkDeskControl::FinishNum() const {
  const sy::Node* output = OutputPoint();
  const sy::Node* pile = output ? sy::ChildOrNull(*output, 0) : nullptr;
  return pile ? pile->childCount() : 0;
}

int WorkDeskControl::WaypointCount() const {
  const sy::Node* waypoints = sy::ChildOrNull(node(), 1);
  return waypoints ? waypoints->childCount() : 0;
}

int WorkDeskControl::SeatCount() const {
  const sy::Node* seats = Seats();
  return seats ? seats->childCount() : 0;
}

int WorkDeskControl::OpenSeatCount() const {
  return std::max(0, SeatCount() - needUnlockNum);
}

int WorkDeskControl::StandPointOf(const sy::Node& seat) const {
  return UsableStandPoint(seat.name(), seat.GetSiblingIndex(), WaypointCount());
}

sy::Vec3 WorkDeskControl::WaypointPos(int index) const {
  const sy::Node* waypoints = sy::ChildOrNull(node(), 1);
  const sy::Node* point = waypoints ? sy::ChildOrNull(*waypoints, index) : nullptr;
  return point ? point->position() : node().position();
}

std::vector<sy::Vec3> WorkDeskControl::ConveyorPath(int from, int to) const {
  std::vector<sy::Vec3> path;
  const sy::Node* waypoints = sy::ChildOrNull(node(), 1);
  if (!waypoints) return path;
  for (int k = from; k <= to; ++k) {
    const sy::Node* point = sy::ChildOrNull(*waypoints, k);
    if (!point) continue;
    path.push_back(point->position());
    for (int c = 0; c < std::min(2, point->childCount()); ++c)
      path.push_back(point->GetChild(c)->position());
  }
  return path;
}

void WorkDeskControl::Convey(ItemControl& item, int fromWaypoint, int toWaypoint,
                             float time) const {
  if (big) {
    const std::vector<sy::Vec3> path = ConveyorPath(fromWaypoint, toWaypoint);
    item.PathPos(path, time, false);
  } else {
    item.ChangePos(WaypointPos(toWaypoint), time, false);
  }
}

AIWorker* WorkDeskControl::SeatedWorker(const sy::Node& seat) const {
  for (const sy::Node* c : seat.children())
    if (AIWorker* w = c->GetComponent<AIWorker>()) return w;
  return nullptr;
}

bool WorkDeskControl::SeatFree(const sy::Node& seat) const {
  if (seat.childCount() == 0) return true;
  // A dead worker frees its seat only once its item is back on the conveyor.
  const AIWorker* w = SeatedWorker(seat);
  return w && w->die && !w->isWorking;
}

// --- workers ---

void WorkDeskControl::AddSit() {
  if (needUnlockNum > 0) --needUnlockNum;
}

void WorkDeskControl::AddAreadyWorker(AIWorker* worker) {
  if (worker) workersList.emplace_back(worker);
}

void WorkDeskControl::DesDieWorker(AIWorker* worker) {
  const auto it = std::find_if(workersList.begin(), workersList.end(),
                               [worker](const sy::Ref<AIWorker>& w) { return w.get() == worker; });
  if (it != workersList.end()) workersList.erase(it);
}

AIWorker* WorkDeskControl::HaveWorkerNoWork() {
  // One pass: drops the workers that are gone and finds the first idle one (asked every frame
  // while items wait and every worker is busy).
  AIWorker* idle = nullptr;
  size_t kept = 0;
  for (size_t i = 0; i < workersList.size(); ++i) {
    AIWorker* w = workersList[i].get();
    if (!w) continue;
    if (kept != i) workersList[kept] = workersList[i];
    ++kept;
    if (!idle && !w->isWorking && !w->die) idle = w;
  }
  workersList.resize(kept);
  return idle;
}

bool WorkDeskControl::WorkerFull() {
  const sy::Node* seats = Seats();
  if (!seats) return true;
  // Asked every frame while somebody waits at the staff station.
  const std::vector<sy::Node*>& all = seats->children();
  // OpenSeatCount() of the seats already at hand.
  const auto open = static_cast<size_t>(std::max(0, seats->childCount() - needUnlockNum));
  if (seated_.size() < open) seated_.resize(open);
  for (size_t i = 0; i < open; ++i)
    if (SeatFreeAt(i, *all[i])) return false;
  return true;
}

bool WorkDeskControl::SeatFreeAt(size_t index, const sy::Node& seat) {
  const std::vector<sy::Node*>& on = seat.children();
  if (on.empty()) return true;
  // Still the first AIWorker of the seat's first child while that node has had no component
  // added or removed (so the one found is still in its list) and the worker is not destroyed.
  Seated& kept = seated_[index];
  const sy::Node& first = *on.front();
  if (first.handle() == kept.node && first.componentRevision() == kept.revision &&
      !kept.worker->destroyed())
    return kept.worker->die && !kept.worker->isWorking;
  AIWorker* w = SeatedWorker(seat);
  // Only a worker on the first child is kept: the other children are not watched.
  kept =
      w && &w->node() == &first ? Seated{first.handle(), first.componentRevision(), w} : Seated{};
  return w && w->die && !w->isWorking;
}

WorkerPos WorkDeskControl::NewWorkerTrans() {
  WorkerPos choice;
  const sy::Node* seats = Seats();
  if (!seats) return choice;
  const int open = OpenSeatCount();
  for (int i = 0; i < open; ++i) {
    sy::Node* seat = seats->GetChild(i);
    if (!SeatFree(*seat)) continue;
    if (AIWorker* dead = SeatedWorker(*seat)) dead->DieDes();
    choice = {i % 2 == 0, seat};
  }
  return choice;
}

void WorkDeskControl::Hire() {
  AIManager* registry = AIManager::ins.get();
  // The cheap question first: most frames nobody waits at the staff station.
  if (!registry || !registry->HaveWorker() || WorkerFull()) return;
  AIWorker* worker = registry->GetAIWorker();
  if (!worker) return;
  const WorkerPos seat = NewWorkerTrans();
  if (seat.trans) worker->GoWorkPos(seat.trans, seat.right, this);
}

// --- items ---

void WorkDeskControl::MoveItemAndWorkerGet(AIWorker* worker, sy::Node* item) {
  ItemControl* control = item ? item->GetComponent<ItemControl>() : nullptr;
  if (!worker || !control) return;
  const int s = std::clamp(worker->standPoint, 0, std::max(0, WaypointCount() - 2));
  item->SetParent(nullptr, true);
  worker->WillGetWork();
  const float travel = static_cast<float>(s + 1) * kLegTime;
  control->JumpPos(WaypointPos(0), jumpTime, false);

  const sy::Ref<WorkDeskControl> self(this);
  const sy::Ref<AIWorker> reserved(worker);
  const sy::Ref<ItemControl> moving(control);
  After(node(), jumpTime, [self, reserved, moving, s, travel] {
    WorkDeskControl* desk = self.get();
    ItemControl* it = moving.get();
    if (!desk) return;
    if (it) desk->Convey(*it, 0, s + 1, travel);
    if (AIWorker* w = reserved.get()) w->WaitWorkAnm();
    After(desk->node(), travel, [self, reserved, moving] {
      WorkDeskControl* d = self.get();
      ItemControl* i = moving.get();
      AIWorker* w = reserved.get();
      if (!d) return;
      if (w && i) return w->GetItem(&i->node());
      if (w) {  // the item is gone: the worker is free again
        w->isWorking = false;
        w->WaitSleepAnm();
      }
      // The worker is gone: the item goes back to the input pile, not lost.
      if (i) {
        if (OnlyPut* input = d->InputPoint()) input->PutDown(i);
      }
    });
  });
}

void WorkDeskControl::WorkerFinish(int point, sy::Node* item) {
  ItemControl* control = item ? item->GetComponent<ItemControl>() : nullptr;
  if (!control) return;
  const int last = std::max(0, WaypointCount() - 1);
  const int p = std::clamp(point, 0, std::max(0, last - 1));
  control->JumpPos(WaypointPos(p + 1), jumpTime, false);

  const sy::Ref<WorkDeskControl> self(this);
  const sy::Ref<ItemControl> moving(control);
  const float travel = static_cast<float>(std::max(0, last - p - 1)) * kLegTime;
  After(node(), jumpTime, [self, moving, p, last, travel] {
    WorkDeskControl* desk = self.get();
    ItemControl* it = moving.get();
    if (!desk || !it) return;
    desk->Convey(*it, p + 1, last, travel);
    After(desk->node(), travel, [self, moving] {
      if (WorkDeskControl* d = self.get(); d && moving) d->ItemFinish(moving.get());
    });
  });
}

void WorkDeskControl::ItemFinish(ItemControl* item) {
  sy::Node* output = OutputPoint();
  sy::Node* pile = output ? sy::ChildOrNull(*output, 0) : nullptr;
  if (!item || !pile) return;
  item->node().SetParent(pile, true);
  const sy::Vec3 target =
      PileSpot(sy::ChildOrNull(*output, 1), *output, FinishNum(), sy::kUp * hight);
  item->JumpPos(target, jumpTime, false);
  SecondCameraLook();
}

void WorkDeskControl::SecondCameraLook() {
  LookAtControl* look = LookAtControl::ins.get();
  // Without the showcase controller there is nothing to arm.
  if (!cameraLook || !look || look->CheckUse(kShowcase)) return;
  if (++spawnNum >= kShowcaseItems) look->sec = true;
}

// --- frame tick ---

void WorkDeskControl::Update() {
  const float dt = world().time().deltaTime;
  interval += dt;
  workerInterval += dt;
  // A desk with fewer parts than its layout needs is reported by the scene
  // check and does nothing here.
  if (node().childCount() < 4 || WaypointCount() < 2) return;

  if (interval >= maxInterval && ItemNum() > 0) {
    if (AIWorker* worker = HaveWorkerNoWork()) {
      interval = 0;
      sy::Node* pile = RawPile();
      MoveItemAndWorkerGet(worker, pile->GetChild(pile->childCount() - 1));
    }
  }
  if (workerInterval >= maxInterval) Hire();
}

}  // namespace game
