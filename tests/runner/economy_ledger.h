#pragma once
// Books the whole economy of one world after every frame, for runs that play
// it end to end. Items: every item outside the road layouts is known by
// identity (discarded layouts waiting in the destroy queue are road layouts
// too); one may only appear on the runner's foot stack (picked up on the
// road), and only leave from the foot stack (knocked off onto a hazard, one
// "Lose" line each) or from a buyer who bought it. Workers outside the road
// layouts: none appears, and one leaves only after it died. Coins: the purse,
// the money bundles not yet collected (10 each, wherever they are) and what
// the unlock points were paid always add up to what the starting money and
// the buyers' bundles brought in. The first broken rule is kept as `fault`.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "items/item_type.h"

namespace sy {
class World;
class Node;
struct ComponentType;
}  // namespace sy

namespace game {

class AIBuyItem;
class ItemControl;
class NewTrigger;

class EconomyLedger {
 public:
  // After the scene loaded, before the first frame.
  void Start(sy::World& world);
  // After every frame.
  void Check(sy::World& world);

  const std::string& fault() const { return fault_; }

  int fromRoad() const { return fromRoad_; }      // items picked up on the road
  int knockedOff() const { return knockedOff_; }  // items lost to hazards
  int sold() const { return sold_; }              // items bought by buyers
  int soldFor() const { return soldFor_; }        // the prices of those, summed
  int items() const { return static_cast<int>(items_.size()); }
  int finished() const;                              // of `items`, finished goods
  int bundles() const { return bundlesSeen_; }       // money bundles the buyers paid
  int bundlesLeft() const { return bundlesAlive_; }  // of those, not collected yet
  int workers() const { return static_cast<int>(workers_.size()); }
  int died() const { return died_; }
  int coinsIn() const { return coinsIn_; }      // starting money collected + bundles paid
  int coinsHeld() const { return coinsHeld_; }  // purse + bundles not collected
  int paidIntoUnlocks() const { return paid_; }

 private:
  enum class Place { foot, buyer, other };
  struct Item {
    ItemType type = ItemType::ori;
    Place place = Place::other;
    int seen = 0;         // the frame it was last seen on
    uint32_t parent = 0;  // serial of the node it was last seen under
    std::string where;    // that node's path, for messages
  };
  struct Worker {
    bool died = false;
    int seen = 0;
  };
  void Walk(sy::World& world, const sy::Node& n, Place place, const AIBuyItem* buyer);
  void BookItem(sy::World& world, const sy::Node& n, const ItemControl& control, Place place,
                const AIBuyItem* buyer);
  void Fail(const sy::World& world, const std::string& what);

  std::map<uint32_t, Item> items_;  // by node serial
  std::map<uint32_t, Worker> workers_;
  std::map<uint32_t, int> bundleSeen_;
  struct Types {
    const sy::ComponentType *item, *worker, *road, *bundle, *point, *buyer, *queue;
  } types_{};
  std::vector<const NewTrigger*> points_;  // the unlock points met on this frame's walk  // money
                                           // bundles alive, by serial: frame last seen
  const sy::Node* foot_ = nullptr;
  int frame_ = 0;
  int fromRoad_ = 0, knockedOff_ = 0, sold_ = 0, soldFor_ = 0;
  int bundlesSeen_ = 0, bundlesAlive_ = 0, died_ = 0;
  int coinsIn_ = 0, coinsHeld_ = 0, paid_ = 0;
  size_t logSeen_ = 0;
  int loseLines_ = 0;  // "Lose" lines so far

 public:
  int loseLines() const { return loseLines_; }

 private:
  std::string fault_;
};

}  // namespace game
