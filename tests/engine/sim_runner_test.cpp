// The run's worst-frame figure: a stall inside one tick is found and named by its frame.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/sim_runner.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace {

// A tiny scene: its first frame costs nothing next to the stall.
const std::string kScene = STACKYARD_SOURCE_DIR "/tests/data/scenes/cli_tiny.json";

TEST(SimRunner, WorstFrameNamesTheTickThatStalled) {
  constexpr int64_t kStalledFrame = 12;
  sy::SimOptions options;
  options.scene = kScene;
  options.frames = 30;
  sy::SimHooks hooks;
  hooks.beforeFrame = [](sy::World& w, int64_t frame) {
    // A timer that ends in this frame's tick and sleeps there, far longer than a frame of a
    // loaded machine.
    if (frame == kStalledFrame)
      w.tweens().Delay(0.001f).OnComplete(
          [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
    return true;
  };
  const sy::SimResult run = sy::RunSim(options, hooks);
  ASSERT_EQ(run.exitCode, sy::kSimOk) << run.error;
  EXPECT_EQ(run.worstFrame, kStalledFrame);
  EXPECT_GE(run.worstFrameSeconds, 0.100);
  EXPECT_LE(run.worstFrameSeconds, run.wallSeconds);
  EXPECT_NE(run.Summary().find("worst frame"), std::string::npos) << run.Summary();
}

TEST(SimRunner, NoFramesMeansNoWorstFrame) {
  sy::SimOptions options;
  options.scene = kScene;
  options.frames = 0;
  const sy::SimResult run = sy::RunSim(options);
  ASSERT_EQ(run.exitCode, sy::kSimOk) << run.error;
  EXPECT_EQ(run.worstFrame, -1);
  EXPECT_EQ(run.Summary().find("worst frame"), std::string::npos) << run.Summary();
}

}  // namespace
