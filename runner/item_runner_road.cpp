/*
 * Replaces the layout under child 2 with a copy of a randomly picked template. RandomRoad checks
 * the list and the parent before it touches the old layout, so those two failures leave the road
 * as it was. Past that point the old layout is given up even if the new copy fails. oldRoad
 * carries the current copy from one call to the next.
 */
#include "runner/item_runner_road.h"

#include <string>

#include "core/destroy_control.h"
#include "engine/random.h"
#include "engine/sinks.h"
#include "engine/template_store.h"
#include "engine/world.h"

namespace game {

SY_COMPONENT(ItemRunnerRoad);

namespace {

std::string CheckRoadLayout(const sy::Node& n) {
  if (n.childCount() <= ItemRunnerRoad::kLayoutParent)
    return "has " + std::to_string(n.childCount()) +
           " child(ren); child 2 must be the parent of the layouts";
  const auto* road = n.GetComponent<ItemRunnerRoad>();
  if (road && road->itemRoadsList.empty()) return "itemRoadsList is empty";
  return "";
}

}  // namespace

void ItemRunnerRoad::Describe(sy::TypeBuilder<ItemRunnerRoad>& t) {
  t.Field("itemRoadsList", &ItemRunnerRoad::itemRoadsList)
      .Field("oldRoad", &ItemRunnerRoad::oldRoad)
      .Method("RandomRoad", &ItemRunnerRoad::RandomRoad)
      .Requires("child 2 is the parent of the layouts; at least one layout template",
                CheckRoadLayout);
}

void ItemRunnerRoad::RandomRoad() {
  sy::DebugLog& log = world().log();
  const std::string who = "ItemRunnerRoad on \"" + node().name() + "\": ";
  if (itemRoadsList.empty()) {
    log.Log(who + "itemRoadsList is empty; the layout stays");
    return;
  }
  if (node().childCount() <= kLayoutParent) {
    log.Log(who + "no child 2 to hold the layout; the layout stays");
    return;
  }
  if (sy::Node* old = oldRoad.get()) {
    old->SetActive(false);
    if (DestroyControl* queue = DestroyControl::ins.get()) {
      queue->AddWaitDestroy(old);
    } else {
      DestroyControl::Quiet(*old);
      world().Destroy(old);
    }
  } else {
    log.Log(who + "oldRoad is none; nothing to replace");
  }
  // Cleared before the copy is made: should Instantiate fail, the next call must not hand the same
  // old layout over for destruction again.
  oldRoad.Reset();
  // k is used as an index without a further check, so this relies on Range leaving out its upper
  // bound: three templates give 0, 1 or 2.
  const int k = world().random().Range(0, static_cast<int>(itemRoadsList.size()));
  const std::string& name = itemRoadsList[static_cast<size_t>(k)].name;
  std::string error;
  sy::Node* copy = world().templates().Instantiate(name, node().GetChild(kLayoutParent), &error);
  if (!copy) {
    log.Log(who + "itemRoadsList[" + std::to_string(k) + "]: " + error);
    return;
  }
  oldRoad = copy;
}

}  // namespace game
