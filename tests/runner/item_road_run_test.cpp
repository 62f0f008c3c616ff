// The shipped item-road run (assets/input/item-road-run.jsonl) played on the
// default scene from a fresh start: every item that reaches the item station
// was collected on the road and not knocked off, the parked hand comes back,
// each entry brings a fresh layout, and the run plays the same at 30, 60 and
// 144 frames a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/handle.h"
#include "engine/sim_runner.h"
#include "engine/sinks.h"
#include "engine/world.h"
#include "items/item_get_and_put.h"
#include "player/player_move.h"
#include "runner/item_runner_road.h"
#include "runner/mode_change_manager.h"
#include "runner/player_foot.h"
#include "tests/support/shipped_script_run.h"

namespace game {
namespace {

constexpr double kRunSeconds = 96;
constexpr int kItemsTakenBetweenRuns = 4;

struct RoadRun {
  sy::HandleId layout;                        // the layout the entry made
  int handAtEntry = 0;                        // items in the hands when entered
  std::multiset<std::pair<int, int>> picked;  // (row, lane) of each item picked up
  double zAt2 = 0, zAt12 = 0;                 // runner z 2 s and 12 s after the entry
};

struct Observed {
  std::vector<RoadRun> runs;
  int lost = 0;  // "Lose" lines
  int stationItems = 0;
  int handItems = 0;
  bool idle = false;
  bool hasPlayerMove = false;
  std::string error;
};

Observed Play(double dt) {
  Observed out;
  GameMode last = GameMode::idrk;
  double enteredAt = 0;
  std::set<uint32_t> seenOnFoot;  // serials are unique in the process
  size_t logSeen = 0;
  sy::SimHooks hooks;
  hooks.afterFrame = [&](sy::World& w) {
    const ModeChangeManager* manager = ModeChangeManager::ins.get();
    const PlayerFoot* foot = PlayerFoot::ins.get();
    sy::Node* road = w.Find("Roads/Items");
    if (!manager || !foot || !road) return;
    const GameMode mode = manager->modeNow();
    const double now = w.time().time;
    const sy::Node& player = *foot->node().parent()->parent();
    if (mode == GameMode::runner && last == GameMode::idrk) {
      RoadRun run;
      run.layout = sy::HandleOf(road->GetComponent<ItemRunnerRoad>()->oldRoad.get());
      run.handAtEntry = out.handItems;  // the frame before: the entry parks the stack
      out.runs.push_back(run);
      enteredAt = now;
    }
    last = mode;
    if (!out.runs.empty() && mode == GameMode::runner) {
      RoadRun& run = out.runs.back();
      if (run.zAt2 == 0 && now >= enteredAt + 2) run.zAt2 = player.position().z;
      if (run.zAt12 == 0 && now >= enteredAt + 12) run.zAt12 = player.position().z;
      // A fresh pick-up has not moved yet: its place is where it lay on the road.
      for (int i = 0; i < foot->node().childCount(); ++i) {
        const sy::Node* item = foot->node().GetChild(i);
        if (!seenOnFoot.insert(sy::HandleOf(item).serial).second) continue;
        const sy::Vec3 p = item->position();
        run.picked.insert(
            {static_cast<int>(std::lround(p.z / 25)), static_cast<int>(std::lround(p.x))});
      }
    }
    for (const std::string& line : w.log().LinesSince(logSeen)) out.lost += line == "Lose";
    logSeen = w.log().Count();
    out.stationItems = w.Find("Site/ItemStation")->GetComponent<ItemGetAndPut>()->ItemNum();
    out.handItems = w.Find("PlayerRig/PlayerRoot/render/Hand")->childCount();
    out.idle = mode == GameMode::idrk;
    out.hasPlayerMove = player.GetComponent<PlayerMove>() != nullptr;
  };
  out.error = stackyard_test::PlayShippedScript("item-road-run.jsonl", kRunSeconds, dt, hooks);
  return out;
}

size_t PickedCount(const Observed& o) {
  size_t n = 0;
  for (const RoadRun& r : o.runs) n += r.picked.size();
  return n;
}

TEST(ItemRoadRun, WhatArrivesIsWhatWasCollectedAndNotKnockedOff) {
  const Observed o = Play(1.0 / 60);
  ASSERT_EQ(o.error, "");
  ASSERT_EQ(o.runs.size(), 2u);
  EXPECT_GT(o.runs[0].picked.size(), 0u);
  EXPECT_GT(o.runs[1].picked.size(), o.runs[0].picked.size());  // the second run steers onto a row
  EXPECT_GT(o.lost, 0);
  // Four items went from the station back into the hands between the runs.
  EXPECT_EQ(o.stationItems + kItemsTakenBetweenRuns, static_cast<int>(PickedCount(o)) - o.lost);
  EXPECT_EQ(o.runs[0].handAtEntry, 0);
  EXPECT_EQ(o.runs[1].handAtEntry, kItemsTakenBetweenRuns);
  EXPECT_EQ(o.handItems, kItemsTakenBetweenRuns);  // parked at the entry, back after the ride
  EXPECT_NE(o.runs[0].layout, o.runs[1].layout);
  EXPECT_TRUE(o.idle);
  EXPECT_TRUE(o.hasPlayerMove);
}

TEST(ItemRoadRun, PlaysTheSameAtAnyFrameRate) {
  const Observed at60 = Play(1.0 / 60);
  ASSERT_EQ(at60.error, "");
  ASSERT_EQ(at60.runs.size(), 2u);
  const double speed60 = (at60.runs[0].zAt12 - at60.runs[0].zAt2) / 10;
  EXPECT_NEAR(speed60, 72, 72 * 0.01);
  for (const double dt : {1.0 / 30, 1.0 / 144}) {
    SCOPED_TRACE(1 / dt);
    const Observed o = Play(dt);
    ASSERT_EQ(o.error, "");
    ASSERT_EQ(o.runs.size(), 2u);
    for (size_t r = 0; r < 2; ++r) {
      EXPECT_EQ(o.runs[r].picked, at60.runs[r].picked) << "run " << r;
      EXPECT_NEAR((o.runs[r].zAt12 - o.runs[r].zAt2) / 10,
                  (at60.runs[r].zAt12 - at60.runs[r].zAt2) / 10, speed60 * 0.01);
    }
    // Moving hazards meet the runner at another phase at another frame rate, so
    // the losses may differ; the bookkeeping may not.
    EXPECT_EQ(o.stationItems + kItemsTakenBetweenRuns, static_cast<int>(PickedCount(o)) - o.lost);
    EXPECT_EQ(o.handItems, kItemsTakenBetweenRuns);
    EXPECT_TRUE(o.idle);
  }
}

}  // namespace
}  // namespace game
