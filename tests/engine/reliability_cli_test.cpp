// `stackyard sim` on hostile stores, scripts and scenes: every failure is visible (a warning
// line or an error naming the file) and none is a crash.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/prefs.h"
#include "tests/support/cli_run.h"

namespace {

namespace fs = std::filesystem;
using stackyard_test::CliRun;
using stackyard_test::RunStackyard;

const std::string kTinyScene = STACKYARD_SOURCE_DIR "/tests/data/scenes/cli_tiny.json";

// Binary mode keeps the bytes exactly as given, which matters where a test expects a certain line
// and column in an error.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class CliReliability : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() /
           ("sy_cli_rel_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A killed run skips TearDown, and its process id can come round again, so leftovers go first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs ten frames of the tiny scene with `extra` appended to the arguments. Tests that need
  // another command, scene or length call RunStackyard themselves.
  CliRun Sim(std::vector<std::string> extra) {
    std::vector<std::string> args = {"sim", "--scene", kTinyScene, "--frames", "10"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunStackyard(args);
  }

  fs::path dir_;
};

TEST_F(CliReliability, AFailedFinalSaveIsAWarningAndAFailedRun) {
  // With a regular file in the place of a parent directory, the store's path cannot be created,
  // whatever permissions the test runs with.
  WriteText(dir_ / "blocker", "a file where the store's directory should be");
  const std::string prefs = (dir_ / "blocker" / "prefs.json").string();
  // The default scene's start-up writes the store, so the autosave after 3 s fails first.
  const CliRun run = RunStackyard({"sim", "--seconds", "5", "--prefs", prefs});
  // Code 1 marks a run that went ahead but lost its progress; a store refused at the start gives 2
  // in the tests below.
  EXPECT_EQ(run.code, 1) << run.output;
  EXPECT_TRUE(Contains(run.output, "stackyard: warning: prefs: cannot save '" + prefs + "'"))
      << run.output;
  EXPECT_TRUE(Contains(run.output, "the progress could not be saved to '" + prefs + "'"))
      << run.output;
}

TEST_F(CliReliability, ARecoveryIsAWarningAndTheRunGoesOn) {
  const fs::path prefs = dir_ / "prefs.json";
  // The text stops inside `entries`, as a half-written file would, so parsing fails and the backup
  // has to serve.
  WriteText(prefs, "{\"version\":1,\"entries\":{");
  WriteText(dir_ / "prefs.json.bak", R"({"version":1,"entries":{"Coin":{"t":"int","v":40}}})");
  const CliRun run = Sim({"--prefs", prefs.string()});
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_TRUE(Contains(
      run.output, "stackyard: warning: prefs: '" + prefs.string() + "' is unusable (parse error"))
      << run.output;
  EXPECT_TRUE(Contains(run.output, "stackyard: warning: prefs: loaded 1 entry from backup"))
      << run.output;
  // Opened only after the run has ended, because a store held by this process would make the run
  // refuse to start. Reading 40 shows that the backup's value outlived the run.
  EXPECT_EQ(sy::PrefStore(prefs).GetInt("Coin"), 40);
}

// Neither a directory nor a FIFO is read, renamed or replaced; the run does not start.
TEST_F(CliReliability, AStoreThatIsNotARegularFileIsAnError) {
  struct Case {
    const char* name;
    const char* reason;
  };
  const fs::path fifo = dir_ / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // The inner folder makes the directory non-empty, so the check at the end can tell whether its
  // content was left alone.
  fs::create_directories(dir_ / "folder.json" / "inside");
  const Case cases[] = {{"fifo.json", "is a FIFO, not a regular file"},
                        {"folder.json", "is a directory, not a file"}};
  for (const Case& c : cases) {
    const std::string path = (dir_ / c.name).string();
    // Opening a FIFO for reading normally blocks until a writer appears, so a run that tried it
    // could hang here instead of returning an error.
    const CliRun run = Sim({"--prefs", path});
    EXPECT_EQ(run.code, 2) << run.output;
    EXPECT_TRUE(Contains(
        run.output, "stackyard sim: cannot use the preference store: '" + path + "' " + c.reason))
        << run.output;
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_directory(dir_ / "folder.json" / "inside"));
  // The iterator does not descend, so the two entries are fifo.json and folder.json. A lock,
  // temporary or backup file left beside them would raise the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(CliReliability, AStoreHeldByAnotherCopyIsAnErrorNamingIt) {
  const fs::path prefs = dir_ / "prefs.json";
  // Stays alive to the end of the test, so the store is in use during the run and the error must
  // name this test's own process id.
  sy::PrefStore holder(prefs);
  holder.SetInt("Coin", 3);
  ASSERT_TRUE(holder.Save());
  const CliRun run = Sim({"--prefs", prefs.string()});
  EXPECT_EQ(run.code, 2) << run.output;
  EXPECT_TRUE(Contains(run.output, "cannot use the preference store: '" + prefs.string() +
                                       "' is in use by another copy of the game (process " +
                                       std::to_string(::getpid()) + ")"))
      << run.output;
  // `holder` is still open here, so a second store within the same process must be able to read
  // the saved 3.
  EXPECT_EQ(sy::PrefStore(prefs).GetInt("Coin"), 3);
}

TEST_F(CliReliability, BadInputScriptsAreUsageErrorsNamingTheLine) {
  const fs::path script = dir_ / "input.jsonl";
  WriteText(script,
            "{\"frame\":0,\"type\":\"key\",\"key\":\"C\"}\n"
            "{\"frame\":1,\"type\":\"move\",\"x\":1e999,\"y\":0}\n");
  CliRun run = Sim({"--input", script.string()});
  EXPECT_EQ(run.code, 2) << run.output;
  EXPECT_TRUE(
      Contains(run.output, script.string() + ":2: bad JSON: number overflow parsing '1e999'"))
      << run.output;

  run = Sim({"--input", dir_.string()});
  EXPECT_EQ(run.code, 2) << run.output;
  EXPECT_TRUE(Contains(run.output, dir_.string() + ": cannot open input script: it is a directory"))
      << run.output;
}

TEST_F(CliReliability, ADeeplyNestedSceneIsASceneError) {
  const fs::path scene = dir_ / "deep.json";
  // The text before the first bracket is 28 characters long and opens two objects. The 999th
  // bracket therefore stands at column 1027 and opens level 1001, the first one past the limit,
  // which gives the position expected below.
  WriteText(scene, "{\"format\":1,\"settings\":{\"a\":" + std::string(100000, '[') +
                       std::string(100000, ']') + "},\"objects\":[]}");
  // Checking and running a scene must both report the same error and code 3, distinct from the 2
  // given for bad stores and input scripts.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"scene", "check", scene.string()},
        std::vector<std::string>{"sim", "--scene", scene.string(), "--frames", "1"}}) {
    const CliRun run = RunStackyard(args);
    EXPECT_EQ(run.code, 3) << run.output;
    EXPECT_TRUE(Contains(run.output, scene.string() + ":1:1027: invalid JSON: nested deeper than "
                                                      "1000 levels"))
        << run.output;
  }
}

}  // namespace
