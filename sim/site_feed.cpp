/*
 * Feeds a site by hand, frame by frame, in place of the roads and the player. Attach must run
 * first: it picks the stations and lists the desks. AfterFrame then drops in raw items and workers
 * where there is room and clears surplus finished goods, counting each as it goes. DesksWantItems
 * holds back the raw items when the desks are well stocked, and Summary reports the counts.
 */
#include "sim/site_feed.h"

#include <vector>

#include "engine/colliders.h"
#include "engine/template_store.h"
#include "engine/world.h"
#include "items/item_control.h"
#include "items/item_get_and_put.h"
#include "items/station_agent.h"
#include "staff/work_desk_control.h"

namespace game {

namespace {

constexpr const char* kItemTemplate = "Item";
constexpr const char* kWorkerTemplate = "SiteWorker";

// Above the entrance trigger when the station has one, else above the station itself.
sy::Vec3 DropPoint(const ItemGetAndPut& station) {
  const sy::BoxCollider* entrance = station.runnerTrigger.get();
  const sy::Vec3 at = entrance ? entrance->node().position() : station.node().position();
  return at + sy::Vec3(0, SiteFeed::kDropHeight, 0);
}

// The finished goods' pile: child 0 of the desk's pick-up point (its child 2). Read from the
// child lists directly: asked for every desk every frame, mostly to find nothing to take.
sy::Node* FinishedPile(const sy::Node& desk) {
  // Fewer than three children, or a pick-up point with none, means no pile, and AfterFrame skips
  // the desk.
  const std::vector<sy::Node*>& parts = desk.children();
  if (parts.size() < 3) return nullptr;
  const std::vector<sy::Node*>& onPickUp = parts[2]->children();
  return onPickUp.empty() ? nullptr : onPickUp[0];
}

}  // namespace

std::string SiteFeed::Attach(sy::World& world) {
  for (const sy::Node* root : world.roots()) {
    for (ItemGetAndPut* s : root->GetComponentsInChildren<ItemGetAndPut>(true)) {
      if (s->isMoney) continue;
      // The first station found of each kind is kept and later ones are ignored; money stations
      // were skipped above, so they fill neither slot.
      sy::Ref<ItemGetAndPut>& slot = s->isAI ? staffStation_ : itemStation_;
      if (!slot) slot = s;
    }
    for (WorkDeskControl* d : root->GetComponentsInChildren<WorkDeskControl>(true))
      desks_.emplace_back(&d->node());
  }
  // One counter per desk at the same index, which AfterFrame relies on when it counts a pick-up.
  taken_.assign(desks_.size(), 0);
  if (!itemStation_)
    return "the scene has no item station (an ItemGetAndPut that is not isAI or isMoney)";
  if (!staffStation_) return "the scene has no staff station (an ItemGetAndPut with isAI)";
  for (const char* name : {kItemTemplate, kWorkerTemplate})
    if (!world.templates().Has(name)) return std::string("no template named \"") + name + "\"";
  return "";
}

void SiteFeed::AfterFrame(sy::World& world) {
  takenThisFrame_ = 0;
  // The desks are asked last, since that check walks the whole list while the others look at one
  // station.
  if (ItemGetAndPut* station = itemStation_.get(); station && station->isActiveAndEnabled() &&
                                                   station->ItemNum() < station->capacity() &&
                                                   DesksWantItems()) {
    if (sy::Node* item = world.templates().Instantiate(kItemTemplate)) {
      item->SetPosition(DropPoint(*station));
      station->UnlloadItem(item->GetComponent<ItemControl>());
      ++delivered_;
    }
  }
  // The frame count first: 29 frames in 30 need not look at the station.
  if (ItemGetAndPut* station =
          world.time().frameCount % kWorkerEvery == 0 ? staffStation_.get() : nullptr;
      station && station->isActiveAndEnabled() && !station->HaveAIWorker() &&
      station->ItemNum() < station->capacity()) {
    if (sy::Node* worker = world.templates().Instantiate(kWorkerTemplate)) {
      worker->SetPosition(DropPoint(*station));
      station->UnlloadItem(worker->GetComponent<StationAgent>());
      ++hired_;
    }
  }
  // Each desk loses at most one item a frame, so a pile of 5 takes three frames to come down to 2.
  for (size_t d = 0; d < desks_.size(); ++d) {
    const sy::Node* desk = desks_[d].get();
    // Inactive desks are passed over but keep their place in the list, so the counters still
    // match.
    sy::Node* pile = desk && desk->activeInHierarchy() ? FinishedPile(*desk) : nullptr;
    if (!pile || pile->children().size() <= static_cast<size_t>(kKeepOnPile)) continue;
    sy::Node* oldest = pile->children().front();
    // Destroyed nodes stay in the scene until the frame ends, so the item is detached first and
    // the pile's child count drops at once.
    oldest->SetParent(nullptr, true);
    world.Destroy(oldest);
    ++taken_[d];
    ++takenThisFrame_;
  }
}

// One active desk below kDeskFull is enough for a yes: with 20, 20 and 19 waiting, items keep
// coming; with 20 at each, they stop.
bool SiteFeed::DesksWantItems() const {
  bool anyWorking = false;
  for (const sy::Ref<sy::Node>& ref : desks_) {
    const sy::Node* desk = ref.get();
    if (!desk || !desk->activeInHierarchy()) continue;
    const auto* control = desk->GetComponent<WorkDeskControl>();
    if (!control) continue;
    anyWorking = true;
    if (control->ItemNum() < kDeskFull) return true;
  }
  // With no working desk there is no stock to judge by, so the answer is yes; otherwise all of
  // them are full.
  return !anyWorking;
}

int SiteFeed::takenTotal() const {
  int total = 0;
  for (const int n : taken_) total += n;
  return total;
}

std::string SiteFeed::Summary() const {
  std::string goods;
  for (size_t d = 0; d < taken_.size(); ++d) goods += (d ? " + " : "") + std::to_string(taken_[d]);
  // Without desks the loop adds nothing, and the sentence would lack its number.
  if (goods.empty()) goods = "0";
  return "delivered " + std::to_string(delivered_) + " raw items and " + std::to_string(hired_) +
         " workers; took " + goods + " finished goods";
}

}  // namespace game
