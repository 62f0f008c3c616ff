// The whole economy from a fresh start of the default scene, by input only:
// the pilot collects the starting money, runs the item road along its richest
// lane, pays the first seat by standing on it, carries the haul to the first
// desk in trips, takes the finished goods from the desk's pick-up point,
// serves buyers on the selling road and, after the sell-out, walks over the
// money on the money station. The ledger books every item, worker and coin
// after every frame; the counts are checked at each stage.
//
// The pilot's events are shipped as assets/input/economy-run.jsonl. Anything
// that changes what draws random numbers at start-up (new scene objects)
// changes the layouts and buyers; then regenerate the script with
//   STACKYARD_WRITE_SCRIPTS=1 build/tests/stackyard_tests --gtest_filter=EconomyRun.*
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/m_coin.h"
#include "engine/input_script.h"
#include "engine/sim_runner.h"
#include "engine/world.h"
#include "items/item_control.h"
#include "items/item_get_and_put.h"
#include "items/money_control.h"
#include "items/player_hand.h"
#include "player/player_move.h"
#include "runner/item_runner_road.h"
#include "runner/mode_change_manager.h"
#include "sim/walk_pilot.h"
#include "staff/work_desk_control.h"
#include "tests/game/core_temp_dir.h"
#include "tests/runner/economy_ledger.h"

