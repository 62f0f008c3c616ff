// Outside trials of the preference store with real processes: saving runs of `stackyard sim`
// killed at random moments, and two copies of the game on one store.
//
// The kill test runs STACKYARD_KILL_TRIALS trials (10 by default; `./test` runs 200, and 1000
// with --long).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/prefs.h"
#include "tests/engine/reliability_child_process.h"

namespace {

namespace fs = std::filesystem;
using stackyard_test::ChildProcess;
using Clock = std::chrono::steady_clock;

const std::string kScene = STACKYARD_SOURCE_DIR "/assets/scenes/default.json";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int EnvInt(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : fallback;
}

class ProcessReliability : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(stackyard_test::kStackyardBinary));
    dir_ = fs::temp_directory_path() /
           ("sy_proc_rel_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    prefs_ = dir_ / "prefs.json";
    // The developer key C adds 100 coins: pressed every other frame, the store changes all the
    // time and autosaves every 3 game seconds.
    std::ofstream script(dir_ / "coins.jsonl");
    for (int frame = 0; frame < 60 * 600; frame += 2)
      script << R"({"frame":)" << frame << R"(,"type":"key","key":"C"})" << '\n';
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A saving run of `seconds` game seconds on the store.
  std::vector<std::string> SavingRun(int seconds) const {
    return {"sim",
            "--scene",
            kScene,
            "--seconds",
            std::to_string(seconds),
            "--dev-keys",
            "--input",
            (dir_ / "coins.jsonl").string(),
            "--prefs",
            prefs_.string()};
  }
  std::string Out(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
  fs::path prefs_;
};

// Killed at any moment, the store always loads whole, with no entry lost, and never holds less
// than it held before the run.
TEST_F(ProcessReliability, KilledSavingRunsNeverTearOrLoseTheStore) {
  const int trials = EnvInt("STACKYARD_KILL_TRIALS", 10);
  // A whole run first, to learn how long one takes on this build and machine.
  const auto start = Clock::now();
  {
    ChildProcess whole(SavingRun(30), Out("whole.txt"));
    ASSERT_EQ(whole.Wait(), 0) << whole.Output();
  }
  const auto runTime = Clock::now() - start;
  int coins = sy::PrefStore(prefs_).GetInt("Coin");
  ASSERT_GT(coins, 0);

  std::mt19937 random(12345);
  // Kills fall within the first 80 % of a whole run's time, so most land while it runs even
  // when a later run is quicker than the one measured (a warm cache, a lighter load).
  std::uniform_int_distribution<long long> after(
      0, std::chrono::duration_cast<std::chrono::microseconds>(runTime).count() * 4 / 5);
  int killedWhileRunning = 0;
  for (int trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    {
      ChildProcess run(SavingRun(30), Out("run.txt"));
      ASSERT_TRUE(run.started());
      std::this_thread::sleep_for(std::chrono::microseconds(after(random)));
      if (run.Running()) ++killedWhileRunning;
      run.Kill();
      const int code = run.Wait();
      ASSERT_TRUE(code == -SIGKILL || code == 0) << code << "\n" << run.Output();
    }
    std::string log;
    sy::PrefStore store(prefs_, [&log](const std::string& line) { log += line + "\n"; });
    ASSERT_TRUE(store.writable()) << store.unusableReason();
    for (const sy::PrefNotice& notice : store.NoticesSince(0))
      ASSERT_EQ(notice.kind, sy::PrefNoticeKind::kInfo) << log;  // a leftover temp file at most
    const int now = store.GetInt("Coin", -1);
    ASSERT_GE(now, coins) << "the store went backwards\n" << log;
    coins = now;
  }
  std::cout << "kill test: " << trials << " trials, " << killedWhileRunning
            << " killed while running, 0 torn or lost; " << coins << " coins at the end\n";
  RecordProperty("trials", trials);
  RecordProperty("killedWhileRunning", killedWhileRunning);
  EXPECT_GT(killedWhileRunning, trials / 2);
}

// A second and a third copy on a store in use refuse cleanly, naming the first; the first runs
// to a clean end; a reader never finds the store empty or torn meanwhile.
TEST_F(ProcessReliability, SecondCopiesRefuseAndTheStoreIsNeverEmpty) {
  // Long enough that the other two start and refuse while it runs, even on a loaded machine
  // (its saves no longer wait for the disk, so game time passes quickly).
  ChildProcess first(SavingRun(3000), Out("first.txt"));
  ASSERT_TRUE(first.started());
  const fs::path lock = prefs_.string() + ".lock";
  const std::string pid = std::to_string(first.pid());
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (ReadText(lock).rfind(pid + "\n", 0) != 0 && Clock::now() < deadline && first.Running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(first.Running()) << "the first copy ended before the others started";

  ChildProcess second(SavingRun(300), Out("second.txt"));
  ChildProcess third(SavingRun(300), Out("third.txt"));
  long reads = 0;
  std::string torn;
  while (first.Running()) {
    if (!fs::exists(prefs_)) continue;
    const std::string text = ReadText(prefs_);
    ++reads;
    if (text.empty() || !nlohmann::json::accept(text)) {
      torn = text;
      break;
    }
  }
  EXPECT_EQ(torn, "") << "after " << reads << " reads";
  EXPECT_EQ(first.Wait(), 0) << first.Output();
  EXPECT_EQ(first.Output().find("warning"), std::string::npos) << first.Output();
  for (ChildProcess* other : {&second, &third}) {
    EXPECT_EQ(other->Wait(), 2) << other->Output();
    EXPECT_NE(other->Output().find("'" + prefs_.string() +
                                   "' is in use by another copy of the game (process " + pid + ")"),
              std::string::npos)
        << other->Output();
  }
  std::cout << "two copies: " << reads << " reads of the store while the first ran\n";
  const sy::PrefStore after(prefs_);
  EXPECT_EQ(after.noticeCount(), 0u);
  EXPECT_GT(after.GetInt("Coin"), 0);
}

}  // namespace
