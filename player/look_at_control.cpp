/*
 * Runs the showcases as a pass in every frame: Check skips those whose key exists, tests the
 * arming condition of the others, and for an armed one queues the area, opens the wall and stores
 * the key. The third is spread over two delays, StartThird leading to ShowThird and that to the
 * wall. Targets reach PlayerMove through Queue, or wait in waiting_ until Flush finds the
 * controller again.
 */
#include "player/look_at_control.h"

#include <algorithm>

#include "core/runner_seams.h"
#include "engine/prefs.h"
#include "engine/sinks.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "player/player_move.h"
#include "player/runner_wall_control.h"

namespace game {

SY_COMPONENT(LookAtControl);

namespace {

std::string CheckLookLayout(const sy::Node& n) {
  const auto* c = n.GetComponent<LookAtControl>();
  if (!c) return "";
  if (c->lookTrans.size() < LookAtControl::kShowcases)
    return "lookTrans has " + std::to_string(c->lookTrans.size()) + " entries; needs 3 areas";
  for (size_t i = 0; i < LookAtControl::kShowcases; ++i)
    if (!c->lookTrans[i]) return "lookTrans[" + std::to_string(i) + "] is none";
  if (c->needObj.empty() || !c->needObj[0]) return "needObj[0] (arms showcase 0) is missing";
  return "";
}

}  // namespace

void LookAtControl::Describe(sy::TypeBuilder<LookAtControl>& t) {
  t.Field("lookTrans", &LookAtControl::lookTrans)
      .Field("needObj", &LookAtControl::needObj)
      .Field("sec", &LookAtControl::sec)
      .Field("thi", &LookAtControl::thi)
      .Requires("lookTrans holds the 3 areas, needObj[0] the object that arms showcase 0",
                CheckLookLayout);
}

std::string LookAtControl::KeyFor(int i) {
  return kKeyPrefix + std::to_string(i);
}

bool LookAtControl::CheckUse(int i) const {
  const sy::PrefStore& prefs = world().prefs();
  // An index outside 0..2 has no place in the cache, so the store is asked directly.
  if (i < 0 || i >= kShowcases) return prefs.HasKey(key + std::to_string(i));
  // The cached marks hold for one store at one change count; a different store or a new count
  // forces a fresh read.
  if (usedStore_ != &prefs || usedChanges_ != prefs.changes()) ReadUsed(prefs);
  return used_[static_cast<size_t>(i)];
}

void LookAtControl::ReadUsed(const sy::PrefStore& prefs) const {
  for (int k = 0; k < kShowcases; ++k)
    used_[static_cast<size_t>(k)] = prefs.HasKey(keys_[static_cast<size_t>(k)]);
  usedStore_ = &prefs;
  usedChanges_ = prefs.changes();
}

void LookAtControl::Awake() {
  ins = this;
  // CheckUse and Store use these prepared keys for 0..2, so Awake has to run before either.
  for (int i = 0; i < kShowcases; ++i) keys_[static_cast<size_t>(i)] = key + std::to_string(i);
}

void LookAtControl::Update() {
  Check();
}

sy::Node* LookAtControl::Area(int i) const {
  return i < static_cast<int>(lookTrans.size()) ? lookTrans[static_cast<size_t>(i)].get() : nullptr;
}

void LookAtControl::Store(int i, int value) {
  world().prefs().SetInt(keys_[static_cast<size_t>(i)], value);
}

void LookAtControl::Queue(sy::Node* target) {
  if (!target) return;
  if (PlayerMove* move = node().GetComponent<PlayerMove>()) {
    // Older waiting targets go in first, which keeps the showcases in the order they were queued.
    Flush(*move);
    move->cTarTrans.emplace_back(target);
  } else {
    waiting_.emplace_back(target);
  }
}

void LookAtControl::Flush(PlayerMove& move) {
  if (waiting_.empty()) return;
  // Targets destroyed while waiting are dropped here.
  for (const sy::Ref<sy::Node>& t : waiting_)
    if (t) move.cTarTrans.push_back(t);
  waiting_.clear();
}

void LookAtControl::OpenWall(int i) {
  if (RunnerWallControl* walls = RunnerWallControl::ins.get()) walls->OnWallOpen(i);
}

void LookAtControl::Check() {
  // Runner mode: armed showcases wait for the idle controller.
  PlayerMove* move = node().GetComponent<PlayerMove>();
  // Returning before the loop leaves armed showcases unmarked, so they still run once the
  // controller is back.
  if (!move) return;
  Flush(*move);
  const int count = std::min(static_cast<int>(lookTrans.size()), kShowcases);
  for (int i = 0; i < count; ++i) {
    if (CheckUse(i)) continue;
    switch (i) {
      case 0: {
        const sy::Node* arming = needObj.empty() ? nullptr : needObj[0].get();
        // This leaves the switch, not the loop: showcases 1 and 2 are still looked at.
        if (!arming || !arming->activeSelf()) break;
        Queue(Area(0));
        OpenWall(0);
        // Even the value 0 marks the showcase as used, because CheckUse asks only whether the key
        // exists.
        Store(0, 0);
        break;
      }
      case 1:
        if (!sec) break;
        Queue(Area(1));
        OpenWall(1);
        Store(1, 1);
        break;
      case 2:
        if (thi) StartThird();
        break;
    }
  }
}

void LookAtControl::StartThird() {
  // Flag and key are both settled before the delay; otherwise the next frame's Check would start
  // the third showcase again.
  thi = false;
  Store(2, 2);  // used from now on
  const sy::Ref<LookAtControl> self(this);
  world().tweens().Delay(kThirdKeyDelay).SetTarget(&node()).OnComplete([self] {
    if (LookAtControl* c = self.get()) c->ShowThird();
  });
}

void LookAtControl::ShowThird() {
  Store(2, 1);
  std::vector<sy::Ref<sy::Node>> shown;
  RunnerSeams::Of().specilDie.Raise(shown);
  sy::Node* worker = nullptr;
  for (const sy::Ref<sy::Node>& n : shown) {
    // The first node that still exists is the one shown.
    if ((worker = n.get())) break;
  }
  if (!worker) {
    // No special worker to retire: the area and its wall open all the same,
    // or the shop behind it would stay out of reach.
    Queue(Area(2));
    OpenWall(2);
    return;
  }
  world().log().Log(worker->name());
  Queue(worker);
  Queue(Area(2));
  const sy::Ref<LookAtControl> self(this);
  // Wall 2 opens 4 s after the worker is queued, so 5 s after arming.
  world().tweens().Delay(kThirdWallDelay).SetTarget(&node()).OnComplete([self] {
    if (LookAtControl* c = self.get()) c->OpenWall(2);
  });
}

}  // namespace game
