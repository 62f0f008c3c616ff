/*
 * Opens and closes an entrance by switching its collider between trigger and solid. Start finds
 * the station that refers to this collider and links the two. Update then writes the result of
 * Passable to the collider each frame, and OnTriggerEnter passes a player's contact on to the
 * manager two levels up.
 */
#include "runner/mode_change_trigger.h"

#include "core/m_coin.h"
#include "core/road_type.h"
#include "engine/colliders.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "items/item_get_and_put.h"
#include "items/player_hand.h"
#include "player/target.h"
#include "runner/mode_change_manager.h"

namespace game {

SY_COMPONENT(ModeChangeTrigger);

namespace {

std::string CheckTriggerLayout(const sy::Node& n) {
  if (!n.GetComponent<sy::Collider>()) return "needs a collider on its own node";
  const sy::Node* parent = n.parent();
  const sy::Node* grand = parent ? parent->parent() : nullptr;
  if (!grand || !grand->GetComponent<ModeChangeManager>())
    return "its grandparent carries no ModeChangeManager";
  return "";
}

}  // namespace

void ModeChangeTrigger::Describe(sy::TypeBuilder<ModeChangeTrigger>& t) {
  t.Field("mode", &ModeChangeTrigger::mode)
      .Field("roadType", &ModeChangeTrigger::roadType)
      .Field("locked", &ModeChangeTrigger::locked)
      .Requires("a collider on the node; the ModeChangeManager two levels up", CheckTriggerLayout);
}

void ModeChangeTrigger::Start() {
  collider_ = node().GetComponent<sy::Collider>();
  const sy::Collider* own = collider_.get();
  if (!own) return;
  // The station cannot see the runner's entrances, so the gate links itself
  // (at Start: every station of the loaded scene exists by then).
  for (ItemGetAndPut* s : world().sceneRoot().GetComponentsInChildren<ItemGetAndPut>(true)) {
    // The station refers to the collider, not to this component, so the two are matched by the
    // collider's address. The first match ends the search.
    if (s->runnerTrigger.get() != own) continue;
    station_ = s;
    s->SetEntranceGate(this);
    break;
  }
}

bool ModeChangeTrigger::RoadGate() const {
  // Road conditions apply to entering a road only; a trigger that leads back to the idle mode is
  // not held by them.
  if (mode != GameMode::runner) return true;
  if (roadType == RoadIndex(RoadType::selling)) {
    const PlayerHand* hand = PlayerHand::ins.get();
    // Without a PlayerHand there is nothing to sell, so the entrance stays closed.
    return hand && hand->HaveNotBaseItem();
  }
  if (roadType == RoadIndex(RoadType::staff)) return MCoin::Coin() > 0;
  return true;
}

bool ModeChangeTrigger::Passable() const {
  if (locked || !RoadGate()) return false;
  const ItemGetAndPut* s = station_.get();
  // An entrance that no station refers to has no room to wait for: the lock and the road's
  // condition alone decide.
  return !s || s->RunnerRoom();
}

void ModeChangeTrigger::Update() {
  if (sy::Collider* c = collider_.get()) c->isTrigger = Passable();
}

void ModeChangeTrigger::OnTriggerEnter(sy::Collider& other) {
  if (!other.node().CompareTag("Player")) return;
  const sy::Node* parent = node().parent();
  sy::Node* grand = parent ? parent->parent() : nullptr;
  ModeChangeManager* manager = grand ? grand->GetComponent<ModeChangeManager>() : nullptr;
  if (!manager) return;  // reported by the scene check
  // The touching node itself is passed as the player root. For an entry it must therefore carry
  // both the Player tag and the RunnerPlayerMove, or ChangeMode logs and skips the switch.
  manager->ChangeMode(mode, roadType, &other.node());
  world().prefs().SetInt(Target::kFirstTargetKey, 0);
}

}  // namespace game
