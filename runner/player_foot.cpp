/*
 * Gathers road items into a pile under the runner, keeps the model on top of it and hands the pile
 * to the finish car at the road's end. Contacts and losses arrive through the hooks that Awake
 * sets in RunnerSeams, and each change of the pile leads to Sort, which lays everything out
 * afresh. No separate list exists: the foot node's children are the pile, so their number gives
 * the height and their order the age. An item therefore has to change parent before Sort counts.
 */
#include "runner/player_foot.h"

#include <string>

#include "core/runner_seams.h"
#include "engine/colliders.h"
#include "engine/node.h"
#include "engine/render_components.h"
#include "engine/sinks.h"
#include "engine/world.h"
#include "items/item_control.h"
#include "items/player_hand.h"
#include "runner/item_car_control.h"
#include "runner/ride_to_site.h"
#include "runner/runner_player_move.h"

namespace game {

SY_COMPONENT(PlayerFoot);

void PlayerFoot::Describe(sy::TypeBuilder<PlayerFoot>& t) {
  t.Method("Sort", &PlayerFoot::Sort)
      .Requires("a child of render beside the model (child 0 of render)",
                [](const sy::Node& n) -> std::string {
                  const sy::Node* render = n.parent();
                  if (render && render->childCount() > 0 && render->GetChild(0) != &n) return "";
                  return "its parent needs the player model at child 0";
                });
}

void PlayerFoot::Awake() {
  ins = this;
  sy::Node* render = node().parent();
  // The foot must not itself be child 0, or it would take its own node for the model and lift the
  // whole pile.
  if (render && render->childCount() > 0 && render->GetChild(0) != &node()) {
    playerMod = render->GetChild(0);
    oriScale = playerMod->localScale();
  } else {
    world().log().Log("PlayerFoot on \"" + node().name() +
                      "\": no player model at child 0 of its parent; the model does not ride");
  }
  RunnerSeams& seams = RunnerSeams::Of();
  seams.roadTouch = &PlayerFoot::RoadTouch;
  // The hook looks up `ins` when it is called, so it does nothing once the foot is gone.
  seams.footLoseItem = [](ItemControl& item) {
    if (PlayerFoot* foot = ins.get()) foot->OnLoseItem(&item);
  };
}

void PlayerFoot::RoadTouch(ItemControl& item, sy::Collider& other) {
  if (item.onFoot || !other.CompareTag("Player")) return;
  const RunnerPlayerMove* runner = RunnerPlayerMove::ins.get();
  PlayerFoot* foot = ins.get();
  if (!runner || !foot || !runner->TakesRoadContact(kItemRoad)) return;
  // Set before the item joins, so a further contact with the same item stops at the first test and
  // cannot add it twice.
  item.onFoot = true;
  foot->OnGetItem(&item);
  // Solid from now on, so that obstacles find it.
  if (auto* own = item.node().GetComponent<sy::Collider>()) own->isTrigger = false;
}

void PlayerFoot::OnGetItem(ItemControl* item) {
  if (!item) return;
  item->node().SetParent(&node(), true);
  Sort();
}

void PlayerFoot::OnLoseItem(ItemControl* /*item*/) {
  // Sort is called by name, so this string has to match the one registered in Describe.
  Invoke("Sort", kLoseDelay);
}

void PlayerFoot::Sort() {
  playerTwnner.Kill(false);
  const int n = ItemNum();
  // Layers count up from the newest child. With three items, child 2 goes to 0, child 1 to 1.5 and
  // child 0 to 3, and the model stands at 4.5.
  for (int j = n - 1, i = 0; j >= 0; --j, ++i)
    if (auto* item = node().GetChild(j)->GetComponent<ItemControl>())
      item->ChangePos(sy::Vec3(0, hight * i, 0), kSortTime, true);

  const float h = hight * n;
  if (sy::Node* model = playerMod.get()) {
    sy::TweenEngine& tw = world().tweens();
    const sy::Ref<sy::Node> ref(model);
    // Only a lower target sinks; an equal or higher one takes the hop, overshooting by 1 before
    // settling on h.
    if (h < model->localPosition().y) {
      playerTwnner = tw.Delay(kSinkDelay).SetTarget(model).OnComplete([ref, h] {
        if (sy::Node* m = ref.get()) m->world().tweens().LocalMove(m, sy::Vec3(0, h, 0), kSortTime);
      });
    } else {
      playerTwnner = tw.LocalMove(model, sy::Vec3(0, h + kHop, 0), kSortTime).OnComplete([ref, h] {
        if (sy::Node* m = ref.get()) m->world().tweens().LocalMove(m, sy::Vec3(0, h, 0), kSettle);
      });
    }
  }
  if (PlayerHand* hand = PlayerHand::ins.get())
    if (sy::Animator* anm = hand->anm.get()) anm->SetBool("Skate", n >= 1);
}

sy::Node* PlayerFoot::Rig() const {
  sy::Node* n = &node();
  for (int up = 0; up < 3 && n; ++up) n = n->parent();
  return n;
}

void PlayerFoot::EndItemPutCar(ItemCarControl* car) {
  const int n = ItemNum();
  if (!car) {
    world().log().Log("PlayerFoot: the end trigger found no finish car; " + std::to_string(n) +
                      " item(s) stay on the foot");
  } else {
    // Taking an item removes it from the foot, so child 0 is the next oldest on each pass. An
    // unchanged count would offer the same item again, hence the break below.
    for (int i = 0; i < n && ItemNum() > 0; ++i) {
      const int before = ItemNum();
      sy::Node* oldest = node().GetChild(0);
      auto* item = oldest->GetComponent<ItemControl>();
      if (!item) {
        world().log().Log("PlayerFoot: \"" + oldest->name() +
                          "\" on the foot is no item; loading stops there");
        break;
      }
      car->GetItem(item);
      if (ItemNum() == before) break;  // the car could not take it (it said why)
    }
  }
  // Runs after loading so that it sees what is left. Sinking takes 0.1 + 0.3 s, which ends before
  // the ride starts boarding at 0.5 s.
  Sort();
  if (RunnerPlayerMove* runner = RunnerPlayerMove::ins.get()) runner->RunnerBack(true);
  const sy::Ref<ItemCarControl> carRef(car);
  RideToSite::Start(world(), playerMod.get(), oriScale, Rig(), car ? &car->node() : nullptr,
                    [carRef] {
                      if (ItemCarControl* c = carRef.get()) c->Unload(false);
                    });
}

}  // namespace game
