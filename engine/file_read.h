#pragma once
// Reading a data file whole, safely: only regular files are read (a directory, a FIFO or a
// device such as /dev/zero is refused before any read, so a bad path can neither block the game
// nor fill its memory), and a file larger than the caller's cap is refused.
#include <cstddef>
#include <filesystem>
#include <string>

namespace sy {

enum class FileReadStatus {
  kOk,
  kMissing,     // no such file (or a path through a non-directory)
  kNotRegular,  // a directory, device, FIFO or socket
  kTooLarge,    // larger than the cap
  kFailed,      // the OS refused (permissions, I/O error)
};

struct FileRead {
  FileReadStatus status = FileReadStatus::kOk;
  int error = 0;        // errno for kMissing and kFailed
  std::string problem;  // for messages: "is a directory, not a file", ...; empty when kOk
  bool ok() const { return status == FileReadStatus::kOk; }
};

// Reads the file `path` names (following symbolic links) into `out`.
FileRead ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& out);

// What a non-regular file is, for messages: "is a directory, not a file", "is a character
// device, not a regular file". `mode` is a stat st_mode.
std::string NotRegularText(unsigned mode);

// "16 MB" for messages.
std::string SizeText(std::size_t bytes);

}  // namespace sy
