// The built `stackyard` program: sim runs with an input script and state
// records, exit codes and messages for bad arguments and broken scenes, and
// the scene subcommands.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/fields.h"
#include "engine/prefs.h"
#include "tests/support/cli_run.h"

namespace sy {
namespace {

// Both macros must expand to string literals, since they are joined to the path text at compile
// time. They make the paths independent of the directory the tests are started from.
const std::string kBinary = STACKYARD_BINARY_DIR "/stackyard";
const std::string kScenes = STACKYARD_SOURCE_DIR "/tests/data/scenes";

using stackyard_test::CliRun;
inline CliRun Stackyard(const std::vector<std::string>& args) {
  return stackyard_test::RunStackyard(args);
}

// Binary mode keeps the bytes as they are on disk, so two reads can be compared exactly. A file
// that cannot be opened gives an empty string, not an error.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Parses one JSON value per line. A line that is not JSON, even an empty one, makes the parse
// throw and fails the test. A missing file gives an empty list, so callers check the size or use
// at() before they look at a record.
std::vector<Json> ReadLines(const std::filesystem::path& file) {
  std::vector<Json> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
  return lines;
}

// Gives each test its own scratch directory and removes it afterwards. The name joins the process
// id and the test name, so tests running at the same time in separate processes do not share
// files.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so a missing program is reported once with its
    // path and not as a series of failed runs.
    ASSERT_TRUE(std::filesystem::exists(kBinary)) << kBinary << " is missing: build `stackyard`";
    dir_ = std::filesystem::temp_directory_path() /
           ("stackyard-cli-test-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Temp(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST_F(CliTest, SimReplaysInputAndWritesStateRecords) {
  const std::string state = Temp("state.jsonl");
  const std::string prefs = Temp("prefs.json");
  {
    // The store lives in its own scope so that it is gone before the child process opens the same
    // file. The prefs check on the first record shows that Coin got there.
    PrefStore store(prefs);
    store.SetInt("Coin", 12);
  }
  const CliRun run = Stackyard({"sim", "--scene", kScenes + "/cli_tiny.json", "--frames", "10",
                                "--input", kScenes + "/cli_tiny_input.jsonl", "--state", state,
                                "--every", "5", "--prefs", prefs, "--screen", "720x1280"});
  ASSERT_EQ(run.code, 0) << run.output;
  // Ten frames at the default step of 1/60 s are 0.1667 s, printed with three decimals.
  EXPECT_NE(run.output.find("stackyard sim: 10 frames, 0.167 game seconds"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("x real time"), std::string::npos) << run.output;

  const std::vector<Json> records = ReadLines(state);
  // With 10 frames and a record every 5, records are due at frames 5 and 10. The size is asserted
  // because the lines below index into the list.
  ASSERT_EQ(records.size(), 2u);
  const Json& mid = records[0];
  EXPECT_EQ(mid["frame"], 5);
  EXPECT_EQ(mid["prefs"], Json({{"Coin", 12}}));
  // Pressed at frame 2 and dragged at frame 4: held at (600, 450).
  EXPECT_EQ(mid["input"]["pointer"], Json::array({600, 450}));
  EXPECT_EQ(mid["input"]["pointerHeld"], true);
  const Json& objects = mid["objects"];
  // Objects are keyed by their path from the root. Siblings that share a name get an index, so the
  // two crates stay apart as Crate[0] and Crate[1].
  EXPECT_EQ(objects["Crates/Crate[0]"]["position"], Json::array({1, 0, 0}));
  EXPECT_EQ(objects["Crates/Crate[1]/Top"]["position"], Json::array({-1, 1, 0}));
  EXPECT_EQ(objects["Main Camera"]["tag"], "MainCamera");
  EXPECT_EQ(objects["Main Camera"]["rotation"], Json::array({45, 0, 0}));
  EXPECT_EQ(objects["Main Camera"]["components"][0]["type"], "Camera");
  EXPECT_FALSE(objects.contains("Hidden"));

  const Json& end = records[1];
  EXPECT_EQ(end["frame"], 10);
  EXPECT_EQ(end["input"]["pointer"], Json::array({100, 200}));
  EXPECT_EQ(end["input"]["pointerHeld"], false);
  // The time is compared with a tolerance because it is a sum of rounded frame steps.
  EXPECT_NEAR(end["time"].get<double>(), 10.0 / 60, 1e-5);
}

TEST_F(CliTest, SimWithoutStateIntervalRecordsTheEndOnly) {
  const std::string state = Temp("end.jsonl");
  // The frame count comes from the duration: 0.5 s at 0.1 s a frame is 5 frames. Without --every,
  // the single record is the one for frame 5.
  const CliRun run = Stackyard({"sim", "--scene", kScenes + "/cli_tiny.json", "--seconds", "0.5",
                                "--dt", "0.1", "--state", state, "--seed", "7"});
  ASSERT_EQ(run.code, 0) << run.output;
  const std::vector<Json> records = ReadLines(state);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["frame"], 5);
  EXPECT_EQ(records[0]["prefs"], Json::object());  // a fresh store, not the player's
}

TEST_F(CliTest, BadArgumentsExitTwoNamingTheProblem) {
  const std::string scene = kScenes + "/cli_tiny.json";
  // Each case pairs an argument list with a piece of text that must appear somewhere in the
  // output, so the program may print more around it.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"sim", "--fames", "3"}, "unknown option \"--fames\" (did you mean --frames?)"},
      {{"sim", "--frames"}, "--frames needs a value"},
      {{"sim", "--frames", "--seed", "1"}, "--frames needs a value"},
      {{"sim", "--frames", "ten"}, "--frames: expected a whole number >= 0, found \"ten\""},
      {{"sim", "--frames=-2"}, "--frames: expected a whole number >= 0, found \"-2\""},
      {{"sim", "--frames", "5", "--dt", "0"},
       "--dt: expected seconds per frame (> 0, at most 10), found \"0\""},
      {{"sim", "--frames", "5", "--screen", "1080"},
       "--screen: expected WIDTHxHEIGHT in pixels, e.g. 1080x1920, found \"1080\""},
      {{"sim", "--frames", "5", "--seconds", "1"}, "give --frames or --seconds, not both"},
      {{"sim", "--scene", scene}, "give --frames N or --seconds S"},
      {{"sim", "--frames", "5", "--every", "2"}, "--every needs --state FILE"},
      {{"sim", "--scene", scene, "--frames", "5", "--input", kScenes + "/cli_bad_input.jsonl"},
       kScenes + "/cli_bad_input.jsonl:2: unknown type \"tap\""},
      {{"sim", "--frames", "5", "--prefs-from", "/nonexistent/prefs.json"},
       "--prefs-from: no such file \"/nonexistent/prefs.json\""},
      {{"sim", "--frames", "5", "--prefs", "a.json", "--prefs-from", "b.json"},
       "give --prefs or --prefs-from, not both"},
      {{"frobnicate"}, "unknown command \"frobnicate\""},
      {{"scene", "check"}, "no files to check"},
  };
  for (const auto& c : cases) {
    const CliRun run = Stackyard(c.args);
    EXPECT_EQ(run.code, 2) << c.message << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    // The one message that names a .jsonl file is about a line in the input script, not about how
    // the program was called, so the usage text is not required for it. The other cases must print
    // it.
    const bool flagProblem = c.message.find("jsonl") == std::string::npos;
    if (flagProblem) {
      EXPECT_NE(run.output.find("usage: stackyard"), std::string::npos) << run.output;
    }
  }
}

TEST_F(CliTest, BrokenSceneExitsThreeWithTheLoaderMessage) {
  const std::string broken = kScenes + "/cli_broken.json";
  // Exit code 3 marks a problem in the scene's content, while 2 is kept for bad arguments.
  const CliRun run = Stackyard({"sim", "--scene", broken, "--frames", "3"});
  EXPECT_EQ(run.code, 3) << run.output;
  EXPECT_NE(
      run.output.find(broken + ": objects[0].components[0].fieldOfView: expected a float, found a "
                               "string"),
      std::string::npos)
      << run.output;
  // This second error comes from the same run, so the loader has to go on after the first problem
  // and report both.
  EXPECT_NE(run.output.find("unknown component type \"MeshRender\" (did you mean "
                            "\"MeshRenderer\"?)"),
            std::string::npos)
      << run.output;
}

// --feed keeps the site busy; --prefs-from starts from a copy, leaving the file as it was.
TEST_F(CliTest, SimFeedsTheFullSiteFromACopyOfAPrefsFile) {
  const std::string prefs = Temp("full-site.json");
  std::filesystem::copy_file(STACKYARD_SOURCE_DIR "/assets/prefs/full-site.json", prefs);
  // Both the time stamp and the bytes are kept. Rewriting the file with the same content would
  // leave the bytes equal but move the time.
  const auto before = std::filesystem::last_write_time(prefs);
  const std::string bytes = ReadText(prefs);
  const CliRun run = Stackyard({"sim", "--prefs-from", prefs, "--feed", "--seconds", "40"});
  ASSERT_EQ(run.code, 0) << run.output;
  // The summary may follow other output, so its position is found first and the scan below starts
  // there.
  const size_t at = run.output.find("stackyard sim: feed delivered ");
  ASSERT_NE(at, std::string::npos) << run.output;
  int items = 0, workers = 0;
  // sscanf returns how many numbers it filled in. Unless it is 2, the counts would still hold
  // their initial zeros and the checks below would mislead.
  ASSERT_EQ(std::sscanf(run.output.c_str() + at,
                        "stackyard sim: feed delivered %d raw items and %d", &items, &workers),
            2)
      << run.output;
  EXPECT_GT(items, 20) << run.output;  // more than one station load: the desks drew on it
  EXPECT_GT(workers, 5) << run.output;
  EXPECT_EQ(ReadText(prefs), bytes);
  EXPECT_EQ(std::filesystem::last_write_time(prefs), before);

  // A scene without the stations: nothing to feed.
  const CliRun bare =
      Stackyard({"sim", "--scene", kScenes + "/cli_tiny.json", "--feed", "--frames", "3"});
  // The tiny scene loads without errors in the other tests, so code 3 here comes from --feed
  // finding nothing to supply.
  EXPECT_EQ(bare.code, 3) << bare.output;
  EXPECT_NE(bare.output.find("--feed: the scene has no item station"), std::string::npos)
      << bare.output;
}

TEST_F(CliTest, SceneCheckAndFields) {
  const std::string good = kScenes + "/cli_tiny.json";
  const std::string tpl = STACKYARD_SOURCE_DIR "/tests/data/templates/TinyCrate.json";
  CliRun run = Stackyard({"scene", "check", good, tpl});
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_NE(run.output.find(good + ": ok"), std::string::npos) << run.output;

  run = Stackyard({"scene", "check", good, kScenes + "/cli_broken.json"});
  // One bad file is enough to fail the whole command, even though the good one is checked first.
  EXPECT_EQ(run.code, 3) << run.output;
  EXPECT_NE(run.output.find("1 of 2 files have errors"), std::string::npos) << run.output;

  run = Stackyard({"scene", "fields"});
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_NE(run.output.find("MeshRenderer\n"), std::string::npos) << run.output;
  // The spaces are part of the match, so a change in the column layout of the listing fails here.
  EXPECT_NE(run.output.find("  nearClip     float  = 0.3\n"), std::string::npos) << run.output;

  run = Stackyard({"scene", "fields", "--json"});
  ASSERT_EQ(run.code, 0) << run.output;
  // The whole output is parsed, so with --json the command may not print anything besides the
  // JSON.
  const Json types = Json::parse(run.output);
  // Without this flag the test would pass if Camera were absent from the list, because the check
  // inside the loop would never run.
  bool sawCamera = false;
  for (const Json& t : types)
    if (t["type"] == "Camera") {
      sawCamera = true;
      EXPECT_EQ(t["fields"][0],
                Json({{"name", "fieldOfView"}, {"type", "float"}, {"default", 60}}));
    }
  EXPECT_TRUE(sawCamera);
}

// Every option of sim, each of which must be described in `sim --help`.
const char* const kSimOptionNames[] = {"--scene",    "--templates", "--prefs", "--prefs-from",
                                       "--data-dir", "--seed",      "--dt",    "--frames",
                                       "--seconds",  "--input",     "--state", "--every",
                                       "--window",   "--dev-keys",  "--feed"};

TEST_F(CliTest, SimHelpDescribesEveryOptionAndTheTopHelpListsTheSame) {
  const CliRun sim = Stackyard({"sim", "--help"});
  const CliRun top = Stackyard({"--help"});
  ASSERT_EQ(sim.code, 0) << sim.output;
  ASSERT_EQ(top.code, 0) << top.output;
  for (const char* name : kSimOptionNames) {
    // Adds the option's name to any failure inside the loop, since the messages otherwise hold
    // only the help text.
    SCOPED_TRACE(name);
    // A described option starts a line of the option list, followed by words.
    const std::string entry = std::string("\n  ") + name + " ";
    // The trailing space in the entry keeps --prefs from matching the line of --prefs-from.
    const size_t at = sim.output.find(entry);
    ASSERT_NE(at, std::string::npos) << sim.output;
    // Cuts out the line without its line breaks. If the entry's newline is at 100 and the next one
    // at 150, the text starts at 101 and is 150 - 100 - 1 = 49 characters long.
    const std::string line = sim.output.substr(at + 1, sim.output.find('\n', at + 1) - at - 1);
    // Asks for more than the bare name. For --dt the entry is 8 characters with its newline, so
    // the line must be longer than 18.
    EXPECT_GT(line.size(), entry.size() + 10) << line;
    // The top help must hold the very same line, so a wording changed in one place only is caught.
    EXPECT_NE(top.output.find(line), std::string::npos) << top.output;
  }
}

TEST_F(CliTest, WindowAndScreenNameTheSameSize) {
  for (const char* flag : {"--window", "--screen"}) {
    SCOPED_TRACE(flag);
    // Skipping the two dashes gives window.jsonl and screen.jsonl, so the second run cannot pass
    // by reading the first run's record.
    const std::string state = Temp(std::string(flag + 2) + ".jsonl");
    const CliRun r = Stackyard({"sim", "--frames", "1", flag, "360x1000", "--state", state});
    ASSERT_EQ(r.code, 0) << r.output;
    // The overlay canvas sits at the screen's centre.
    const Json record = ReadLines(state).at(0);
    // Half of 360x1000 is (180, 500). Neither number is a likely default, so an ignored flag would
    // show.
    EXPECT_EQ(record["objects"]["HUD/Canvas"]["position"], Json::parse("[180.0, 500.0, 0.0]"));
  }
  const CliRun bad = Stackyard({"sim", "--frames", "1", "--window", "wide"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.output.find("--window"), std::string::npos) << bad.output;
}

}  // namespace
}  // namespace sy
