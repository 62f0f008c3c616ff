// The whole first site at full tilt for four minutes of game time: every unlock
// point paid, all five carriers bought, and the site fed (SiteFeed) the way the
// runner roads' finish cars and the player will: the item station kept full, the
// staff station kept stocked, finished goods taken off the desks' piles. Items are
// counted throughout: none appear or vanish except those delivered and taken.
// Workers wear out after five jobs and the desks replace them.
//
// The run goes through the same runner as `stackyard sim`; its speed is printed
// (meaningful in a Release build).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "engine/fields.h"
#include "engine/sim_runner.h"
#include "engine/world.h"
#include "items/item_control.h"
#include "sim/site_feed.h"
#include "staff/ai_carrier.h"
#include "staff/work_desk_control.h"

namespace game {
namespace {

const std::string kScene = STACKYARD_SOURCE_DIR "/assets/scenes/default.json";
constexpr double kGameSeconds = 240;
constexpr int kCheckEvery = 300;  // frames; a lost item stays lost, so every 5 s catches it

constexpr int kMaxWaiting = SiteFeed::kDeskFull + 25;  // the station's stock and full hands

const char* const kDesks[] = {"Site/Desk1", "Site/Desk2Unlock/Desk2", "Site/Desk3Unlock/Desk3"};

// Every unlock point paid; five carriers with capacity 5 and speed 7.
const std::string kFullSitePrefs = STACKYARD_SOURCE_DIR "/assets/prefs/full-site.json";

int LiveItems(const sy::World& w) {
  int n = 0;
  for (const sy::Node* root : w.roots())
    if (root->name() != "Roads")  // the runner roads' own items are not the site's
      n += static_cast<int>(root->GetComponentsInChildren<ItemControl>(true).size());
  return n;
}

TEST(SiteBusy, FourMinutesOfEveryDeskWorkingLoseNoItem) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("stackyard-site-busy-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(kFullSitePrefs, dir / "prefs.json");

  SiteFeed feed;
  std::string attachError = "not attached";
  int carriersSeenLoaded = 0;
  size_t carriersActive = 0;  // at the last frame
  std::string failure;
  std::vector<AICarrier*> carriers;  // valid while the run's world lives
  std::vector<std::string> deskPaths;
  std::vector<WorkDeskControl*> deskControls;
  int maxWaiting = 0;  // raw items waiting at any one desk
  sy::SimOptions options;
  options.scene = kScene;
  options.prefsPath = dir / "prefs.json";
  options.seconds = kGameSeconds;
  sy::SimHooks hooks;
  hooks.sceneLoaded = [&](sy::World& w) {
    attachError = feed.Attach(w);
    for (const auto& desk : feed.desks()) {
      deskPaths.push_back(sy::NodePath(desk.get()));
      deskControls.push_back(desk->GetComponent<WorkDeskControl>());
    }
    for (const sy::Node* c : w.Find("Site/Carriers")->children())
      carriers.push_back(c->GetComponent<AICarrier>());
  };
  hooks.afterFrame = [&](sy::World& w) {
    feed.AfterFrame(w);
    carriersActive = 0;
    for (const WorkDeskControl* d : deskControls)
      if (d->node().activeInHierarchy()) maxWaiting = std::max(maxWaiting, d->ItemNum());
    for (const AICarrier* c : carriers) {
      if (c->HandItemNum() > 0) ++carriersSeenLoaded;
      if (c->node().activeInHierarchy()) ++carriersActive;
    }
    if (w.time().frameCount % kCheckEvery == 0 && failure.empty()) {
      const int expected = feed.delivered() - feed.takenTotal();
      const int live = LiveItems(w) - feed.takenThisFrame();
      if (live != expected)
        failure = "at " + std::to_string(w.time().time) + " s: " + std::to_string(live) +
                  " items in the site, expected " + std::to_string(expected);
    }
  };
  const sy::SimResult run = sy::RunSim(options, hooks);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(run.exitCode, 0) << run.error;
  ASSERT_EQ(attachError, "");
  std::cout << "busy site: " << run.Summary() << "\n  " << feed.Summary() << "\n";
  RecordProperty("speed", std::to_string(run.speed()));
  EXPECT_EQ(failure, "");

  // Every desk made goods, every one of them brought by a carrier.
  ASSERT_EQ(deskPaths, std::vector<std::string>(std::begin(kDesks), std::end(kDesks)));
  for (size_t d = 0; d < std::size(kDesks); ++d) {
    EXPECT_GT(feed.taken()[d], 40) << kDesks[d];
  }
  EXPECT_EQ(carriersActive, 5u);
  // The feed held back once the desks had enough: what was already on its way (the item
  // station's stock and five carriers' hands, shared out to the smallest pile) is all that
  // lands on top of a full desk.
  std::cout << "  most raw items waiting at a desk: " << maxWaiting << "\n";
  EXPECT_LE(maxWaiting, kMaxWaiting);
  EXPECT_GT(carriersSeenLoaded, 0);
  // Worn-out workers were replaced: far more workers came than the 14 seats.
  EXPECT_GT(feed.hired(), 30);
}

}  // namespace
}  // namespace game
