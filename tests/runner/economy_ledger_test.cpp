// The ledger that books whole-economy runs: on the default scene, each kind of
// bookkeeping fault done behind the game's back is caught and named, and a
// world left alone stays balanced.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

#include "core/m_coin.h"
#include "engine/prefs.h"
#include "engine/sim_runner.h"
#include "engine/template_store.h"
#include "engine/world.h"
#include "items/money_control.h"
#include "runner/player_foot.h"
#include "tests/game/core_temp_dir.h"
#include "tests/runner/economy_ledger.h"

namespace game {
namespace {

const std::string kAssets = STACKYARD_SOURCE_DIR "/assets";

sy::Node* Make(sy::World& w, const char* templ, sy::Node* parent = nullptr) {
  return w.templates().Instantiate(templ, parent);
}

struct Sabotage {
  // Also the source of the test's name, so it must stay distinct once everything but letters and
  // digits is removed.
  const char* what;
  // Acts on the world after frame `step` (0, 1, 2) of the sabotage.
  std::function<void(sy::World&, int step)> act;
  const char* fault;  // a piece of the expected fault; "" for none
};

const Sabotage kCases[] = {
    {"nothing", [](sy::World&, int) {}, ""},
    {"coins into the purse from nowhere",
     [](sy::World&, int step) {
       // Nothing was brought in, so the purse holds 10 against 0.
       if (step == 0) MCoin::GetCoin(10);
     },
     "coins: purse 10"},
    {"a bundle gone without paying",
     [](sy::World& w, int step) {
       // Static because each step is a separate call, and step 1 needs the node made in step 0.
       static sy::Node* bundle;
       if (step == 0) bundle = Make(w, "MoneyBundle");
       // The bundle was booked on the frame between the steps, so 10 coins count as brought in
       // while purse and bundles both hold 0.
       if (step == 1) w.Destroy(bundle);
     },
     "coins: purse 0 + 0 bundles"},
    {"an unlock point paid without coins",
     [](sy::World& w, int step) {
       // Storing 0 as the amount still owed makes the point's full price of 50 count as paid.
       if (step == 0) w.prefs().SetInt("sit0", 0);
     },
     "50 paid into unlock points"},
    {"an item in the hand from nowhere",
     [](sy::World& w, int step) {
       if (step == 0) Make(w, "Item", w.Find("PlayerRig/PlayerRoot/render/Hand"));
     },
     "an item appeared at PlayerRig/PlayerRoot/render/Hand"},
    {"an item taken off the item station",
     [](sy::World& w, int step) {
       static sy::Node* item;
       // Starting on the foot stack makes the item's appearance legal, so the first fault is its
       // loss from the pile.
       if (step == 0) item = Make(w, "Item", &PlayerFoot::ins->node());  // picked up
       if (step == 1) item->SetParent(w.Find("Site/ItemStation/Pile"));
       if (step == 2) w.Destroy(item);
     },
     "an item vanished from Site/ItemStation/Pile"},
    {"a worker from nowhere",
     [](sy::World& w, int step) {
       if (step == 0) Make(w, "SiteWorker", w.Find("Site"));
     },
     "a worker appeared at Site/SiteWorker"},
    {"a worker gone alive",
     [](sy::World& w, int step) {
       // The worker's `die` was never set, so its absence on the next check is a fault.
       if (step == 0) w.Destroy(w.Find("Site/StaffStation/Pile/SpecialWorker"));
     },
     "a worker vanished without having died"},
};

class EconomyLedgerTest : public ::testing::TestWithParam<Sabotage> {};

TEST_P(EconomyLedgerTest, CatchesTheFault) {
  const Sabotage& c = GetParam();
  // A fresh directory per case keeps saved coins and unlocks from leaking into the next one, whose
  // expected sums start from zero.
  const testing::TempDir dir;
  sy::SimOptions options;
  options.scene = kAssets + "/scenes/default.json";
  options.frames = 12;
  options.prefsPath = dir.path() / "prefs.json";
  options.dataDir = dir.path() / "data";
  EconomyLedger ledger;
  int frame = 0;
  sy::SimHooks hooks;
  hooks.sceneLoaded = [&](sy::World& w) { ledger.Start(w); };
  hooks.afterFrame = [&](sy::World& w) {
    ledger.Check(w);
    // The check runs before the sabotage, so each step is first seen by the following frame's
    // check. Steps fall on frames 5, 6 and 7, and the last is judged on frame 8, well within the
    // 12 frames.
    if (frame >= 5 && frame < 8) c.act(w, frame - 5);
    ++frame;
  };
  const sy::SimResult result = sy::RunSim(options, hooks);
  ASSERT_EQ(result.exitCode, sy::kSimOk) << result.error;
  if (std::string(c.fault).empty()) {
    EXPECT_EQ(ledger.fault(), "");
    // The scene's own worker must have been booked, so the empty fault does not come from a walk
    // that found nothing.
    EXPECT_EQ(ledger.workers(), 1);
  } else {
    EXPECT_NE(ledger.fault().find(c.fault), std::string::npos) << ledger.fault();
  }
}

// gtest does not accept spaces in test names, so "a worker gone alive" becomes "aworkergonealive".
INSTANTIATE_TEST_SUITE_P(Sabotages, EconomyLedgerTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Sabotage>& i) {
                           std::string name;
                           for (const char* p = i.param.what; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

}  // namespace
}  // namespace game
