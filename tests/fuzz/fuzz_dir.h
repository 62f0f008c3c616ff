#pragma once
// A scratch directory per process for harnesses that go through files.
#include <unistd.h>

#include <filesystem>
#include <string>

namespace sy::fuzz {

// Made on first use, removed when the process ends.
inline const std::filesystem::path& ScratchDir() {
  struct Dir {
    // In memory where there is such a folder: the store fsyncs every save.
    std::filesystem::path path =
        (::access("/dev/shm", W_OK) == 0 ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path()) /
        ("stackyard-fuzz-" + std::to_string(::getpid()));
    Dir() { std::filesystem::create_directories(path); }
    ~Dir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Dir dir;
  return dir.path;
}

// Removes the files of the last input (subdirectories stay: they hold what every input shares).
inline void ClearScratchDir() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(ScratchDir(), ec))
    if (!entry.is_directory(ec)) std::filesystem::remove(entry.path(), ec);
}

}  // namespace sy::fuzz
