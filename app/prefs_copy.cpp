/*
 * Gives one run its own preference file in a temporary folder named after the process id, and
 * removes that folder on destruction.
 */
#include "app/prefs_copy.h"

#include <unistd.h>

namespace sy::app {

PrefsCopy::~PrefsCopy() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_.parent_path(), ec);
}

std::string PrefsCopy::Make(const std::filesystem::path& from) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(from, ec))
    return "--prefs-from: no such file \"" + from.string() + "\"";
  const std::filesystem::path dir = std::filesystem::temp_directory_path(ec) /
                                    ("stackyard-app-prefs-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir, ec);
  if (ec) return "--prefs-from: cannot make a temporary folder: " + ec.message();
  // Set before the copy is tried, so the destructor removes the folder even when copying fails.
  path_ = dir / "prefs.json";
  std::filesystem::copy_file(from, path_, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return "--prefs-from: cannot copy \"" + from.string() + "\": " + ec.message();
  return "";
}

}  // namespace sy::app
