// The runner seams belong to one world: nothing installed in one test reaches
// the next, and a scoped install puts back what it replaced.
#include <gtest/gtest.h>

#include <optional>

#include "core/runner_seams.h"
#include "engine/world.h"
#include "tests/game/seam_guard.h"

namespace game {
namespace {

TEST(RunnerSeams, ANewWorldStartsWithNoSeamAndNoSubscriber) {
  int raised = 0;
  {
    sy::World first;
    RunnerSeams::Of().runnerGetMoney = [] {};
    RunnerSeams::Of().hasRunnerController = [](const sy::Node&) { return true; };
    RunnerSeams::Of().sellEmpty.Add([&] { ++raised; });
  }
  sy::World second;
  const RunnerSeams& seams = RunnerSeams::Of();
  EXPECT_FALSE(seams.runnerGetMoney);
  EXPECT_FALSE(seams.hasRunnerController);
  EXPECT_TRUE(seams.sellEmpty.empty());
  RunnerSeams::Of().sellEmpty.Raise();
  EXPECT_EQ(raised, 0);
}

TEST(RunnerSeams, NestedGuardsPutBackWhatEachReplaced) {
  sy::World world;
  auto& seam = RunnerSeams::Of().runnerGetMoney;
  std::optional<char> last;
  seam = [&] { last = 'a'; };
  {
    const world_testing::SeamGuard outer(seam, [&] { last = 'b'; });
    {
      const world_testing::SeamGuard inner(seam, nullptr);
      EXPECT_FALSE(seam);
    }
    seam();
    EXPECT_EQ(last, 'b');
  }
  seam();
  EXPECT_EQ(last, 'a');
}

}  // namespace
}  // namespace game
