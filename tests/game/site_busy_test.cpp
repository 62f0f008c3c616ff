// The whole first site at full tilt for four minutes of game time: every unlock
// point paid, all five carriers bought, the item station kept full and the
// staff station kept stocked the way the runner roads' finish cars will, and
// finished goods taken off the desks' piles the way the player does. Items are
// counted throughout: none appear or vanish except those delivered and taken.
// Workers wear out after five jobs and the desks replace them.
//
// The run goes through the same runner as `stackyard sim`; its speed is printed
// (meaningful in a Release build).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "engine/sim_runner.h"
#include "engine/template_store.h"
#include "engine/world.h"
#include "items/item_control.h"
#include "items/item_get_and_put.h"
#include "items/only_take.h"
#include "staff/ai_carrier.h"
#include "staff/ai_worker.h"
#include "staff/work_desk_control.h"

namespace game {
namespace {

const std::string kScene = STACKYARD_SOURCE_DIR "/assets/scenes/default.json";
constexpr double kGameSeconds = 240;
constexpr int kCheckEvery = 300;  // frames; a lost item stays lost, so every 5 s catches it
constexpr int kKeepOnPile = 2;    // finished goods left on a desk's pile

const char* const kDesks[] = {"Site/Desk1", "Site/Desk2Unlock/Desk2", "Site/Desk3Unlock/Desk3"};

// Every unlock point paid; five carriers with capacity 5 and speed 7.
const char* const kPrefs = R"({"version": 1, "entries": {
  "sit0": {"t": "int", "v": 0}, "sit1": {"t": "int", "v": 0}, "sit2": {"t": "int", "v": 0},
  "sit3": {"t": "int", "v": 0}, "sit4": {"t": "int", "v": 0}, "sit5": {"t": "int", "v": 0},
  "sit6": {"t": "int", "v": 0}, "sit7": {"t": "int", "v": 0}, "build0": {"t": "int", "v": 0},
  "build1": {"t": "int", "v": 0}, "build2": {"t": "int", "v": 0}, "shop0": {"t": "int", "v": 0},
  "LEVELUPLEVEL4": {"t": "int", "v": 4}, "LEVELUPLEVEL5": {"t": "int", "v": 3},
  "LEVELUPLEVEL7": {"t": "int", "v": 5}}})";

int LiveItems(const sy::World& w) {
  int n = 0;
  for (const sy::Node* root : w.roots())
    n += static_cast<int>(root->GetComponentsInChildren<ItemControl>(true).size());
  return n;
}

TEST(SiteBusy, FourMinutesOfEveryDeskWorkingLoseNoItem) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("stackyard-site-busy-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "prefs.json") << kPrefs;

  struct Tally {
    int delivered = 0;
    int hired = 0;  // workers delivered to the staff station
    int taken[3] = {0, 0, 0};
    int takenPending = 0;  // destroyed this frame, gone at its end
    int carriersSeenLoaded = 0;
    size_t carriersActive = 0;  // at the last check
    std::string failure;
  } tally;

  ItemGetAndPut* itemStation = nullptr;
  ItemGetAndPut* staffStation = nullptr;
  std::vector<sy::Node*> outputs;
  std::vector<AICarrier*> carriers;  // valid while the run's world lives
  sy::SimOptions options;
  options.scene = kScene;
  options.prefsPath = dir / "prefs.json";
  options.seconds = kGameSeconds;
  sy::SimHooks hooks;
  hooks.sceneLoaded = [&](sy::World& w) {
    itemStation = w.Find("Site/ItemStation")->GetComponent<ItemGetAndPut>();
    staffStation = w.Find("Site/StaffStation")->GetComponent<ItemGetAndPut>();
    for (const char* d : kDesks) outputs.push_back(w.Find(d)->GetChild(2)->GetChild(0));
    for (const sy::Node* c : w.Find("Site/Carriers")->children())
      carriers.push_back(c->GetComponent<AICarrier>());
  };
  hooks.afterFrame = [&](sy::World& w) {
    tally.takenPending = 0;
    // The item road's car: one raw item a frame while the station has room.
    if (itemStation->ItemNum() < itemStation->capacity()) {
      sy::Node* item = w.templates().Instantiate("Item");
      item->SetPosition({-44, 3, 25});
      itemStation->UnlloadItem(item->GetComponent<ItemControl>());
      ++tally.delivered;
    }
    // The staff road's car: a worker every half second while nobody waits.
    if (w.time().frameCount % 30 == 0 && !staffStation->HaveAIWorker() &&
        staffStation->ItemNum() < staffStation->capacity()) {
      sy::Node* worker = w.templates().Instantiate("SiteWorker");
      worker->SetPosition({0, 3, 63});
      staffStation->UnlloadItem(worker->GetComponent<AIWorker>());
      ++tally.hired;
    }
    // The player: takes the oldest finished goods, leaving a few on each pile.
    for (size_t d = 0; d < outputs.size(); ++d) {
      sy::Node* pile = outputs[d];
      if (pile->childCount() <= kKeepOnPile) continue;
      sy::Node* oldest = pile->GetChild(0);
      oldest->SetParent(nullptr, true);
      w.Destroy(oldest);
      ++tally.taken[d];
      ++tally.takenPending;
    }
    tally.carriersActive = 0;
    for (const AICarrier* c : carriers) {
      if (c->HandItemNum() > 0) ++tally.carriersSeenLoaded;
      if (c->node().activeInHierarchy()) ++tally.carriersActive;
    }
    if (w.time().frameCount % kCheckEvery == 0 && tally.failure.empty()) {
      const int taken = tally.taken[0] + tally.taken[1] + tally.taken[2];
      const int live = LiveItems(w) - tally.takenPending;
      if (live != tally.delivered - taken)
        tally.failure = "at " + std::to_string(w.time().time) + " s: " + std::to_string(live) +
                        " items in the site, expected " + std::to_string(tally.delivered - taken);
    }
  };
  const sy::SimResult run = sy::RunSim(options, hooks);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(run.exitCode, 0) << run.error;
  std::cout << "busy site: " << run.Summary() << "\n"
            << "  goods taken per desk " << tally.taken[0] << ", " << tally.taken[1] << ", "
            << tally.taken[2] << "; raw items delivered " << tally.delivered << "; workers "
            << tally.hired << "\n";
  RecordProperty("speed", std::to_string(run.speed()));
  EXPECT_EQ(tally.failure, "");

  // Every desk made goods, every one of them brought by a carrier.
  for (size_t d = 0; d < 3; ++d) EXPECT_GT(tally.taken[d], 40) << kDesks[d];
  EXPECT_EQ(tally.carriersActive, 5u);
  EXPECT_GT(tally.carriersSeenLoaded, 0);
  // Worn-out workers were replaced: far more workers came than the 14 seats.
  EXPECT_GT(tally.hired, 30);
}

}  // namespace
}  // namespace game
