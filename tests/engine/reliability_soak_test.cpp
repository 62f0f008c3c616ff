// The soak: the busy first site (every unlock paid, five carriers, the site fed the way the
// roads and the player would) for STACKYARD_SOAK_SECONDS game seconds; skipped when unset.
// `./test` runs one game hour in the Release build, `./test --long` ten in both builds. Items are
// conserved exactly throughout, and once the site is warm nothing accumulates but the desks' input
// piles (carriers bring raw items faster than the workers use them, and those piles have no
// cap): the other objects stay flat, and memory grows no faster than those piles.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "engine/sim_runner.h"
#include "engine/world.h"
#include "items/item_control.h"
#include "sim/site_feed.h"

namespace {

const std::string kScene = STACKYARD_SOURCE_DIR "/assets/scenes/default.json";
const std::string kFullSitePrefs = STACKYARD_SOURCE_DIR "/assets/prefs/full-site.json";
constexpr int kCheckEvery = 300;     // frames between item counts
constexpr double kWarmUp = 300;      // game seconds until every desk works at its pace
constexpr double kSampleEvery = 60;  // game seconds between memory samples

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer holds freed memory back on purpose, so the process grows; it checks leaks itself.
constexpr bool kMeasureMemory = false;
#else
constexpr bool kMeasureMemory = true;
#endif

// Objects in a subtree, its root included.
size_t SubtreeSize(const sy::Node& node) {
  size_t n = 1;
  for (const sy::Node* child : node.children()) n += SubtreeSize(*child);
  return n;
}

int LiveItems(const sy::World& w) {
  int n = 0;
  for (const sy::Node* root : w.roots())
    if (root->name() != "Roads")  // the runner roads' own items are not the site's
      n += static_cast<int>(root->GetComponentsInChildren<game::ItemControl>(true).size());
  return n;
}

// Resident memory of this process in MB.
double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

TEST(Soak, TheBusySiteConservesItemsAndStaysFlat) {
  const char* seconds = std::getenv("STACKYARD_SOAK_SECONDS");
  if (!seconds || !*seconds) GTEST_SKIP() << "set STACKYARD_SOAK_SECONDS to run the soak";
  const double gameSeconds = std::atof(seconds);
  ASSERT_GT(gameSeconds, 2 * kWarmUp);

  const auto dir =
      std::filesystem::temp_directory_path() / ("stackyard-soak-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(kFullSitePrefs, dir / "prefs.json",
                             std::filesystem::copy_options::overwrite_existing);

  game::SiteFeed feed;
  std::string attachError = "not attached", failure;
  double nextSample = kWarmUp;
  size_t warmOthers = 0, peakOthers = 0, warmPiles = 0, peakPiles = 0;
  double warmMemory = 0, peakMemory = 0;
  sy::SimOptions options;
  options.scene = kScene;
  options.prefsPath = dir / "prefs.json";
  options.seconds = gameSeconds;
  sy::SimHooks hooks;
  hooks.sceneLoaded = [&](sy::World& w) { attachError = feed.Attach(w); };
  hooks.afterFrame = [&](sy::World& w) {
    feed.AfterFrame(w);
    if (w.time().frameCount % kCheckEvery == 0 && failure.empty()) {
      const int expected = feed.delivered() - feed.takenTotal();
      const int live = LiveItems(w) - feed.takenThisFrame();
      if (live != expected)
        failure = "at " + std::to_string(w.time().time) + " s: " + std::to_string(live) +
                  " items in the site, expected " + std::to_string(expected);
    }
    if (w.time().time >= nextSample) {
      size_t piles = 0;
      for (const auto& desk : feed.desks())
        if (const sy::Node* input = desk ? desk->Find("Input") : nullptr)
          piles += SubtreeSize(*input);
      const size_t others = w.liveNodeCount() - piles;
      const double memory = ResidentMegabytes();
      if (warmOthers == 0) {
        warmOthers = others;
        warmPiles = piles;
        warmMemory = memory;
      }
      peakOthers = std::max(peakOthers, others);
      peakPiles = std::max(peakPiles, piles);
      peakMemory = std::max(peakMemory, memory);
      nextSample += kSampleEvery;
    }
  };
  const sy::SimResult run = sy::RunSim(options, hooks);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(run.exitCode, 0) << run.error;
  ASSERT_EQ(attachError, "");
  std::cout << "soak: " << run.Summary() << "\n  " << feed.Summary()
            << "\n  objects outside the desks' input piles: " << warmOthers
            << " when warm, at most " << peakOthers << "; in those piles: " << warmPiles << " -> "
            << peakPiles << "; memory " << warmMemory << " MB when warm, at most " << peakMemory
            << " MB\n";
  EXPECT_EQ(failure, "");
  EXPECT_GT(feed.takenTotal(), static_cast<int>(gameSeconds / 2));  // the desks kept working
  // Workers come and go and piles breathe, but nothing else accumulates.
  EXPECT_LE(peakOthers, warmOthers + warmOthers / 10);
  if (kMeasureMemory) {
    constexpr double kMegabytesPerPileObject = 2.0 / 1024;  // generous: about 0.5 KB is seen
    EXPECT_LE(peakMemory, warmMemory + 16.0 +
                              static_cast<double>(peakPiles - warmPiles) * kMegabytesPerPileObject);
  }
}

}  // namespace
