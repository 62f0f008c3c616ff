// Switching between the idle mode and the runner roads: what each switch
// shows, parks, swaps and refuses.
#include <gtest/gtest.h>

#include "tests/runner/runner_fixture.h"

namespace game {
namespace {

using namespace runner_testing;

class ModeSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    r = BuildRunnerWorld(w);
    w.Tick(kStep);
  }
  sy::World w;
  RunnerWorld r;
};

TEST_F(ModeSwitchTest, TheWorldStartsIdle) {
  EXPECT_EQ(ModeChangeManager::ins.get(), r.manager);
  EXPECT_EQ(RunnerPlayerMove::ins.get(), r.player.runner);
  EXPECT_EQ(r.manager->modeNow(), GameMode::idrk);
  EXPECT_EQ(w.log().Count(), 0u) << w.log().Lines()[0];
}

}  // namespace
}  // namespace game
