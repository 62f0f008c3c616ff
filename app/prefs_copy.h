#pragma once
// A private copy of a preference file for one run (--prefs-from): the game
// plays on the copy, the file itself is never written.
#include <filesystem>
#include <string>

namespace sy::app {

class PrefsCopy {
 public:
  PrefsCopy() = default;
  PrefsCopy(const PrefsCopy&) = delete;
  PrefsCopy& operator=(const PrefsCopy&) = delete;
  ~PrefsCopy();  // removes the copy and its folder

  // Copies `from` into a fresh temporary folder. "" on success, else what failed.
  std::string Make(const std::filesystem::path& from);
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace sy::app
