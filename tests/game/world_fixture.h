#pragma once
// Helpers shared by the game tests' small worlds: stepping time, items with their four kind
// looks, upgrade levels and vector comparisons.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/upgrade_levels.h"
#include "engine/colliders.h"
#include "engine/physics_body.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "items/item_control.h"
#include "tests/game/seam_guard.h"

namespace game::world_testing {

inline constexpr float kStep = sy::Time::kFixedDeltaTime;

// Whole fixed steps (one per tick) until `seconds` of game time have passed.
inline void RunSeconds(sy::World& w, float seconds) {
  const double end = w.time().time + seconds - 1e-6;
  while (w.time().time < end) w.Tick(kStep);
}

// Ticks until `done` holds; false when `maxSeconds` ran out first.
inline bool RunUntil(sy::World& w, const std::function<bool()>& done, float maxSeconds) {
  const double end = w.time().time + maxSeconds;
  while (!done()) {
    if (w.time().time >= end) return false;
    w.Tick(kStep);
  }
  return true;
}

// Ticks (one physics step each) until `done`, at most `limit`; the number of ticks, or -1.
inline int TicksUntil(sy::World& w, const std::function<bool()>& done, int limit = 500) {
  for (int i = 1; i <= limit; ++i) {
    w.Tick(kStep);
    if (done()) return i;
  }
  return -1;
}

// Physics steps until a sum of fixed deltas, started at `start`, exceeds `limit` strictly,
// summed in float the way the stay handlers sum.
inline int StepsToExceed(float start, float limit) {
  float sum = start;
  int steps = 0;
  do {
    sum += kStep;
    ++steps;
  } while (!(sum > limit));
  return steps;
}

inline void ExpectNear(sy::Vec3 actual, sy::Vec3 expected, float tol = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

// Bought level of upgrade button `button`. No panel: readers must not need one.
inline void SetLevel(sy::World& w, int button, int level) {
  w.prefs().SetInt(UpgradeLevels::KeyFor(button), level);
}

// Marks `root` as carrying the runner controller, as the default scene's player
// root does in both modes. Stand-in until the controller component itself can
// be added here: the `hasRunnerController` seam answers yes for this root and
// for every root it accepted before.
inline void GiveRunnerController(sy::Node& root) {
  auto& seam = RunnerSeams::Of().hasRunnerController;
  const sy::Ref<sy::Node> mine(&root);
  seam = [before = seam, mine](const sy::Node& n) {
    return mine.get() == &n || (before && before(n));
  };
}

// The player root as the default scene has it: tag "Player", a kinematic body,
// a collider of its own and the runner controller. Every fixture player is
// built here, so what the scene's player gains is added in one place.
inline sy::Node* MakePlayerRoot(sy::World& w, sy::Vec3 at, sy::BoxCollider** collider = nullptr) {
  sy::Node* root = w.CreateNode("PlayerRoot");
  root->SetTag("Player");
  root->SetPosition(at);
  root->AddComponent<sy::Rigidbody>()->isKinematic = true;
  auto* box = root->AddComponent<sy::BoxCollider>();
  box->size = {1, 2, 1};
  box->center = {0, 1, 0};
  if (collider) *collider = box;
  GiveRunnerController(*root);
  return root;
}

// An item with its four kind looks (stage 0 of each shown) and a solid collider.
inline ItemControl* MakeItem(sy::World& w, ItemType type, sy::Node* parent = nullptr,
                             sy::Vec3 at = {0, 0, 0}) {
  sy::Node* n = w.CreateNode("Item", parent);
  n->SetTag("Item");
  n->SetPosition(at);
  for (int k = 0; k < kItemTypeCount; ++k) {
    sy::Node* look = w.CreateNode("Kind" + std::to_string(k), n);
    look->SetActive(k == static_cast<int>(type));
    for (int s = 0; s < ItemControl::kStageCount; ++s)
      w.CreateNode("Stage" + std::to_string(s), look)->SetActive(s == 0);
  }
  n->AddComponent<sy::BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
  auto* item = n->AddComponent<ItemControl>();
  item->type = type;
  return item;
}

}  // namespace game::world_testing
