#pragma once
// Preference store: typed key-value pairs (int, float, string) that hold a player's progress.
//
// On disk it is one small JSON file, written deterministically (keys sorted):
//   {
//     "version": 1,
//     "entries": {
//       "Coin": {"t":"int","v":120},
//       "Name": {"t":"string","v":"Ada"},
//       "Speed": {"t":"float","v":1.5}
//     }
//   }
// Non-finite floats are stored as the strings "nan", "inf" and "-inf".
//
// Saving is atomic: the new text goes to "<file>.tmp-<pid>" (flushed and fsynced; the name is
// this process's own, so two writers never share a temp file), the current good file is kept as
// "<file>.bak", then the temp file is renamed over the file. The main file therefore exists and is
// whole at every instant, so a crash mid-save never costs progress.
//
// One writer per store: while a store is open it holds an advisory lock on "<file>.lock" (which
// names the holder's process id and stays on disk). A second copy of the game that opens the same
// store reads it but never writes, renames or removes anything of it: writable() is false and
// unusableReason() names the other process.
//
// Only regular files are read, set aside or replaced. A symbolic link is followed: the store is
// its target (a dangling link's target is created by the first save), never a regular file put in
// the link's place. A store path naming a directory, a device or a FIFO, a link loop, or a file
// larger than kMaxFileBytes makes the store unusable: it starts empty, is never written, and says
// why (unusableReason(), a log line).
//
// Loading never throws and never silently drops data:
//  - missing file: empty store, no message (first launch);
//  - corrupt, truncated, empty, too deeply nested, wrong-typed or unreadable file: renamed to
//    "<file>.corrupt-YYYYMMDD-HHMMSS" (plus "-N" if taken), one log line says what was wrong, and
//    the store is loaded from "<file>.bak" when that is good (logged too), else starts empty;
//  - a single entry with an unknown type tag or a value that does not match its tag (a number
//    beyond any float, such as 1e400, included): only that entry is skipped (one log line names
//    every skipped key) and a byte-for-byte copy of the file is kept as "<file>.corrupt-...".
//    Dropping one entry loses less than dropping the whole file in favour of an older backup;
//  - a leftover "<file>.tmp" or "<file>.tmp-<pid>" (a save interrupted before its rename) is never
//    read while the main file or the backup is usable; it is removed. Only when neither exists or
//    is usable (the very first save was interrupted) is a whole, valid one promoted to be the file.
//
// Every log line is also kept as a notice (NoticesSince) with its kind, so a front end can show
// the player that progress was recovered or could not be saved.
//
// Getters with a key of another type: a type mismatch reads as absent for the getter (the default
// is returned) while HasKey still reports true; a Set of another type replaces the entry and its
// type.
//
// Autosave: the owner calls Tick(now) once per frame. It is a single branch while the store is
// clean. Pending changes are also saved when the store is destroyed (clean exit).
//
// Background writes (setBackgroundWrites): autosaves and SaveInBackground take the text of the
// save in the frame and leave the writing and flushing to a thread of the store's own, so a save
// never stalls a frame. The next Tick reports how it went (the same log lines and notices as a
// save in the frame); a failed one leaves the store dirty and is retried like any failed save.
// Save() still writes at once: it first waits for a background write under way.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/prefs_writer.h"

namespace sy {

// A stored value; the active alternative is its type.
using PrefValue = std::variant<std::int32_t, float, std::string>;
// All entries, sorted by key (byte order), with transparent lookup by string_view.
using PrefEntries = std::map<std::string, PrefValue, std::less<>>;
// Receives one human-readable line per event worth reporting (I/O failures, recoveries).
using PrefLog = std::function<void(const std::string&)>;

enum class PrefNoticeKind {
  kRecovered,   // the stored data was damaged: set aside, entries skipped, loaded from the backup
  kSaveFailed,  // a save failed (progress since the last good save is not on disk)
  kSaved,       // a save succeeded after failures
  kInUse,       // another copy of the game holds the store: this one never writes it
  kInfo,        // housekeeping (a leftover temp file removed, the backup not kept, ...)
};

struct PrefNotice {
  PrefNoticeKind kind = PrefNoticeKind::kInfo;
  std::string text;  // the log line
};

// $XDG_DATA_HOME/stackyard/prefs.json (when set to an absolute path), else
// $HOME/.local/share/stackyard/prefs.json, else stackyard/prefs.json relative to the working dir.
std::filesystem::path DefaultPrefsPath();

class PrefStore {
 public:
  static constexpr double kDefaultAutosaveInterval = 3.0;  // seconds
  // A store is a few kilobytes; anything this large is not one and is never read or replaced.
  static constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

  // In memory only: Save() succeeds without touching the disk. For tests.
  PrefStore();
  // Loads `file` (see the recovery rules above). Without `log`, lines go to stderr.
  explicit PrefStore(std::filesystem::path file, PrefLog log = {});
  // Saves pending changes, like a clean exit would.
  ~PrefStore();

  PrefStore(const PrefStore&) = delete;
  PrefStore& operator=(const PrefStore&) = delete;
  PrefStore(PrefStore&&) = delete;
  PrefStore& operator=(PrefStore&&) = delete;

