// The shipped staff-road run (assets/input/staff-road-run.jsonl) played on the
// default scene from a fresh start: the starting money opens the staff road,
// four staff members are recruited, an obstacle fells one, the other three
// land on the staff waiting station, and desks hire two of them (one at once,
// one once the player pays for a seat), at 30, 60 and 144 frames a second.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/m_coin.h"
#include "engine/handle.h"
#include "engine/sim_runner.h"
#include "engine/world.h"
#include "items/item_get_and_put.h"
#include "player/player_move.h"
#include "runner/item_runner_road.h"
#include "runner/mode_change_manager.h"
#include "staff/ai_worker.h"
#include "tests/support/shipped_script_run.h"

namespace game {
namespace {

constexpr double kRunSeconds = 68;

struct Observed {
  int entries = 0;   // entries into the staff road
  int recruits = 0;  // road staff that followed the player
  int fell = 0;      // followers felled by an obstacle
  int landed = 0;    // followers that reached the staff station's pile
  int hired = 0;     // of those, taken on by a desk
  int coinAtEntry = -1;
  int coin = -1;
  bool idle = false;
  bool hasPlayerMove = false;
  std::string error;
};

Observed Play(double dt) {
  Observed out;
  struct Tracked {
    sy::Ref<AIWorker> worker;
    bool followed = false, fell = false, landed = false, hired = false;
  };
  std::vector<Tracked> staff;
  bool first = true;
  sy::HandleId layoutSeen{};  // each entry makes a fresh layout
  sy::SimHooks hooks;
  hooks.afterFrame = [&](sy::World& w) {
    const ModeChangeManager* manager = ModeChangeManager::ins.get();
    sy::Node* road = w.Find("Roads/Staff");
    sy::Node* station = w.Find("Site/StaffStation");
    if (!manager || !road || !station) return;
    const GameMode mode = manager->modeNow();
    sy::Node* layout = road->GetComponent<ItemRunnerRoad>()->oldRoad.get();
    if (first) layoutSeen = sy::HandleOf(layout);
    first = false;
    if (layout && sy::HandleOf(layout) != layoutSeen) {
      layoutSeen = sy::HandleOf(layout);
      ++out.entries;
      out.coinAtEntry = MCoin::Coin();
      for (AIWorker* a : layout->GetComponentsInChildren<AIWorker>(true)) staff.push_back({a});
    }
    const sy::Node* pile = station->GetChild(0);
    for (Tracked& t : staff)
      if (const AIWorker* a = t.worker.get()) {
        t.followed = t.followed || a->isFollowing();
        t.fell = t.fell || a->die;
        t.landed = t.landed || a->node().parent() == pile;
        t.hired = t.landed && a->workDesk() != nullptr;
      }
    out.idle = mode == GameMode::idrk;
    out.coin = MCoin::Coin();
    out.hasPlayerMove = w.Find("PlayerRig/PlayerRoot")->GetComponent<PlayerMove>() != nullptr;
  };
  out.error = stackyard_test::PlayShippedScript("staff-road-run.jsonl", kRunSeconds, dt, hooks);
  for (const Tracked& t : staff) {
    out.recruits += t.followed;
    out.fell += t.fell;
    out.landed += t.landed;
    out.hired += t.hired;
  }
  return out;
}

TEST(StaffRoadRun, RecruitsReachTheStationExceptTheOneFelledAndDesksHireThem) {
  for (const double dt : {1.0 / 60, 1.0 / 30, 1.0 / 144}) {
    SCOPED_TRACE(1 / dt);
    const Observed o = Play(dt);
    ASSERT_EQ(o.error, "");
    EXPECT_EQ(o.entries, 1);
    EXPECT_EQ(o.coinAtEntry, 50) << "the starting money opened the road";
    EXPECT_EQ(o.recruits, 4);
    EXPECT_EQ(o.fell, 1);
    EXPECT_EQ(o.landed, o.recruits - o.fell) << "every follower not felled reached the station";
    EXPECT_EQ(o.hired, 2) << "one at once, one for the seat the coins paid";
    EXPECT_EQ(o.coin, 0);
    EXPECT_TRUE(o.idle);
    EXPECT_TRUE(o.hasPlayerMove);
  }
}

}  // namespace
}  // namespace game
