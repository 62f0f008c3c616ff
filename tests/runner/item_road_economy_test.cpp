// The item road feeds the site: after the shipped item-road runs the player
// pays the starting money into the first seat, carries the haul to the first
// desk, and the desk's worker turns it into finished goods. Every raw item is
// accounted for on the way.
#include <gtest/gtest.h>

#include <string>

#include "engine/sim_runner.h"
#include "engine/world.h"
#include "items/item_control.h"
#include "items/item_get_and_put.h"
#include "sim/walk_pilot.h"
#include "tests/game/core_temp_dir.h"

namespace game {
namespace {

const std::string kAssets = STACKYARD_SOURCE_DIR "/assets";
constexpr double kScriptSeconds = 96;  // assets/input/item-road-run.jsonl
constexpr int kTrips = 3;              // station -> desk, four items a trip

struct Count {
  int raw = 0;
  int finished = 0;
};

// Items below `n`, by kind.
Count ItemsUnder(const sy::Node* n) {
  Count c;
  if (!n) return c;
  for (int i = 0; i < n->childCount(); ++i) {
    const sy::Node* child = n->GetChild(i);
    if (const ItemControl* item = child->GetComponent<ItemControl>()) {
      (item->type == ItemType::ori ? c.raw : c.finished)++;
      continue;
    }
    const Count below = ItemsUnder(child);
    c.raw += below.raw;
    c.finished += below.finished;
  }
  return c;
}

TEST(ItemRoadEconomy, DesksTurnTheItemRoadsHaulIntoFinishedGoods) {
  const testing::TempDir dir;
  sy::SimOptions options;
  options.scene = kAssets + "/scenes/default.json";
  options.inputScript = kAssets + "/input/item-road-run.jsonl";
  options.seconds = kScriptSeconds + 150;
  options.prefsPath = dir.path() / "prefs.json";
  options.dataDir = dir.path() / "data";

  WalkPilot pilot;
  // From the landing spot down the open lane at x 0 to the starting money,
  // into the first seat's unlock point (standing still pays its 50 coins),
  // then the hand's four items and three loads from the item station to the
  // first desk's drop-off.
  const sy::Vec2 desk{6, 27.5f}, station{-33, 31};
  pilot.WalkTo({0, 115});
  pilot.WalkTo({0, 0});
  pilot.WalkTo({3.4f, -2.1f});
  pilot.Wait(2);
  pilot.WalkTo({1.2f, 35.5f});
  pilot.Wait(3);
  pilot.WalkTo(desk);
  pilot.Wait(1.5f);
  for (int i = 0; i < kTrips; ++i) {
    pilot.WalkTo(station);
    pilot.Wait(1);
    pilot.WalkTo(desk);
    pilot.Wait(1.5f);
  }

  int stationBefore = -1;
  Count desk1, player;
  int station1 = 0;
  sy::SimHooks hooks;
  hooks.beforeFrame = [&](sy::World& w, int64_t) {
    if (w.time().time < kScriptSeconds) return true;
    if (stationBefore < 0)
      stationBefore = w.Find("Site/ItemStation")->GetComponent<ItemGetAndPut>()->ItemNum();
    return pilot.BeforeFrame(w) || pilot.done();
  };
  hooks.afterFrame = [&](sy::World& w) {
    desk1 = ItemsUnder(w.Find("Site/Desk1"));
    player = ItemsUnder(w.Find("PlayerRig/PlayerRoot"));
    station1 = w.Find("Site/ItemStation")->GetComponent<ItemGetAndPut>()->ItemNum();
  };
  const sy::SimResult result = sy::RunSim(options, hooks);
  ASSERT_EQ(result.exitCode, sy::kSimOk) << result.error;
  ASSERT_EQ(pilot.error(), "");
  ASSERT_TRUE(pilot.done());

  ASSERT_EQ(stationBefore, 30) << "the shipped run brings 30 items to the item station";
  const int carried = 4 + kTrips * 4;
  EXPECT_EQ(station1, stationBefore - kTrips * 4);
  EXPECT_EQ(player.raw + player.finished, 0);
  // Everything carried is at the desk, raw or turned into a finished good.
  EXPECT_EQ(desk1.raw + desk1.finished, carried);
  EXPECT_GE(desk1.finished, 4) << "the worker has been at it for a while";
}

}  // namespace
}  // namespace game
