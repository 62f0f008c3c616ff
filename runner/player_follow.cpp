/*
 * Keeps recruited staff in a formation whose slots are children of this node, with the follower as
 * a slot's first child. Awake registers callbacks in RunnerSeams, through which join and lose
 * requests reach OnGetAI and LoseAI while the staff road is being run. Each change of the
 * formation recomputes the runner's sideways limits from the occupied slots. EndItemPutCar closes
 * the run: it hands the followers to the finish car, calls RunnerBack and starts the ride, whose
 * callback unloads the car.
 */
#include "runner/player_follow.h"

#include <string>

#include "core/runner_seams.h"
#include "engine/colliders.h"
#include "engine/node.h"
#include "engine/render_components.h"
#include "engine/sinks.h"
#include "engine/world.h"
#include "runner/ai_car_control.h"
#include "runner/ride_to_site.h"
#include "runner/runner_player_move.h"
#include "staff/ai_worker.h"

namespace game {

SY_COMPONENT(PlayerFollow);

namespace {

// Goes up to the root, then down through child 0 twice. The formation must not itself be the
// root's child 0, or a follower's slot would pass for the model.
sy::Node* ModelOf(const sy::Node& formation) {
  const sy::Node* root = formation.parent();
  const sy::Node* render = root ? sy::ChildOrNull(*root, 0) : nullptr;
  return render && render != &formation ? sy::ChildOrNull(*render, 0) : nullptr;
}

// Contacts count only while the runner runs the staff road: not in the idle
// mode, not during the ride.
bool RunningStaffRoad() {
  const RunnerPlayerMove* runner = RunnerPlayerMove::ins.get();
  return runner && runner->TakesRoadContact(PlayerFollow::kStaffRoad);
}

}  // namespace

void PlayerFollow::Describe(sy::TypeBuilder<PlayerFollow>& t) {
  t.Requires("a child of the player root, whose child 0 holds the model at its child 0",
             [](const sy::Node& n) -> std::string {
               if (ModelOf(n)) return "";
               return "its parent needs render at child 0 with the player model at its child 0";
             });
}

void PlayerFollow::Awake() {
  ins = this;
  if (sy::Node* model = ModelOf(node())) {
    playerMod = model;
    oriScale = model->localScale();
  } else {
    world().log().Log("PlayerFollow on \"" + node().name() +
                      "\": no player model at child 0 of child 0 of its parent; the model does "
                      "not ride");
  }
  if (SlotCount() == 0)
    world().log().Log("PlayerFollow on \"" + node().name() + "\": no slots; nobody can follow");
  walkIns_.resize(static_cast<size_t>(SlotCount()));

  // The callbacks look the formation up through ins on each call and capture nothing, so they hold
  // no pointer that could outlive it. False means the request was not taken up; true from join
  // means it was passed on, not that a slot was free.
  RunnerSeams& seams = RunnerSeams::Of();
  seams.formationOn = [](sy::Node& n) -> sy::Component* { return n.GetComponent<PlayerFollow>(); };
  seams.join = [](AIBase& recruit) {
    PlayerFollow* formation = ins.get();
    if (!formation || !RunningStaffRoad()) return false;
    formation->OnGetAI(&recruit);
    return true;
  };
  seams.lose = [](AIWorker& worker) {
    PlayerFollow* formation = ins.get();
    if (!formation || !RunningStaffRoad()) return false;
    formation->LoseAI(&worker);
    return true;
  };
}

// Null stands for an empty slot as well as for a first child that is no AIBase; EndItemPutCar
// tells the two apart by the child count.
AIBase* PlayerFollow::FollowerIn(int slot) const {
  const sy::Node* s = sy::ChildOrNull(node(), slot);
  const sy::Node* follower = s ? sy::ChildOrNull(*s, 0) : nullptr;
  return follower ? follower->GetComponent<AIBase>() : nullptr;
}

int PlayerFollow::FollowerCount() const {
  int n = 0;
  // The comparison adds 1 for an occupied slot, however many children it has and whatever they
  // are.
  for (int i = 0; i < SlotCount(); ++i) n += node().GetChild(i)->childCount() > 0;
  return n;
}

// Only a direct child of a slot has an index. Others get -1, which StopWalkIn ignores.
int PlayerFollow::SlotOf(const sy::Node& follower) const {
  const sy::Node* slot = follower.parent();
  return slot && slot->parent() == &node() ? slot->GetSiblingIndex() : -1;
}

void PlayerFollow::StopWalkIn(int slot) {
  if (slot < 0 || slot >= static_cast<int>(walkIns_.size())) return;
  WalkIn& w = walkIns_[static_cast<size_t>(slot)];
  w.move.Kill();
  w.turn.Kill();
}

void PlayerFollow::OnGetAI(AIBase* worker) {
  if (!worker) return;
  int free = -1;
  // Stops at the first empty slot, so a gap left by a lost follower is refilled before higher
  // slots are used.
  for (int i = 0; i < SlotCount() && free < 0; ++i)
    if (node().GetChild(i)->childCount() == 0) free = i;
  if (free < 0) {
    ChangeMinMaxLimit();
    return;
  }
  sy::Node& n = worker->node();
  if (const sy::Node* body = sy::ChildOrNull(n, 0))
    if (auto* c = body->GetComponent<sy::Collider>()) c->isTrigger = true;
  sy::Animator* anm = worker->anm.get();
  if (anm)
    if (const sy::Node* holder = anm->node().parent())
      if (sy::Node* hidden = sy::ChildOrNull(*holder, 1)) hidden->SetActive(false);

  sy::Node* slot = node().GetChild(free);
  // Parented before the tweens start, because they work in the slot's local space: their target of
  // zero is the slot's own origin.
  n.SetParent(slot, true);
  // Awake sized this list; slots added since then need entries too, or the index below would run
  // past the end.
  if (static_cast<int>(walkIns_.size()) < SlotCount())
    walkIns_.resize(static_cast<size_t>(SlotCount()));
  sy::TweenEngine& tw = world().tweens();
  // Stored under the slot's index, so that StopWalkIn can later kill just this recruit's two
  // tweens.
  walkIns_[static_cast<size_t>(free)] = {tw.LocalMove(&n, sy::Vec3(0), kWalkIn),
                                         tw.LocalRotate(&n, sy::Vec3(0), kWalkIn)};
  if (anm) anm->SetBool("Walk", true);
  ChangeMinMaxLimit();
}

void PlayerFollow::ChangeMinMaxLimit() {
  // Both limits start at 0, so the range includes the centre. Occupied slots at x = 1 and x = 2
  // give min 0 and max 2; an empty formation gives 0 and 0.
  float max = 0;
  float min = 0;
  for (int i = 0; i < SlotCount(); ++i) {
    const sy::Node* slot = node().GetChild(i);
    if (slot->childCount() == 0) continue;
    const float x = slot->localPosition().x;
    if (x > max) max = x;
    if (x < min) min = x;
  }
  if (RunnerPlayerMove* runner = RunnerPlayerMove::ins.get()) runner->ChangeMaxMinLimite(min, max);
}

void PlayerFollow::LoseAI(AIWorker* worker) {
  if (!worker) return;
  sy::Node& n = worker->node();
  // A recruit still walking in would otherwise walk on towards the origin.
  StopWalkIn(SlotOf(n));
  // Must follow the SlotOf call, which reads the slot from the parent. Leaving the slot here also
  // keeps this worker out of the limits recomputed at the end.
  n.SetParent(nullptr, true);
  const sy::Ref<sy::Node> lost(&n);
  world().tweens().Delay(kHideLost).SetTarget(&n).OnComplete([lost] {
    if (sy::Node* l = lost.get()) l->SetActive(false);
  });
  world().Destroy(&n, kDestroyLost);
  ChangeMinMaxLimit();
}

sy::Node* PlayerFollow::Rig() const {
  const sy::Node* root = node().parent();
  return root ? root->parent() : nullptr;
}

void PlayerFollow::EndItemPutCar(AICarControl* car) {
  if (!car) {
    world().log().Log("PlayerFollow: the end trigger found no finish car; " +
                      std::to_string(FollowerCount()) + " follower(s) stay in the formation");
  } else {
    // Counts slots, not followers, so one that leaves its slot in GetItem does not shift those
    // still to come.
    for (int i = 0; i < SlotCount(); ++i) {
      AIBase* follower = FollowerIn(i);
      if (!follower) {
        if (const sy::Node* slot = node().GetChild(i); slot->childCount() > 0)
          world().log().Log("PlayerFollow: \"" + slot->GetChild(0)->name() + "\" in slot " +
                            std::to_string(i) + " is no staff member; it stays");
        continue;
      }
      // Its walk into the slot must not pull it about inside the car.
      StopWalkIn(i);
      if (sy::Animator* anm = follower->anm.get()) anm->SetBool("Walk", false);
      car->GetItem(follower);
    }
  }
  if (RunnerPlayerMove* runner = RunnerPlayerMove::ins.get()) runner->RunnerBack(true);
  // The ride starts even without a car, with a null node in its place. The Ref is read again when
  // the callback runs, and Unload is left out if the car is gone by then.
  const sy::Ref<AICarControl> carRef(car);
  RideToSite::Start(world(), playerMod.get(), oriScale, Rig(), car ? &car->node() : nullptr,
                    [carRef] {
                      if (AICarControl* c = carRef.get()) c->Unload(true);
                    });
}

}  // namespace game
