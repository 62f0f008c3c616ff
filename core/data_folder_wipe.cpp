/*
 * Collects the files below a data folder first and deletes them afterwards, so the walk does not
 * run over entries that are disappearing. The preference store's files are filtered out during the
 * walk by name and canonical folder. Subfolders themselves stay, emptied where possible. A failure
 * while listing or deleting is logged, and the work goes on with what was found.
 */
#include "core/data_folder_wipe.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "engine/sinks.h"

namespace game {
namespace fs = std::filesystem;

namespace {

// Makes two spellings of one folder compare equal, and still works when the end of the path does
// not exist. On an error the path is only tidied as text.
fs::path Canonical(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(fs::absolute(p, ec), ec);
  return ec ? p.lexically_normal() : c;
}

// The preference store keeps "<file>", "<file>.tmp", "<file>.bak" and
// "<file>.corrupt-..." in one folder.
class PrefsFiles {
 public:
  explicit PrefsFiles(const fs::path& prefsFile) {
    if (prefsFile.empty()) return;
    folder_ = Canonical(prefsFile.parent_path().empty() ? fs::path(".") : prefsFile.parent_path());
    name_ = prefsFile.filename().string();
  }
  bool Owns(const fs::path& file) const {
    if (name_.empty()) return false;
    const std::string n = file.filename().string();
    // The dot is part of the prefix: for "a.json" the name "a.json.tmp" matches, but "a.json2"
    // does not.
    if (n != name_ && !n.starts_with(name_ + ".")) return false;
    // The folder is compared last because resolving it asks the file system, while most names
    // already fail the test above.
    return Canonical(file.parent_path()) == folder_;
  }

 private:
  fs::path folder_;
  std::string name_;
};

}  // namespace

void WipeDataFolder(const fs::path& dataDir, const fs::path& prefsFile, sy::DebugLog& log) {
  std::error_code ec;
  // An empty path would mean the working directory, which is not ours.
  if (dataDir.empty() || !fs::is_directory(dataDir, ec)) return;

  const PrefsFiles prefs(prefsFile);
  std::vector<fs::path> files;
  fs::recursive_directory_iterator it(dataDir, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::file_status st = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_directory(st)) continue;  // real folders are descended, links to folders are not
    if (prefs.Owns(it->path())) continue;
    files.push_back(it->path());
  }
  if (ec)
    log.Log("data folder " + dataDir.string() + " could not be listed completely: " + ec.message());
  // Directory order is unspecified, so sorting keeps the order of deletions and log lines
  // repeatable.
  std::sort(files.begin(), files.end());

  log.Log(std::to_string(files.size()));
  for (const fs::path& f : files) {
    std::error_code rm;
    // A false result without an error code means that the file no longer existed.
    if (fs::remove(f, rm))
      log.Log(f.filename().string() + " has been deleted");
    else
      log.Log(f.filename().string() +
              " could not be deleted: " + (rm ? rm.message() : std::string("it was already gone")));
  }
}

}  // namespace game
