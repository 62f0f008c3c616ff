// The whole game replays: a run repeated with the same seed, the same stored
// progress and the same input gives the same state stream, record for record.
// Each case is a headless run (the same runner as `stackyard sim`) with an
// optional driver that plays the parts no scene object plays.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/sim_runner.h"
#include "engine/state_dump.h"
#include "engine/world.h"
#include "sim/site_feed.h"
#include "tests/game/core_temp_dir.h"

namespace game {
namespace {

// Plays from outside the scene: attached once the scene is loaded, called after every frame.
class Driver {
 public:
  virtual ~Driver() = default;
  virtual std::string Attach(sy::World& world) = 0;  // "" or what is missing
  virtual void AfterFrame(sy::World& world) = 0;
};

class FeedDriver : public Driver {
 public:
  std::string Attach(sy::World& world) override { return feed_.Attach(world); }
  void AfterFrame(sy::World& world) override { feed_.AfterFrame(world); }

 private:
  SiteFeed feed_;
};

struct Case {
  const char* name = "";
  std::string scene;
  std::string prefs = {};        // copied into each run's fresh store; empty: none
  std::string inputScript = {};  // an input script (engine/input_script.h); empty: no input
  double seconds = 10;
  int recordEvery = 30;                                  // frames between state records
  std::function<std::unique_ptr<Driver>()> driver = {};  // null: the scene alone
  // Another seed changes the stream, so the records do see what chance decides.
  bool seedShows = true;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

const std::string kAssets = STACKYARD_SOURCE_DIR "/assets";

const Case kCases[] = {
    {.name = "BusySite",
     .scene = kAssets + "/scenes/default.json",
     .prefs = kAssets + "/prefs/full-site.json",
     .seconds = 60,
     .recordEvery = 30,
     .driver = [] { return std::make_unique<FeedDriver>(); }},
    {.name = "ItemRoadRuns",
     .scene = kAssets + "/scenes/default.json",
     .inputScript = kAssets + "/input/item-road-run.jsonl",
     .seconds = 96,
     .recordEvery = 60},
};

struct Stream {
  std::vector<std::string> records;
  std::string error;  // run or attach failure
};

Stream RunCase(const Case& c, uint64_t seed) {
  Stream out;
  const testing::TempDir dir;
  sy::SimOptions options;
  options.scene = c.scene;
  options.seconds = c.seconds;
  options.seed = seed;
  options.inputScript = c.inputScript;
  options.prefsPath = dir.path() / "prefs.json";
  options.dataDir = dir.path() / "data";
  if (!c.prefs.empty()) std::filesystem::copy_file(c.prefs, options.prefsPath);

  std::unique_ptr<Driver> driver = c.driver ? c.driver() : nullptr;
  sy::StateRecorder recorder;
  sy::SimHooks hooks;
  hooks.sceneLoaded = [&](sy::World& w) {
    if (driver) out.error = driver->Attach(w);
  };
  hooks.afterFrame = [&](sy::World& w) {
    if (driver) driver->AfterFrame(w);
    if (w.time().frameCount % c.recordEvery == 0) out.records.push_back(recorder.Record(w).dump());
  };
  const sy::SimResult run = sy::RunSim(options, hooks);
  if (run.exitCode != 0) out.error = run.error;
  return out;
}

// Where two records part, with some context: a whole record is far too long to print.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t from = at > 120 ? at - 120 : 0;
  return "at character " + std::to_string(at) + ":\n  " + a.substr(from, 200) + "\n  " +
         b.substr(from, 200);
}

class Determinism : public ::testing::TestWithParam<Case> {};

TEST_P(Determinism, SameSeedAndInputGiveTheSameStateStream) {
  const Case& c = GetParam();
  const Stream first = RunCase(c, 7);
  ASSERT_EQ(first.error, "");
  const Stream second = RunCase(c, 7);
  ASSERT_EQ(second.error, "");
  ASSERT_EQ(first.records.size(), second.records.size());
  ASSERT_GT(first.records.size(), 2u);
  // Something happened: a stream of equal records would prove nothing.
  EXPECT_NE(first.records.front(), first.records.back());
  for (size_t i = 0; i < first.records.size(); ++i)
    ASSERT_TRUE(first.records[i] == second.records[i])
        << "record " << i << " (frame " << (i + 1) * c.recordEvery << ") differs "
        << FirstDifference(first.records[i], second.records[i]);
  if (c.seedShows) {
    const Stream other = RunCase(c, 8);
    ASSERT_EQ(other.error, "");
    EXPECT_NE(other.records, first.records);
  }
}

INSTANTIATE_TEST_SUITE_P(Game, Determinism, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace game
