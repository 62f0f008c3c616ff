#pragma once
// One offscreen renderer shared by the tests of a suite, with an asset folder
// of its own (sprites under "sprites/") and the renderer's log lines kept for
// the tests to read. Every test skips when no OpenGL context opens.
// `Suite` names its folder with `static constexpr const char* kAssetFolder`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "render/offscreen.h"

namespace stackyard_test {

template <class Suite, int kFrameWidth, int kFrameHeight>
class OffscreenSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    sy::render::RendererOptions options;
    options.assetDir = AssetDir();
    std::filesystem::create_directories(AssetDir() / "sprites");
    options.log = [](const std::string& line) { Logged().push_back(line); };
    offscreen_ = sy::render::Offscreen::Open(kFrameWidth, kFrameHeight, options, &error).release();
    if (!offscreen_) skipReason_ = error;
  }
  static void TearDownTestSuite() {
    delete offscreen_;
    offscreen_ = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(AssetDir(), ec);
  }
  void SetUp() override {
    if (!offscreen_) GTEST_SKIP() << "no OpenGL context: " << skipReason_;
    Logged().clear();
  }

  static std::vector<std::string>& Logged() {
    static std::vector<std::string> lines;
    return lines;
  }
  static std::filesystem::path AssetDir() {
    // Per process: runs of other builds may share the temporary folder.
    return std::filesystem::temp_directory_path() /
           (std::string(Suite::kAssetFolder) + "_" + std::to_string(::getpid()));
  }

  static inline sy::render::Offscreen* offscreen_ = nullptr;

 private:
  static inline std::string skipReason_;
};

}  // namespace stackyard_test
