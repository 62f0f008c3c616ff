#pragma once
// A preference file in a fresh folder per test, so tests can run in parallel
// and leave nothing behind, and the file helpers the store's tests share.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace stackyard_test {

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A well-formed store file holding only "Coin" = `coin`.
inline std::string GoodFile(int coin) {
  return R"({"version":1,"entries":{"Coin":{"t":"int","v":)" + std::to_string(coin) + "}}}";
}

// `dir_` is the folder (named after `prefix`, the test, the process and a
// counter), `file_` the store's file in it, not yet written.
class PrefFileTest : public ::testing::Test {
 protected:
  explicit PrefFileTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           (prefix_ + std::string(info->name()) + "_" + std::to_string(::getpid()) + "_" +
            std::to_string(counter++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    file_ = dir_ / "prefs.json";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
  std::filesystem::path file_;

 private:
  std::string prefix_;
};

}  // namespace stackyard_test
