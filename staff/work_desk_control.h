#pragma once
// A work desk turns raw items into finished items of one kind with the help
// of seated workers. Raw items wait on the input pile; at most every 0.5 s the
// first idle worker (in seating order) is reserved and the top item hops onto
// the conveyor, glides to the worker's seat, is converted there, glides on to
// the conveyor's end and hops onto the finished pile, a pick-up point. The
// desk also fills its free open seats with workers waiting at the staff
// station (through AIManager) and clears away workers that died in their seats.
//
// Seats open from the front: the last `needUnlockNum` seats are locked; seat
// unlock points open one each. Layout: see desk_layout.h.
#include <cstddef>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/multicast.h"
#include "engine/type_registry.h"
#include "engine/world.h"
#include "items/item_type.h"

namespace game {

class AIWorker;
class ItemControl;
class OnlyPut;

// A seat chosen for a new worker.
struct WorkerPos {
  bool right = false;  // faces +90 degrees of yaw there (else -90)
  sy::Node* trans = nullptr;
};

class WorkDeskControl : public sy::Component {
 public:
  static constexpr int kLockedSeats = 6;
  static constexpr int kBigExtraLocked = 2;
  static constexpr float kLegTime = 0.5f;  // conveyor seconds per waypoint gap
  static constexpr int kCornerWaypoint = 3;
  static constexpr int kShowcaseItems = 4;
  static constexpr int kShowcase = 1;  // the area showcase this desk's goods arm

  std::vector<sy::Ref<AIWorker>> workersList;  // seated, in the order they sat down
  ItemType spawnType = ItemType::fin1;
  bool big = false;
  bool cameraLook = false;

  int ItemNum() const;    // raw items waiting
  int FinishNum() const;  // finished items on the pile

  // Opens one more seat (never below 0 locked).
  void AddSit();
  void AddAreadyWorker(AIWorker* worker);
  void DesDieWorker(AIWorker* worker);
  // The first idle living seated worker, or none.
  AIWorker* HaveWorkerNoWork();
  // Sends one raw item down the conveyor to `worker`.
  void MoveItemAndWorkerGet(AIWorker* worker, sy::Node* item);
  // Takes a converted item back from the worker at stand point `point`.
  void WorkerFinish(int point, sy::Node* item);
  // Sets a finished item on the finished pile.
  void ItemFinish(ItemControl* item);
  // Every open seat holds a living worker (or a dead one still handing back its item).
  bool WorkerFull();
  // The free open seat with the highest index; clears dead workers off open seats.
  WorkerPos NewWorkerTrans();
  void SecondCameraLook();

  // The stand point a worker takes at `seat` (see UsableStandPoint).
  int StandPointOf(const sy::Node& seat) const;
  int WaypointCount() const;
  int SeatCount() const;
  int lockedSeats() const { return needUnlockNum; }
  int OpenSeatCount() const;
  OnlyPut* InputPoint() const;

  void Awake() override;
  void Update() override;

  static void Describe(sy::TypeBuilder<WorkDeskControl>& t);

 private:
  sy::Node* RawPile() const;
  sy::Node* Seats() const;
  sy::Node* OutputPoint() const;
  sy::Vec3 WaypointPos(int index) const;
  // Waypoints `from` to `to`, each followed by the first two of its children.
  std::vector<sy::Vec3> ConveyorPath(int from, int to) const;
  // Out of line: SeatFreeAt mostly finds the worker it remembers and skips this set-up.
  [[gnu::noinline]] AIWorker* SeatedWorker(const sy::Node& seat) const;
  bool SeatFree(const sy::Node& seat) const;
  // SeatFree for open seat `index`, remembering who sits there.
  bool SeatFreeAt(size_t index, const sy::Node& seat);
  void Convey(ItemControl& item, int fromWaypoint, int toWaypoint, float time) const;
  void Hire();

  float interval = 0;
  float maxInterval = 0.5f;
  float workerInterval = 0;
  int needUnlockNum = kLockedSeats;
  float jumpTime = 0.3f;
  float hight = 2;
  int spawnNum = 0;
  // The worker last found on each seat, with its node and that node's component revision:
  // WorkerFull is asked every frame while somebody waits.
  struct Seated {
    sy::HandleId node;  // none: nothing kept
    uint32_t revision = 0;
    AIWorker* worker = nullptr;
  };
  std::vector<Seated> seated_;
};

}  // namespace game
