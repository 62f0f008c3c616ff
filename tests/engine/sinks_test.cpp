/*
 * Tests three sinks that record what a game reports: analytics events, debug lines and haptic
 * pulses. Each test drives a sink through its calls, then compares what it holds in memory with
 * what reached a file or callback. The file tests work in a directory that the fixture creates
 * empty, and failed opens are provoked by naming a subdirectory that does not exist.
 */
#include "engine/sinks.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sy {
namespace {

// A fresh directory per test, removed afterwards.
class SinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("sy_sinks_") + info->name() + "_" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, since old lines in an
    // appended log would upset the counts.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  std::filesystem::path dir_;
};

TEST_F(SinksTest, AnalyticsWritesOneValidJsonLinePerCall) {
  const auto path = dir_ / "events.jsonl";
  {
    AnalyticsSink analytics(path);
    analytics.Initialize();
    analytics.SetCustomDimension01("level_3");
    analytics.Event("sale", {{"item", "crate"}, {"price", 12}});
    // The byte 0xFF never occurs in valid UTF-8, so the sink has to alter or drop it to write a
    // line that parses.
    analytics.SetCustomDimension01(std::string("bad\xff utf8"));

    // The sink is still open here, so each call must have pushed its line to the file already
    // rather than waiting for the destructor.
    const std::vector<std::string> lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 4u);
    ASSERT_EQ(analytics.Records().size(), 4u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // With exceptions turned off, a bad line comes back as a discarded value and the assertion
      // can print it.
      const auto parsed = nlohmann::json::parse(lines[i], nullptr, false);
      ASSERT_FALSE(parsed.is_discarded()) << lines[i];
      // The fourth record is left out of the comparison because its invalid byte cannot survive
      // unchanged in the file.
      if (i < 3) {
        EXPECT_EQ(parsed, analytics.Records()[i]);
      }
    }
    EXPECT_EQ(analytics.Records()[0], nlohmann::json::parse(R"({"event":"initialize"})"));
    EXPECT_EQ(analytics.Records()[1],
              nlohmann::json::parse(R"({"event":"custom_dimension_01","value":"level_3"})"));
    EXPECT_EQ(analytics.Records()[2],
              nlohmann::json::parse(R"({"event":"sale","fields":{"item":"crate","price":12}})"));
  }
  // A second session appends to the same log.
  AnalyticsSink again(path);
  again.Initialize();
  // Four lines from the first sink plus one here; a sink that truncated on opening would leave
  // one.
  EXPECT_EQ(ReadLines(path).size(), 5u);
}

TEST_F(SinksTest, AnalyticsWriteFailureIsLoggedOnceAndKeepsRecords) {
  std::vector<std::string> messages;
  const auto path = dir_ / "missing_dir" / "events.jsonl";
  AnalyticsSink analytics(path, [&](const std::string& m) { messages.push_back(m); });
  analytics.Initialize();
  analytics.Event("a");
  analytics.Event("b");
  EXPECT_EQ(analytics.Records().size(), 3u);
  // Three calls fail to reach the file, yet only one message is logged.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(path.string()), std::string::npos) << messages[0];
}

TEST_F(SinksTest, AnalyticsWithoutPathIsMemoryOnly) {
  std::vector<std::string> messages;
  AnalyticsSink analytics({}, [&](const std::string& m) { messages.push_back(m); });
  analytics.Initialize();
  EXPECT_EQ(analytics.Records().size(), 1u);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(SinksTest, DebugLogKeepsLinesAndMirrorsToFile) {
  DebugLog log;
  log.Log("before mirror");
  EXPECT_EQ(log.MirrorToFile(dir_ / "debug.txt"), "");
  log.Log("one");
  log.Log("two");
  EXPECT_EQ(log.Count(), 3u);
  EXPECT_EQ(log.Lines().front(), "before mirror");
  // The argument counts lines to skip: 1 passes over "before mirror", while 3, the full count, and
  // 99 both give an empty result.
  const auto since = log.LinesSince(1);
  EXPECT_EQ(std::vector<std::string>(since.begin(), since.end()),
            (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(log.LinesSince(3).empty());
  EXPECT_TRUE(log.LinesSince(99).empty());
  EXPECT_EQ(ReadLines(dir_ / "debug.txt"), (std::vector<std::string>{"one", "two"}));
}

TEST_F(SinksTest, DebugLogMirrorOpenFailureNamesFile) {
  DebugLog log;
  const auto path = dir_ / "no" / "debug.txt";
  EXPECT_EQ(log.MirrorToFile(path),
            path.string() + ": cannot open debug log mirror: No such file or directory");
  log.Log("still kept");
  EXPECT_EQ(log.Count(), 1u);
}

TEST_F(SinksTest, HapticsCountsPulsesWithTheirFrames) {
  HapticsSink haptics;
  std::vector<int> seen;
  haptics.SetOnPulse([&](int frame) { seen.push_back(frame); });
  haptics.RecordFrame(3);
  haptics.Pulse();
  haptics.RecordFrame(8);
  haptics.Pulse();
  haptics.Pulse();
  EXPECT_EQ(haptics.PulseCount(), 3u);
  // Each pulse takes the frame recorded last, so the two pulses after RecordFrame(8) both give 8.
  EXPECT_EQ(haptics.PulseFrames(), (std::vector<int>{3, 8, 8}));
  EXPECT_EQ(seen, haptics.PulseFrames());
}

}  // namespace
}  // namespace sy
