/*
 * Checks the game's economy by walking the scene tree after each frame and comparing it with what
 * earlier frames booked. Walk and BookItem stamp each item, worker and bundle they meet with the
 * current frame number; whatever carries an older stamp afterwards has gone, and Check judges it
 * by its last booked state. Start runs one such check as frame -1, which accepts the opening
 * contents without a fault. The coin sum comes last in Check, because it needs the unlock points
 * and live bundles found by that same walk.
 */
#include "tests/runner/economy_ledger.h"

#include <sstream>
#include <typeindex>

#include "core/destroy_control.h"
#include "core/m_coin.h"
#include "engine/handle.h"
#include "engine/node.h"
#include "engine/prefs.h"
#include "engine/sinks.h"
#include "engine/type_registry.h"
#include "engine/world.h"
#include "items/initial_money.h"
#include "items/item_control.h"
#include "items/money_control.h"
#include "progression/new_trigger.h"
#include "runner/ai_buy_item.h"
#include "runner/item_runner_road.h"
#include "runner/player_foot.h"
#include "staff/ai_worker.h"

namespace game {

namespace {

// The books keep this number instead of a pointer, since they must still know a node after it has
// been destroyed.
uint32_t Serial(const sy::Node& n) {
  return sy::HandleOf(&n).serial;
}

template <class T>
const sy::ComponentType* TypeOf() {
  return sy::Registry().Find(std::type_index(typeid(T)));
}

// Built from the node upwards, each parent put in front: Pile, then ItemStation/Pile, then
// Site/ItemStation/Pile. Null gives an empty path.
std::string PathOf(const sy::Node* n) {
  std::string path;
  for (; n; n = n->parent()) path = path.empty() ? n->name() : n->name() + "/" + path;
  return path;
}

}  // namespace

int EconomyLedger::finished() const {
  int n = 0;
  for (const auto& [serial, item] : items_) n += item.type != ItemType::ori;
  return n;
}

void EconomyLedger::Fail(const sy::World& world, const std::string& what) {
  // One broken rule often breaks others on later frames, so the first message stays and later ones
  // are dropped.
  if (!fault_.empty()) return;
  std::ostringstream s;
  s << "at " << world.time().time << " s (frame " << frame_ << "): " << what;
  fault_ = s.str();
}

void EconomyLedger::Start(sy::World& world) {
  types_ = {TypeOf<ItemControl>(),   TypeOf<AIWorker>(),   TypeOf<ItemRunnerRoad>(),
            TypeOf<MoneyControl>(),  TypeOf<NewTrigger>(), TypeOf<AIBuyItem>(),
            TypeOf<DestroyControl>()};
  frame_ = -1;  // what the scene starts with is where the books open
  Check(world);
  // Items already on the foot stack were counted as picked up by the opening check. bundlesSeen_
  // is not reset, because bundles present at the start are also counted as held and the coin sum
  // needs both sides.
  fromRoad_ = 0;
  frame_ = 0;
}

// `place` and `buyer` are handed down the tree, so an item takes the nearest foot stack or buyer
// above it, at whatever depth it hangs.
void EconomyLedger::Walk(sy::World& world, const sy::Node& n, Place place, const AIBuyItem* buyer) {
  if (&n == foot_) place = Place::foot;
  // Exact types, compared once per component: the scene is walked every frame.
  const ItemControl* item = nullptr;
  const AIWorker* worker = nullptr;
  const ItemRunnerRoad* road = nullptr;
  bool bundle = false;
  for (int i = 0; i < n.componentCount(); ++i) {
    sy::Component* c = n.componentAt(i);
    if (c->destroyed()) continue;
    const sy::ComponentType* t = &c->type();
    // Returning here leaves out the whole subtree, so nothing below it is booked or stamped.
    if (t == types_.queue) return;  // discarded road layouts and segments
    if (t == types_.item) item = static_cast<const ItemControl*>(c);
    if (t == types_.worker) worker = static_cast<const AIWorker*>(c);
    if (t == types_.road) road = static_cast<const ItemRunnerRoad*>(c);
    if (t == types_.bundle) bundle = true;
    if (t == types_.point) points_.push_back(static_cast<const NewTrigger*>(c));
    if (t == types_.buyer) place = Place::buyer, buyer = static_cast<const AIBuyItem*>(c);
  }
  if (item) {
    BookItem(world, n, *item, place, buyer);
    return;  // items carry nothing
  }
  const uint32_t serial = Serial(n);
  if (worker) {
    auto [it, fresh] = workers_.try_emplace(serial);
    // Workers met on frame -1 belong to the scene's opening stock and are accepted.
    if (fresh && frame_ >= 0)
      Fail(world, "a worker appeared at " + PathOf(&n) + " with no staff road run");
    // Copied on every frame, because once the worker is gone this last value is all that tells a
    // death from a disappearance.
    it->second.died = worker->die;
    it->second.seen = frame_;
  }
  if (bundle) {
    // `fresh` is true only the first time a serial is met, so a bundle is counted once however
    // long it lies there.
    const auto [it, fresh] = bundleSeen_.try_emplace(serial, frame_);
    it->second = frame_;
    bundlesSeen_ += fresh;
  }
  for (int i = 0; i < n.childCount(); ++i) {
    if (road && i == ItemRunnerRoad::kLayoutParent)
      continue;  // what lies on the road is not ours yet
    Walk(world, *n.GetChild(i), place, buyer);
  }
}

void EconomyLedger::BookItem(sy::World& world, const sy::Node& n, const ItemControl& control,
                             Place place, const AIBuyItem* buyer) {
  auto [it, fresh] = items_.try_emplace(Serial(n));
  Item& item = it->second;
  if (fresh) {
    item.type = control.type;
    item.place = place;
    if (place == Place::foot) {
      ++fromRoad_;
    } else if (frame_ >= 0) {
      Fail(world, "an item appeared at " + PathOf(&n) + " without being picked up on the road");
    }
  }
  if (control.type != item.type) {
    // Going from ori to another type is the one change allowed. The new type is booked even after
    // a fault.
    if (item.type != ItemType::ori || control.type == ItemType::ori)
      Fail(world, "a finished good at " + PathOf(&n) + " changed its kind");
    item.type = control.type;
  }
  // item.place still holds the previous frame's place, so a sale counts once, on the frame the
  // item reaches the buyer. A newly booked item already has its place set and is not counted as
  // sold.
  if (place == Place::buyer && item.place != Place::buyer && buyer) {
    ++sold_;
    soldFor_ += buyer->price();
    if (buyer->wanted() != item.type)
      Fail(world, "a buyer took an item of another kind than it wanted");
  }
  item.place = place;
  item.seen = frame_;
  // The path is rebuilt only when the parent changes, which spares a string per item per frame. It
  // is kept for the message if the item vanishes.
  if (const sy::Node* parent = n.parent(); parent && Serial(*parent) != item.parent) {
    item.parent = Serial(*parent);
    item.where = PathOf(parent);
  }
}

void EconomyLedger::Check(sy::World& world) {
  for (const std::string& line : world.log().LinesSince(logSeen_)) loseLines_ += line == "Lose";
  logSeen_ = world.log().Count();
  const PlayerFoot* foot = PlayerFoot::ins.get();
  // Without a PlayerFoot this is null and no node matches it, so every item counts as being
  // elsewhere.
  foot_ = foot ? &foot->node() : nullptr;
  points_.clear();
  for (const sy::Node* top : world.sceneRoot().children()) Walk(world, *top, Place::other, nullptr);

  for (auto it = items_.begin(); it != items_.end();) {
    const Item& item = it->second;
    if (item.seen == frame_) {
      ++it;
      continue;
    }
    // From the foot stack an item was knocked off, and with a buyer it left as sold goods; from
    // anywhere else it may not disappear.
    if (item.place == Place::foot) {
      ++knockedOff_;
    } else if (item.place != Place::buyer) {
      Fail(world, "an item vanished from " + item.where);
    }
    it = items_.erase(it);
  }
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->second.seen == frame_) {
      ++it;
      continue;
    }
    if (!it->second.died) Fail(world, "a worker vanished without having died");
    died_ += it->second.died;
    it = workers_.erase(it);
  }
  bundlesAlive_ = 0;
  for (auto it = bundleSeen_.begin(); it != bundleSeen_.end();) {
    if (it->second == frame_) {
      ++bundlesAlive_;
      ++it;
    } else {
      it = bundleSeen_.erase(it);  // collected: its 10 coins are in the purse
    }
  }

  const sy::PrefStore& prefs = world.prefs();
  paid_ = 0;
  // The stored number is what is still owed: a point costing 50 with 20 stored has been paid 30. A
  // point without a key has been paid nothing.
  for (const NewTrigger* point : points_)
    if (prefs.HasKey(point->Key())) paid_ += point->needMaxNum - prefs.GetInt(point->Key());
  // The stored starting money is a number of bundles, not coins. Five of them and one bundle from
  // a buyer make 10 * (5 + 1) = 60 coins brought in.
  coinsIn_ = MoneyControl::kValue * (prefs.GetInt(InitialMoney::kKey) + bundlesSeen_);
  coinsHeld_ = MCoin::Coin() + MoneyControl::kValue * bundlesAlive_;
  if (coinsHeld_ + paid_ != coinsIn_) {
    std::ostringstream s;
    s << "coins: purse " << MCoin::Coin() << " + " << bundlesAlive_ << " bundles + " << paid_
      << " paid into unlock points != " << coinsIn_ << " brought in";
    Fail(world, s.str());
  }
  ++frame_;
}

}  // namespace game
