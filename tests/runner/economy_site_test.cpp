// Money that slides off the money station's floor (the bundles are loose
// bodies and a tall pile spreads) must stay on the site's ground, where the
// player can still walk over it; falling through it would lose its coins.
#include <gtest/gtest.h>

#include <string>

#include "engine/handle.h"
#include "engine/sim_runner.h"
#include "engine/template_store.h"
#include "engine/world.h"
#include "items/money_control.h"
#include "tests/game/core_temp_dir.h"

namespace game {
namespace {

const std::string kAssets = STACKYARD_SOURCE_DIR "/assets";

TEST(EconomySite, MoneyBesideTheMoneyStationRestsOnTheGround) {
  const testing::TempDir dir;
  sy::SimOptions options;
  options.scene = kAssets + "/scenes/default.json";
  options.seconds = 3;
  options.prefsPath = dir.path() / "prefs.json";
  options.dataDir = dir.path() / "data";
  // Just east of the station's floor, and further out on the open site.
  const sy::Vec3 spots[] = {{38.6f, 0.15f, 42}, {20, 0.15f, -30}};
  sy::Ref<MoneyControl> bundles[2];
  sy::SimHooks hooks;
  hooks.sceneLoaded = [&](sy::World& w) {
    for (int i = 0; i < 2; ++i) {
      std::string error;
      sy::Node* n = w.templates().Instantiate("MoneyBundle", nullptr, &error);
      ASSERT_NE(n, nullptr) << error;
      n->SetPosition(spots[i] + sy::Vec3(0, 1, 0));
      bundles[i] = n->GetComponent<MoneyControl>();
      bundles[i]->JumpPos(spots[i], 0.2f, false);  // lands with its body: gravity from then on
    }
  };
  sy::Vec3 at[2];
  hooks.afterFrame = [&](sy::World&) {
    for (int i = 0; i < 2; ++i)
      if (const MoneyControl* m = bundles[i].get()) at[i] = m->node().position();
  };
  const sy::SimResult result = sy::RunSim(options, hooks);
  ASSERT_EQ(result.exitCode, sy::kSimOk) << result.error;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(at[i].y, 0.15f, 0.05f);
    EXPECT_NEAR(at[i].x, spots[i].x, 0.05f);
  }
}

}  // namespace
}  // namespace game
