/*
 * Carries the player between the site and a runner road. ChangeMode makes its checks first, then
 * sets up the roads and the hand animation, records the new mode, schedules the group swap and
 * finally exchanges the controllers and the carried stack. The way back reuses the road type and
 * player root stored by the last entry. The per-road lists are read through At, so a gap in them
 * yields null instead of a read past the end.
 */
#include "runner/mode_change_manager.h"

#include <string>

#include "core/road_type.h"
#include "engine/sinks.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "items/player_hand.h"
#include "player/look_at_control.h"
#include "player/player_move.h"
#include "player/target.h"
#include "player/ui_rocker.h"
#include "runner/item_runner_road.h"
#include "runner/runner_player_move.h"

namespace game {

SY_COMPONENT(ModeChangeManager);

namespace {

std::string CheckManagerLayout(const sy::Node& n) {
  if (n.childCount() < 2)
    return "has " + std::to_string(n.childCount()) +
           " child(ren); needs the idle-mode group at 0 and the runner-mode group at 1";
  return "";
}

}  // namespace

void ModeChangeManager::Describe(sy::TypeBuilder<ModeChangeManager>& t) {
  t.Field("runnerStartPosList", &ModeChangeManager::runnerStartPosList)
      .Field("carTrans", &ModeChangeManager::carTrans)
      .Field("temporary", &ModeChangeManager::temporary)
      .Field("runnerRoad", &ModeChangeManager::runnerRoad)
      .Requires("child 0 is the idle-mode group, child 1 the runner-mode group",
                CheckManagerLayout);
}

// The type is checked before it indexes kMid: road 1 gives 30, while a type that IsRoadType
// refuses gives 0.
float ModeChangeManager::MidOf(int type) {
  return IsRoadType(type) ? kMid[type] : 0.f;
}

// A short list and an empty reference look alike to the caller: with two entries, k = 2 fails the
// size test and gives null too.
sy::Node* ModeChangeManager::At(const std::vector<sy::Ref<sy::Node>>& list, int k) {
  return k >= 0 && k < static_cast<int>(list.size()) ? list[static_cast<size_t>(k)].get() : nullptr;
}

void ModeChangeManager::Awake() {
  ins = this;
  // Gaps are reported once here; a switch then skips what is missing.
  const struct {
    const char* name;
    const std::vector<sy::Ref<sy::Node>>* list;
  } lists[] = {{"runnerStartPosList", &runnerStartPosList},
               {"carTrans", &carTrans},
               {"temporary", &temporary},
               {"runnerRoad", &runnerRoad}};
  for (const auto& [name, list] : lists) {
    for (int k = 0; k < kRoadCount; ++k) {
      if (At(*list, k)) continue;
      // At gives null for both kinds of gap, so the message compares k with the list size: an
      // entry that exists but holds nothing is "none", one past the end is "missing".
      world().log().Log("ModeChangeManager on \"" + node().name() + "\": " + name + "[" +
                        std::to_string(k) + "] is " +
                        (k < static_cast<int>(list->size()) ? "none" : "missing") + "; road " +
                        std::to_string(k) + " goes without it");
    }
  }
}

// The two groups get opposite states. Each index is checked by itself, so a node with only child 0
// still has that group switched.
void ModeChangeManager::SetGroups(GameMode mode) {
  if (node().childCount() > 0) node().GetChild(0)->SetActive(mode == GameMode::idrk);
  if (node().childCount() > 1) node().GetChild(1)->SetActive(mode == GameMode::runner);
}

void ModeChangeManager::ChangeMode(GameMode mode, int type, sy::Node* playerRoot) {
  // Only idle -> runner and runner -> idle; anything else would strand the
  // parked stack or the controller.
  if (mode == modeNow_) return;
  const bool toRunner = mode == GameMode::runner;
  if (toRunner && !IsRoadType(type)) {
    world().log().Log("ModeChangeManager: no road of type " + std::to_string(type) +
                      "; the switch is skipped");
    return;
  }
  // The arguments are overwritten here, so on the way back everything below works with the road
  // being left and the root that entered it.
  if (!toRunner) {
    type = lastType_;
    playerRoot = lastPlayerRoot_.get();
  }
  RunnerPlayerMove* runner = playerRoot ? playerRoot->GetComponent<RunnerPlayerMove>() : nullptr;
  // The last of the refusals. Nothing has been changed up to here, so a skipped switch leaves the
  // mode, the roads and the stack as they were.
  if (!runner) {
    world().log().Log(std::string("ModeChangeManager: ") +
                      (playerRoot ? "\"" + playerRoot->name() + "\" has no RunnerPlayerMove"
                                  : std::string("no player root")) +
                      "; the switch is skipped");
    return;
  }

  if (toRunner) {
    runner->ChangeModScale();
    // The selling road keeps its content; the others get a new layout, provided their node carries
    // an ItemRunnerRoad.
    if (type != RoadIndex(RoadType::selling)) {
      if (sy::Node* road = At(runnerRoad, type)) {
        if (ItemRunnerRoad* layouts = road->GetComponent<ItemRunnerRoad>()) layouts->RandomRoad();
      }
    }
  }
  // Entering road 1 shows that road and hides 0 and 2; going back shows every road in the list
  // again.
  for (int k = 0; k < kRoadCount; ++k)
    if (sy::Node* road = At(runnerRoad, k)) road->SetActive(!toRunner || k == type);
  const int selling = RoadIndex(RoadType::selling);
  if (toRunner && type == selling) {
    if (Target* arrow = Target::ins.get()) arrow->CloseSecTarget();
  }
  // The first return from the selling road plays the third area showcase.
  if (!toRunner && type == selling) {
    if (LookAtControl* look = LookAtControl::ins.get(); look && !look->CheckUse(2))
      look->thi = true;
  }

  PlayerHand* hand = PlayerHand::ins.get();
  if (hand && hand->anm) {
    hand->anm->SetFloat("Speed", toRunner ? 1.f : 0.f);
    // The idle walk's flag would otherwise keep the runner in mid-stride.
    if (toRunner) hand->anm->SetBool("Walk", false);
  }
  // From here on a repeated request for this mode returns at the top of the method, even while the
  // delayed group swap is still pending.
  modeNow_ = mode;
  if (toRunner) {
    lastType_ = type;
    lastPlayerRoot_ = playerRoot;
  }

  // The callback holds a Ref and not this, so a manager destroyed during the delay is left alone.
  const sy::Ref<ModeChangeManager> self(this);
  world().tweens().Delay(kGroupDelay).SetTarget(&node()).OnComplete([self, mode] {
    if (ModeChangeManager* m = self.get()) m->SetGroups(mode);
  });
  if (UI_Rocker* rocker = UI_Rocker::ui_Control.get()) rocker->ChangeSprite(!toRunner);

  const float mid = MidOf(type);
  if (!toRunner) {
    if (!playerRoot->GetComponent<PlayerMove>()) playerRoot->AddComponent<PlayerMove>();
    runner->ChangeIDRKMode();
    if (hand) hand->GetTemporaryPlacement(At(temporary, type));
    return;
  }
  if (PlayerMove* walk = playerRoot->GetComponent<PlayerMove>()) {
    // A showcase flight must hand the camera back before the runner views it.
    walk->StopShowcase();
    world().Destroy(walk);
  }
  // A road without a start node begins its run where the player stands.
  const sy::Node* start = At(runnerStartPosList, type);
  runner->ChangeRunnerMode(false, type, start ? start->position() : playerRoot->position(),
                           At(carTrans, type), mid);
  if (hand) hand->TemporaryPlacement(type, At(temporary, type));
}

}  // namespace game
