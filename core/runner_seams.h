#pragma once
// Where the site reaches the runner mode, and where the player's guidance and
// showcases reach the folders above player/. Lower folders cannot call upper
// ones; the upper components plug their code in here when they are created,
// and the lower ones raise the events for whoever listens. Every seam belongs to one world
// (`RunnerSeams::Of()` is reset with it), so nothing a test installs leaks
// into the next test.
#include <functional>
#include <vector>

#include "engine/handle.h"
#include "engine/multicast.h"
#include "engine/world.h"

namespace sy {
class Collider;
class Component;
class Node;
}  // namespace sy

namespace game {

class AIBase;
class AIWorker;
class ItemControl;

struct RunnerSeams {
  // The haptic pulse punches the runner's model (installed by the runner
  // controller; unset: no punch).
  std::function<void()> runnerGetMoney;
  // Whether a player root carries the runner controller; money goes only to
  // such a root. Unset: the "Player" tag alone decides.
  std::function<bool(const sy::Node& playerRoot)> hasRunnerController;
  // A collider entered a road item's own trigger volume: the runner's road
  // pick-up (installed by the foot stack; unset: items on the road ignore it).
  std::function<void(ItemControl& item, sy::Collider& other)> roadTouch;
  // An obstacle knocked `item` off the foot stack (installed by the foot
  // stack; unset: nobody closes the stack up).
  std::function<void(ItemControl& item)> footLoseItem;
  // The follower formation carried by `node`, or null (installed by the
  // formation; unset: none anywhere).
  std::function<sy::Component*(sy::Node& node)> formationOn;
  // Takes a recruit into the formation; false while the runner is not running
  // the staff road, and the contact counts for nothing (installed by the
  // formation; unset: nobody can be recruited).
  std::function<bool(AIBase& recruit)> join;
  // A worker hit by an obstacle leaves the formation; false while the runner
  // is not running the staff road, and the hit counts for nothing (installed
  // by the formation; unset: obstacles hurt nobody).
  std::function<bool(AIWorker& worker)> lose;

  // Whether the player's hand carries an item of kind `itemType` (installed by
  // the hand; unset: an empty hand). The guidance arrow asks it.
  std::function<bool(int itemType)> handCarries;
  // Makes the shop button available (installed by the shop areas; unset: no
  // shop on this site).
  std::function<void()> openShopBtn;
  // Marks the special worker as retired for every later launch (installed by
  // the special worker; unset: none on this site, nothing to mark).
  std::function<void()> specilIsUse;

  // The last carried item was sold: the selling road's sell-out begins.
  sy::Event<> sellEmpty;
  // The third showcase retires the special worker: every special worker
  // answers with DieOne and writes the nodes of the special workers whose death
  // has been set off into the list (the last answer stands; no special worker
  // leaves it empty).
  sy::Event<std::vector<sy::Ref<sy::Node>>&> specilDie;

  // The seams of the current world.
  static RunnerSeams& Of();
};

namespace detail {
inline sy::WorldLocal<RunnerSeams> runnerSeams;
}

inline RunnerSeams& RunnerSeams::Of() {
  return *detail::runnerSeams;
}

}  // namespace game