namespace game {
namespace {

const std::string kAssets = STACKYARD_SOURCE_DIR "/assets";
const std::string kScript = kAssets + "/input/economy-run.jsonl";
const std::string kRegenerate =
    "STACKYARD_WRITE_SCRIPTS=1 build/tests/stackyard_tests --gtest_filter=EconomyRun.*";
constexpr double kGameLimit = 15 * 60;
constexpr int kStartingMoney = 50;  // five bundles
constexpr int kSeatPrice = 50;      // the first desk's first locked seat
constexpr int kTrips = 3;           // item station -> desk, a full hand each
constexpr int kHand = PlayerHand::kBaseCapacity;

// The world x of the lane with the most items on the item road's current layout.
float RichestLane(sy::World& w) {
  const sy::Node* layout = w.Find("Roads/Items")->GetComponent<ItemRunnerRoad>()->oldRoad.get();
  std::map<long, int> lanes;  // x in tenths -> items
  if (layout)
    for (const ItemControl* item : layout->GetComponentsInChildren<ItemControl>())
      ++lanes[std::lround(item->node().position().x * 10)];
  long best = 0;
  int most = 0;
  for (const auto& [x, n] : lanes)
    if (n > most) most = n, best = x;
  return static_cast<float>(best) / 10;
}

bool OnSite(sy::World&) {
  return PlayerMove::playerMove.get() != nullptr;
}

WorkDeskControl& Desk1(sy::World& w) {
  return *w.Find("Site/Desk1")->GetComponent<WorkDeskControl>();
}

// Every money bundle of the scene lies landed on the money station's pile.
bool MoneyLanded(sy::World& w) {
  const sy::Node* pile = w.Find("Site/MoneyStation/Pile");
  int landed = 0;
  for (const MoneyControl* m : w.sceneRoot().GetComponentsInChildren<MoneyControl>()) {
    if (m->node().parent() != pile || !m->collectable()) return false;
    ++landed;
  }
  return landed > 0;
}

// What a stage of the run leaves behind.
struct Tally {
  bool reached = false;
  int purse = 0, paid = 0;
  int station = 0;  // items on the item station
  int hand = 0, handFinished = 0;
  int deskRaw = 0, deskFinished = 0, seated = 0;
  int items = 0, fromRoad = 0, knockedOff = 0, sold = 0, soldFor = 0;
  int bundles = 0, bundlesLeft = 0, workers = 0;
};

Tally Take(sy::World& w, const EconomyLedger& ledger) {
  Tally t;
  t.reached = true;
  t.purse = MCoin::Coin();
  t.paid = ledger.paidIntoUnlocks();
  t.station = w.Find("Site/ItemStation")->GetComponent<ItemGetAndPut>()->ItemNum();
  const sy::Node* hand = &PlayerHand::ins->node();
  t.hand = hand->childCount();
  for (const ItemControl* item : hand->GetComponentsInChildren<ItemControl>())
    t.handFinished += item->type != ItemType::ori;
  t.deskRaw = Desk1(w).ItemNum();
  t.deskFinished = Desk1(w).FinishNum();
  t.seated = static_cast<int>(Desk1(w).workersList.size());
  t.items = ledger.items();
  t.fromRoad = ledger.fromRoad();
  t.knockedOff = ledger.knockedOff();
  t.sold = ledger.sold();
  t.soldFor = ledger.soldFor();
  t.bundles = ledger.bundles();
  t.bundlesLeft = ledger.bundlesLeft();
  t.workers = ledger.workers();
  return t;
}

enum Stage { kMoney, kRoad, kSeat, kDesk, kGoods, kSold, kSwept, kStages };

// The route, stage by stage; each stage ends in a note that takes a tally.
void Plan(WalkPilot& pilot, std::vector<Tally>& at, const EconomyLedger& ledger) {
  const auto mark = [&](Stage s) { return [&, s](sy::World& w) { at[s] = Take(w, ledger); }; };
  const sy::Vec2 station{-33, 31}, deskInput{6, 27.5f}, deskOutput{6, 48}, seat{1.2f, 35.5f};

  pilot.Note("joystick: over the starting money (50 coins) just north-east of the start");
  pilot.WalkTo({3.4f, -2.1f});
  pilot.Wait(0.5f);  // the last bundle pays when it has shrunk
  pilot.Note("up the lane at x 0, west along z 110 and north into the item road's entrance",
             mark(kMoney));
  pilot.WalkTo({0, 20});
  pilot.WalkTo({0, 110});
  pilot.WalkTo({-45, 115});
  pilot.Enter({-45, 150});
  pilot.Note("running: a drag sideways onto the lane with the most items; then hands off");
  pilot.SteerTo(RichestLane);
  pilot.WaitUntil(OnSite, "the ride back from the item road", 60);
  pilot.Note("ridden back: walk to the first desk's first seat point and stand still on it",
             mark(kRoad));
  pilot.WalkTo({-20, 105});
  pilot.WalkTo({0, 60});
  pilot.WalkTo(seat);
  pilot.Wait(2);
  pilot.Note("three trips from the item station to the first desk's drop-off, four items each",
             mark(kSeat));
  for (int i = 0; i < kTrips; ++i) {
    pilot.WalkTo(station);
    pilot.Wait(1);
    pilot.WalkTo(deskInput);
    pilot.Wait(1.5f);
  }
  pilot.Note("wait for four finished goods on the desk's pick-up point", mark(kDesk));
  pilot.WaitUntil([](sy::World& w) { return Desk1(w).FinishNum() >= kHand; }, "four finished goods",
                  120);
  pilot.WalkTo({3, 44});
  pilot.WalkTo(deskOutput);
  pilot.Wait(2.5f);
  pilot.Note("with the goods north along x 0 into the selling road's entrance", mark(kGoods));
  pilot.WalkTo({0, 60});
  pilot.WalkTo({-2.25f, 120});
  pilot.Enter({-2.25f, 150});
  pilot.Note("selling: drags toward the buyers whose signs are green, round the red ones");
  pilot.Sell();
  pilot.Note("after the sell-out: walk to the money station and wait for the money to land",
             mark(kSold));
  pilot.WalkTo({20, 100});
  pilot.WalkTo({35, 60});
  // Clear of where the bundles land: one landing on the player could not be
  // collected before the player stepped off it.
  pilot.WalkTo({35, 32});
  pilot.WaitUntil(MoneyLanded, "the money landing on the money station", 30);
  pilot.Note(
      "walk over the station's nine spots, row by row, twice, then to and fro over the\n"
      "ground around it for any bundle that a landing knocked off");
  for (int pass = 0; pass < 2; ++pass)
    for (const float z : {40.6f, 42.f, 43.4f}) {
      pilot.WalkTo({31, z});
      pilot.WalkTo({39, z});
    }
  for (int row = 0; row < 9; ++row) {
    const float z = 30 + 2.5f * static_cast<float>(row);
    pilot.WalkTo({row % 2 ? 41.f : 29.f, z});
    pilot.WalkTo({row % 2 ? 29.f : 41.f, z});
  }
  pilot.Note("every bundle collected", mark(kSwept));
}

struct Played {
  std::vector<Tally> at = std::vector<Tally>(kStages);
  Tally end;
  EconomyLedger ledger;
  int loseLines = 0;
  bool idle = false;
  double seconds = 0;
  std::string error;
  std::vector<std::string> recorded;
  std::string bundlesLeft;  // where the uncollected bundles lie at the end
};

std::string WhereBundlesAre(sy::World& w) {
  std::ostringstream s;
  for (const MoneyControl* m : w.sceneRoot().GetComponentsInChildren<MoneyControl>()) {
    const sy::Vec3 p = m->node().position();
    s << " (" << p.x << ", " << p.y << ", " << p.z << ")";
  }
  return s.str();
}

// Plays the default scene from a fresh start, driven by the pilot (empty
// `script`) or by an input script.
Played Play(const std::string& script, double dt) {
  Played run;
  const testing::TempDir dir;
  sy::SimOptions options;
  options.scene = kAssets + "/scenes/default.json";
  options.frameDelta = dt;
  options.prefsPath = dir.path() / "prefs.json";
  options.dataDir = dir.path() / "data";
  options.inputScript = script;
  options.seconds = kGameLimit;
  if (!script.empty()) {
    const sy::InputScript::Result events = sy::InputScript::LoadFile(script);
    if (!events) {
      run.error = events.error;
      return run;
    }
    options.seconds = events.script->Events().back().time + 1;  // the last bundle pays
  }

  WalkPilot pilot;
  pilot.Record(true);
  if (script.empty()) Plan(pilot, run.at, run.ledger);
  sy::SimHooks hooks;
  hooks.sceneLoaded = [&](sy::World& w) { run.ledger.Start(w); };
  hooks.beforeFrame = [&](sy::World& w, int64_t) {
    return !script.empty() || pilot.BeforeFrame(w);
  };
  hooks.afterFrame = [&](sy::World& w) {
    run.ledger.Check(w);
    run.end = Take(w, run.ledger);
    run.loseLines = run.ledger.loseLines();
    run.idle = ModeChangeManager::ins->modeNow() == GameMode::idrk;
    if (run.end.bundlesLeft > 0 && w.time().unscaledTime + dt >= options.seconds.value())
      run.bundlesLeft = WhereBundlesAre(w);
  };
  const sy::SimResult result = sy::RunSim(options, hooks);
  run.seconds = result.gameSeconds;
  run.error = result.exitCode != sy::kSimOk ? result.error : pilot.error();
  if (script.empty() && run.error.empty() && !pilot.done()) run.error = "the pilot ran out of time";
  run.recorded = pilot.recorded();
  return run;
}

// What holds at the end of a whole run, whatever the frame rate.
void ExpectBooksBalance(const Played& r) {
  EXPECT_EQ(r.ledger.fault(), "");
  EXPECT_TRUE(r.idle);
  const Tally& e = r.end;
  EXPECT_GT(e.fromRoad, 0);
  EXPECT_EQ(e.knockedOff, r.loseLines) << "every item lost on the road was knocked off";
  EXPECT_EQ(e.sold, kHand) << "every carried good sold: the sell-out ran";
  EXPECT_EQ(e.items, e.fromRoad - e.knockedOff - e.sold);
  EXPECT_EQ(e.bundles * MoneyControl::kValue, e.soldFor) << "the buyers paid their prices";
  EXPECT_EQ(e.bundlesLeft, 0) << "left at" << r.bundlesLeft;
  // The starting money went into the seat, so the purse is what the station gave.
  EXPECT_EQ(e.paid, kSeatPrice);
  EXPECT_EQ(e.purse, e.soldFor) << "coins collected from the money station == prices sold";
  EXPECT_EQ(e.workers, 1);
  EXPECT_EQ(e.seated, 1);
}

std::string Text(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

std::string ScriptFile(const Played& r) {
  std::ostringstream s;
  s << "# The whole economy from a fresh start (default scene, seed 1, 1080x1920 screen), by "
       "input\n"
       "# only: item road -> desk -> finished goods -> selling road -> money station. Recorded "
       "from\n"
       "# the pilot of tests/runner/economy_run_test.cpp; every event is due at a time, so it "
       "plays\n"
       "# at any --dt:\n"
    << "#   stackyard sim --seconds " << std::ceil(r.seconds + 1)
    << " --input assets/input/economy-run.jsonl\n"
       "# A change to what draws random numbers at start-up changes the layouts and the buyers;\n"
       "# then regenerate it:\n"
    << "#   " << kRegenerate << "\n"
    << Text(r.recorded);
  return s.str();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// "line N: <shipped line> / <recorded line>"
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream x(a), y(b);
  std::string l, m;
  for (int n = 1;; ++n) {
    const bool more = static_cast<bool>(std::getline(x, l)),
               more2 = static_cast<bool>(std::getline(y, m));
    if (!more && !more2) return "none";
    if (l != m || more != more2) return "line " + std::to_string(n) + ": " + l + " / " + m;
  }
}

TEST(EconomyRun, ThePilotPlaysTheWholeEconomyAndEveryCoinIsBooked) {
  const Played r = Play("", 1.0 / 60);
  ASSERT_EQ(r.error, "");
  EXPECT_LT(r.seconds, kGameLimit);
  ExpectBooksBalance(r);
  const std::vector<Tally>& at = r.at;
  for (int s = 0; s < kStages; ++s) ASSERT_TRUE(at[s].reached) << "stage " << s;

  EXPECT_EQ(at[kMoney].purse, kStartingMoney);
  EXPECT_EQ(at[kMoney].items, 0);

  const int haul = at[kRoad].fromRoad - at[kRoad].knockedOff;
  EXPECT_GE(haul, kTrips * kHand + kHand) << "enough for the trips";
  EXPECT_EQ(at[kRoad].station, haul) << "the whole haul reached the item station";
  EXPECT_EQ(at[kRoad].items, haul);

  EXPECT_EQ(at[kSeat].paid, kSeatPrice);
  EXPECT_EQ(at[kSeat].purse, kStartingMoney - kSeatPrice);
  EXPECT_EQ(at[kSeat].seated, 1);

  EXPECT_EQ(at[kDesk].station, haul - kTrips * kHand);
  EXPECT_EQ(at[kDesk].hand, 0);
  EXPECT_EQ(at[kDesk].items, haul);

  EXPECT_EQ(at[kGoods].hand, kHand);
  EXPECT_EQ(at[kGoods].handFinished, kHand);
  EXPECT_EQ(at[kGoods].items, haul);

  EXPECT_EQ(at[kSold].sold, kHand);
  EXPECT_EQ(at[kSold].hand, 0);
  EXPECT_EQ(at[kSold].items, haul - kHand);
  EXPECT_EQ(at[kSold].purse, 0) << "nothing collected before the station";
  EXPECT_EQ(at[kSold].bundles * MoneyControl::kValue, at[kSold].soldFor);

  EXPECT_EQ(at[kSwept].purse, at[kSold].soldFor);

  // The recording replays as the very same run.
  const testing::TempDir dir;
  const std::string recorded = (dir.path() / "economy-run.jsonl").string();
  std::ofstream(recorded) << ScriptFile(r);
  const Played replay = Play(recorded, 1.0 / 60);
  ASSERT_EQ(replay.error, "");
  EXPECT_EQ(replay.end.fromRoad, r.end.fromRoad);
  EXPECT_EQ(replay.end.knockedOff, r.end.knockedOff);
  EXPECT_EQ(replay.end.soldFor, r.end.soldFor);
  EXPECT_EQ(replay.end.purse, r.end.purse);

  if (std::getenv("STACKYARD_WRITE_SCRIPTS")) {
    std::ofstream(kScript) << ScriptFile(r);
  } else {
    const std::string shipped = ReadFile(kScript), now = ScriptFile(r);
    EXPECT_TRUE(shipped == now) << kScript << " is not this pilot's run (first difference: "
                                << FirstDifference(shipped, now)
                                << "); record it again: " << kRegenerate;
  }
}

// Moving hazards meet the runner at another phase at another frame rate, so
// the items picked up and lost (and with them the station's pile) may differ;
// the books may not.
TEST(EconomyRun, TheShippedScriptBalancesTheBooksAtAnyFrameRate) {
  for (const double dt : {1.0 / 30, 1.0 / 60, 1.0 / 144}) {
    SCOPED_TRACE(1 / dt);
    const Played r = Play(kScript, dt);
    ASSERT_EQ(r.error, "");
    ExpectBooksBalance(r);
  }
}

}  // namespace
}  // namespace game
