#pragma once
// Keeps a site's economy running with nobody playing and no runner roads: it stands in for the
// item road's car (one raw item a frame while the item station has room), the staff road's car
// (a worker every half second while nobody waits at the staff station) and the player (takes
// the oldest finished goods off every desk's pile, leaving two). Raw items stop coming while
// every working desk already has `kDeskFull` waiting, so a long run holds a bounded number of
// items instead of piling them up at slow desks. Items and workers arrive
// through the stations' own `UnlloadItem`, the way the finish cars hand them over. For soak
// runs (`stackyard sim --feed`), the busy-site benchmark and whole-site tests.
#include <string>
#include <vector>

#include "engine/handle.h"

namespace sy {
class Node;
class World;
}  // namespace sy

namespace game {

class ItemGetAndPut;

class SiteFeed {
 public:
  static constexpr int kKeepOnPile = 2;      // finished goods left on each desk's pile
  static constexpr int kWorkerEvery = 30;    // frames between worker deliveries
  static constexpr float kDropHeight = 3.f;  // deliveries start above the road's entrance
  static constexpr int kDeskFull = 20;       // raw items waiting at a desk that wants no more

  // Finds the item station, the staff station and the desks of the loaded scene. Returns ""
  // or what is missing (a station, a template).
  std::string Attach(sy::World& world);
  // One frame's deliveries and pick-ups; call after every tick.
  void AfterFrame(sy::World& world);

  int delivered() const { return delivered_; }  // raw items handed to the item station
  int hired() const { return hired_; }          // workers handed to the staff station
  // Finished goods taken off each desk, in scene order of `desks()`.
  const std::vector<int>& taken() const { return taken_; }
  int takenTotal() const;
  // Some working desk has fewer than kDeskFull raw items waiting (or no desk works yet, when
  // the item station's capacity is the only bound).
  bool DesksWantItems() const;
  // Goods taken this frame: destroyed, but still in the scene until the frame ends.
  int takenThisFrame() const { return takenThisFrame_; }
  const std::vector<sy::Ref<sy::Node>>& desks() const { return desks_; }
  // "delivered 478 raw items and 82 workers; took 146 + 102 + 93 finished goods"
  std::string Summary() const;

 private:
  sy::Ref<ItemGetAndPut> itemStation_;
  sy::Ref<ItemGetAndPut> staffStation_;
  std::vector<sy::Ref<sy::Node>> desks_;
  std::vector<int> taken_;
  int delivered_ = 0;
  int hired_ = 0;
  int takenThisFrame_ = 0;
};

}  // namespace game
