// Replays the fuzz targets' seed corpus and every kept regression case (tests/fuzz/) through
// the same harnesses libFuzzer drives, so what once crashed stays fixed in every build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/harnesses.h"

namespace {

namespace fs = std::filesystem;

// `name` serves twice: as the folder under corpus and regressions, and as the suffix of the test's
// name, so it must be a valid and unique test name.
struct Target {
  const char* name;
  void (*harness)(const uint8_t*, size_t);
};

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, SeedsAndRegressionsRunClean) {
  const Target& target = GetParam();
  int replayed = 0;
  for (const char* kind : {"corpus", "regressions"}) {
    const fs::path dir = fs::path(STACKYARD_SOURCE_DIR) / "tests/fuzz" / kind / target.name;
    // Either folder may be absent for a target; the count at the end fails only when both together
    // give no file.
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      // Hidden files are not inputs and must not count as replayed.
      if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
      SCOPED_TRACE(entry.path().string());
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
      // An empty file arrives as size 0, possibly with a null pointer. The harness returns
      // nothing, so the replay itself checks only that it comes back.
      target.harness(bytes.data(), bytes.size());
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0) << "no seeds for " << target.name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay,
                         ::testing::Values(Target{"scene", sy::fuzz::Scene},
                                           Target{"template", sy::fuzz::Template},
                                           Target{"prefs", sy::fuzz::Prefs},
                                           Target{"input", sy::fuzz::InputScript}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