  bool HasKey(std::string_view key) const;
  std::int32_t GetInt(std::string_view key, std::int32_t def = 0) const;
  float GetFloat(std::string_view key, float def = 0.f) const;
  std::string GetString(std::string_view key, std::string_view def = "") const;

  // Setting the value a key already holds (same type, same bits) leaves the store clean.
  void SetInt(std::string_view key, std::int32_t value);
  void SetFloat(std::string_view key, float value);
  void SetString(std::string_view key, std::string_view value);
  void DeleteKey(std::string_view key);
  void DeleteAll();

  // Writes the store now when it has unsaved changes. Returns false on an I/O failure: one log
  // line names the path and the OS error (a repeat of the same failure is not logged again), and
  // the store stays dirty so a later Save or Tick retries. Never throws.
  bool Save();
  // Saves like Save() but, with background writes on, hands the writing to the store's writer
  // thread and returns at once. Off (the default), it is Save().
  void SaveInBackground();
  void setBackgroundWrites(bool on);
  // Waits for the background write under way, if any, and reports how it went (as Tick would).
  void WaitForBackgroundWrites();
  bool backgroundWrites() const { return backgroundWrites_; }
  // Saves when dirty and at least autosaveInterval() seconds have passed since the later of the
  // last save attempt and the first Tick that saw the store dirty. `unscaledNow` is a monotonic
  // clock in seconds, unaffected by game time scale.
  void Tick(double unscaledNow);
  void setAutosaveInterval(double seconds);  // negative or NaN means 0
  double autosaveInterval() const { return autosaveInterval_; }

  // True while the store holds changes that are not on disk yet.
  bool dirty() const { return dirty_; }
  // Advances on every change of a value: readers that cache values compare it.
  std::uint64_t changes() const { return changes_; }
  // Number of Save() calls that succeeded (including in-memory ones and ones with nothing to do).
  std::size_t saveCount() const { return saveCount_; }
  // Empty for an in-memory store.
  const std::filesystem::path& file() const { return file_; }
  // The file read and written: file() with symbolic links followed.
  const std::filesystem::path& target() const { return target_; }

  // False when this store can never be written (another copy holds it, or its path cannot be a
  // store); unusableReason() then says why, naming the file.
  bool writable() const { return unusable_.empty(); }
  const std::string& unusableReason() const { return unusable_; }
  // Whether the last save attempt failed, and why ("" when it succeeded or none was made).
  bool saveFailing() const { return !lastSaveError_.empty(); }
  const std::string& lastSaveError() const { return lastSaveError_; }

  // Notices number from 0 in the order raised; only the newest kMaxNotices are kept.
  static constexpr std::size_t kMaxNotices = 64;
  std::size_t noticeCount() const { return noticesDropped_ + notices_.size(); }
  // The kept notices numbered `from` and later.
  std::span<const PrefNotice> NoticesSince(std::size_t from) const;

  std::vector<std::string> Keys() const;  // sorted
  const PrefEntries& entries() const { return entries_; }
  // {"key": value, ...} for dumps; non-finite floats become null there.
  nlohmann::json ToJson() const;

 private:
  void Put(std::string_view key, PrefValue value);
  void Open();
  void Lock();
  void Load();
  void RemoveLeftoverTmps(const std::vector<std::filesystem::path>& leftovers);
  std::string WriteAtomically(const std::string& text);
  // The file steps of a save; reads no member but the paths, so the writer thread may run it.
  PrefWriteOutcome WriteFiles(const std::string& text, bool mainIsGood) const;
  void NoteBackup(const PrefWriteOutcome& outcome);
  std::string SaveText();  // the file's text; notes invalid UTF-8 once
  // Logs a failed save (once per distinct error) or a recovery; true when `error` is empty.
  bool NoteSaveOutcome(const std::string& error);
  void CollectBackgroundWrites();
  void Log(PrefNoticeKind kind, const std::string& line);

  std::filesystem::path file_;
  std::filesystem::path target_;
  std::filesystem::path tmp_;
  std::filesystem::path bak_;
  PrefLog log_;
  PrefEntries entries_;
  std::string unusable_;   // why the store is never written; empty when it may be
  bool readOnly_ = false;  // another copy holds the lock: touch nothing on disk
  int lockFd_ = -1;
  std::vector<PrefNotice> notices_;
  std::size_t noticesDropped_ = 0;

  bool dirty_ = false;
  std::uint64_t changes_ = 0;
  // Whether the file on disk is one we loaded or wrote; only such a file may replace the backup.
  bool mainIsGood_ = false;
  std::size_t saveCount_ = 0;
  std::string lastSaveError_;    // suppresses repeats of the same failure line
  std::string lastBackupError_;  // same, for the backup step
  bool reportedInvalidUtf8_ = false;

  double autosaveInterval_ = kDefaultAutosaveInterval;
  bool dirtySeen_ = false;  // a Tick has observed the current dirty period
  double dirtySince_ = 0.0;
  double lastTickNow_ = 0.0;
  double lastSaveAttempt_ = 0.0;
  bool anySaveAttempt_ = false;

  bool backgroundWrites_ = false;
  std::unique_ptr<PrefWriter> writer_;  // started by the first background save
};

}  // namespace sy
