#pragma once
// A fresh folder under the system temp dir, removed with everything in it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/world.h"

namespace game::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "stackyard_core_XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) path_ = made;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// World options with the given data folder and preference file (empty: none).
inline sy::WorldOptions Folders(const std::filesystem::path& dataDir,
                                const std::filesystem::path& prefsPath = {}) {
  sy::WorldOptions o;
  o.dataDir = dataDir;
  o.prefsPath = prefsPath;
  o.devKeys = true;  // the developer-key tests press P and Q
  return o;
}

inline sy::WorldOptions WithDevKeys(bool on = true) {
  sy::WorldOptions o;
  o.devKeys = on;
  return o;
}

inline void WriteFile(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace game::testing
