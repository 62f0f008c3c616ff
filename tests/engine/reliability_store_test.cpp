// The preference store against hostile paths and a second copy of the game: one writer per
// store, links saved through, nothing but regular files read or replaced, absurd files refused,
// and notices a front end can show.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/prefs.h"
#include "engine/world.h"
#include "tests/support/pref_file_fixture.h"

namespace {

namespace fs = std::filesystem;
using sy::PrefNoticeKind;
using sy::PrefStore;

using stackyard_test::GoodFile;
using stackyard_test::ReadText;
using stackyard_test::WriteText;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// dir_ and file_ come from the base fixture. log_ gathers the lines of every store opened with
// Logger() in one test, so a test that checks what a later store says has to clear it first.
class StoreReliability : public stackyard_test::PrefFileTest {
 protected:
  StoreReliability() : PrefFileTest("sy_store_rel_") {}

  // The callback captures this, so a store holding it must not outlive the fixture. Stores local
  // to a test body meet this, as the body ends before the fixture is destroyed.
  sy::PrefLog Logger() {
    return [this](const std::string& line) { log_ += line + "\n"; };
  }
  // Sorted because directory_iterator gives entries in no defined order, while the tests compare
  // whole lists. Lock, backup and temp files appear here too, which is how stray files are
  // noticed.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string log_;
};

TEST_F(StoreReliability, ASecondCopyReadsButNeverWritesUntilTheFirstCloses) {
  WriteText(file_, GoodFile(5));
  // Held by pointer so the test can close this store midway while the second stays open.
  auto first = std::make_unique<PrefStore>(file_, Logger());
  EXPECT_TRUE(first->writable());

  PrefStore second(file_, Logger());
  EXPECT_EQ(second.GetInt("Coin"), 5);  // the other copy's progress, read only
  EXPECT_FALSE(second.writable());
  EXPECT_TRUE(Contains(second.unusableReason(), file_.string())) << second.unusableReason();
  // Both stores live in this test process, so the process named is our own. The refusal therefore
  // has to work between two stores of one process too.
  EXPECT_TRUE(Contains(second.unusableReason(), "process " + std::to_string(::getpid())))
      << second.unusableReason();
  ASSERT_EQ(second.NoticesSince(0).size(), 1u);
  EXPECT_EQ(second.NoticesSince(0)[0].kind, PrefNoticeKind::kInUse);

  // Setting a value on the refused store changes its memory at most: the save fails and the file
  // keeps its exact bytes.
  second.SetInt("Coin", 999);
  EXPECT_FALSE(second.Save());
  EXPECT_EQ(ReadText(file_), GoodFile(5));
  first->SetInt("Coin", 6);
  EXPECT_TRUE(first->Save());

  first.reset();  // closing releases the store
  // The second store is still open here, so a read-only copy must not keep the next one from
  // becoming the writer. Reading 6 shows that the first store's save reached the file.
  PrefStore third(file_, Logger());
  EXPECT_TRUE(third.writable());
  EXPECT_EQ(third.GetInt("Coin"), 6);
}

// Two worlds on one store, torn down in either order with unsaved changes: the read-only one
// reports its refused save while its log still stands, and the other's progress is kept.
TEST_F(StoreReliability, TwoWorldsOnOneStoreShutDownCleanlyInEitherOrder) {
  for (const bool ownerFirst : {true, false}) {
    SCOPED_TRACE(ownerFirst ? "owner destroyed first" : "reader destroyed first");
    // Without this the second pass would start from the Coin the first pass saved.
    fs::remove(file_);
    sy::WorldOptions options;
    options.prefsPath = file_;
    auto owner = std::make_unique<sy::World>(options);
    auto reader = std::make_unique<sy::World>(options);
    EXPECT_TRUE(owner->prefs().writable());
    EXPECT_FALSE(reader->prefs().writable());
    owner->prefs().SetInt("Coin", 1);
    reader->prefs().SetInt("Coin", 2);
    // With ownerFirst the reset further down finds an empty pointer and does nothing; otherwise
    // the reader goes first and that reset destroys the owner.
    if (ownerFirst) owner.reset();
    reader.reset();
    owner.reset();
    // Save is not called here, so a Coin of 1 shows that destroying the owner wrote its change,
    // and that the reader's 2 was dropped. The temporary store closes at the end of the statement,
    // before the next pass removes the file.
    EXPECT_EQ(PrefStore(file_).GetInt("Coin"), 1);
  }
}

TEST_F(StoreReliability, LinksAreSavedThroughToTheirTarget) {
  struct Case {
    const char* name;
    bool targetExists;
    // When set, prefs.json points to middle.json, which points to real/progress.json, so resolving
    // a single level would stop at another link.
    bool viaSecondLink;
  };
  const Case cases[] = {
      {"link to a store", true, false},
      {"dangling link", false, false},
      {"link to a link", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Links of the previous case would make create_symlink fail, so each case starts from an empty
    // directory.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "real");
    const fs::path target = dir_ / "real" / "progress.json";
    if (c.targetExists) WriteText(target, GoodFile(3));
    fs::path link = dir_ / "prefs.json";
    if (c.viaSecondLink) {
      // A relative link target is resolved from the directory that holds the link, not from the
      // working directory.
      fs::create_symlink("real/progress.json", dir_ / "middle.json");
      fs::create_symlink("middle.json", link);
    } else {
      fs::create_symlink("real/progress.json", link);
    }
    {
      PrefStore store(link, Logger());
      EXPECT_TRUE(store.writable()) << store.unusableReason();
      EXPECT_EQ(store.GetInt("Coin"), c.targetExists ? 3 : 0);
      store.SetInt("Coin", 4);
      ASSERT_TRUE(store.Save()) << log_;
      store.SetInt("Coin", 5);  // a second save also keeps the backup beside the target
      ASSERT_TRUE(store.Save()) << log_;
    }
    // Renaming a new file onto the link's own path would turn it into a regular file and leave the
    // target stale.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(PrefStore(target).GetInt("Coin"), 5);
    // The backup is one save behind: after saving 4 and then 5, the target holds 5 and its .bak
    // holds 4. The backup follows the target into real/, not the link.
    EXPECT_EQ(PrefStore(dir_ / "real" / "progress.json.bak").GetInt("Coin"), 4);
  }
}

TEST_F(StoreReliability, LinkLoopIsRefused) {
  fs::create_symlink("b.json", dir_ / "a.json");
  fs::create_symlink("a.json", dir_ / "b.json");
  PrefStore store(dir_ / "a.json", Logger());
  EXPECT_FALSE(store.writable());
  EXPECT_TRUE(Contains(store.unusableReason(), "too many levels of symbolic links"));
  store.SetInt("Coin", 1);
  EXPECT_FALSE(store.Save());
  // A refused save must not break the loop by putting a regular file in place of the link.
  EXPECT_TRUE(fs::is_symlink(dir_ / "a.json"));
}

// Anything but a regular file is neither read, nor set aside, nor replaced, and nothing (not
// even the lock) is created beside it.
TEST_F(StoreReliability, OnlyRegularFilesAreReadOrReplaced) {
  struct Case {
    const char* name;
    // The text that must follow the quoted path in the log, as in "'.../prefs.json' is a
    // directory, not a file".
    const char* reason;
    // Makes the object at the given path and returns false if the system refuses, as it may for a
    // device node without the needed privilege. ADD_FAILURE then fails the test but lets the
    // remaining cases run.
    bool (*make)(const fs::path&);
  };
  const Case cases[] = {
      {"directory", "is a directory, not a file",
       [](const fs::path& p) { return fs::create_directories(p / "keep"); }},
      {"FIFO", "is a FIFO, not a regular file",
       [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }},
      // A node like /dev/zero: reading it would never end.
      {"endless device", "is a character device, not a regular file",
       [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    log_.clear();
    if (!c.make(file_)) {
      ADD_FAILURE() << "cannot make a " << c.name << " here; skipped";
      continue;
    }
    // symlink_status looks at the entry without opening it or following links, so it cannot block
    // on the FIFO or read from the device.
    const auto type = fs::symlink_status(file_).type();
    {
      PrefStore store(file_, Logger());
      EXPECT_FALSE(store.writable());
      EXPECT_TRUE(Contains(log_, "'" + file_.string() + "' " + c.reason)) << log_;
      store.SetInt("Coin", 1);
      EXPECT_FALSE(store.Save());
      EXPECT_TRUE(Contains(log_, "progress is not saved")) << log_;
    }
    EXPECT_EQ(fs::symlink_status(file_).type(), type);
    EXPECT_EQ(Names(), std::vector<std::string>{"prefs.json"});
  }
}

TEST_F(StoreReliability, AFileBeyondTheCapIsRefusedAndKept) {
  // The cap is 16 * 1024 * 1024 = 16777216 bytes, so one more gives the 16777217 in the expected
  // message. Blanks are not valid JSON either, but the size has to be the reason given: a corrupt
  // file would be set aside, and this one must stay.
  const std::string huge(PrefStore::kMaxFileBytes + 1, ' ');
  WriteText(file_, huge);
  {
    PrefStore store(file_, Logger());
    EXPECT_FALSE(store.writable());
    EXPECT_TRUE(Contains(log_, "is larger than the 16 MB limit (16777217 bytes)")) << log_;
    store.SetInt("Coin", 1);
    EXPECT_FALSE(store.Save());
  }
  EXPECT_EQ(fs::file_size(file_), huge.size());
  // A regular file does get a lock beside it, unlike the objects in the test above. No backup or
  // set-aside copy may appear.
  EXPECT_EQ(Names(), (std::vector<std::string>{"prefs.json", "prefs.json.lock"}));
}

// A file nested far too deep is set aside like any corrupt one, so the next start is clean.
TEST_F(StoreReliability, DeeplyNestedFileIsSetAsideAndTheBackupUsed) {
  // The brackets balance, so the text is well-formed JSON and the depth is what stops the parser,
  // far past its limit of 1000.
  const std::size_t depth = 100000;
  WriteText(file_, R"({"version":)" + std::string(depth, '[') + std::string(depth, ']') +
                       R"(,"entries":{}})");
  WriteText(fs::path(file_.string() + ".bak"), GoodFile(8));
  {
    PrefStore store(file_, Logger());
    EXPECT_EQ(store.GetInt("Coin"), 8);
    EXPECT_TRUE(Contains(log_, "nested deeper than 1000 levels")) << log_.substr(0, 500);
    // This save puts the recovered progress back into the main file; the silent second start below
    // depends on it.
    EXPECT_TRUE(store.Save());
  }
  log_.clear();
  PrefStore again(file_, Logger());
  EXPECT_EQ(again.GetInt("Coin"), 8);
  EXPECT_EQ(log_, "");
}

// Temp files are per process; ones left by dead processes are cleaned up like the old ".tmp".
TEST_F(StoreReliability, LeftoverTmpsOfAnyProcessAreRecoveredOrRemoved) {
  const fs::path dead = file_.string() + ".tmp-999999";
  const fs::path older = file_.string() + ".tmp-3";
  const fs::path foreign = file_.string() + ".tmp-notes";
  WriteText(older, GoodFile(1));
  WriteText(dead, GoodFile(2));
  // Both files were written moments apart and could carry the same time, so the gap is set by
  // hand. The newest is judged by this time, which makes Coin 2 the one to recover.
  fs::last_write_time(older, fs::last_write_time(dead) - std::chrono::hours(1));
  WriteText(foreign, "not ours");
  {
    // No main file and no backup: the newest whole tmp is the interrupted first save.
    PrefStore store(file_, Logger());
    EXPECT_EQ(store.GetInt("Coin"), 2);
    EXPECT_TRUE(Contains(log_, "recovered 1 entry from '" + dead.string())) << log_;
    // Save has not been called: opening the store already moved the recovered progress into the
    // main file.
    EXPECT_EQ(ReadText(file_), GoodFile(2));
  }
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(older));
  // The suffix "notes" is not a process number, so this file is not treated as a leftover and
  // stays.
  EXPECT_EQ(ReadText(foreign), "not ours");
  EXPECT_EQ(ReadText(file_), GoodFile(2));
}

TEST_F(StoreReliability, NoticesTellRecoveryAndSaveFailureApart) {
  WriteText(file_, "{broken");
  WriteText(fs::path(file_.string() + ".bak"), GoodFile(4));
  PrefStore store(file_, Logger());
  // The count serves as a bookmark: passing it to NoticesSince later returns just the notices
  // added after loading.
  const std::size_t loaded = store.noticeCount();
  ASSERT_GE(loaded, 2u);
  for (const sy::PrefNotice& n : store.NoticesSince(0))
    EXPECT_EQ(n.kind, PrefNoticeKind::kRecovered);

  // The directory becomes unusable, then usable again.
  const fs::path moved = dir_.string() + "-moved";
  fs::rename(dir_, moved);
  // With a plain file at the directory's path, no path below it can be opened or created, so the
  // save fails whatever the user's rights.
  WriteText(dir_, "a file where the directory was");
  EXPECT_FALSE(store.Save());
  EXPECT_TRUE(store.saveFailing());
  // The plain file has to go first, as a directory cannot be renamed onto it.
  fs::remove(dir_);
  fs::rename(moved, dir_);
  EXPECT_TRUE(store.Save());
  EXPECT_FALSE(store.saveFailing());

  const auto later = store.NoticesSince(loaded);
  // One failure and one success give two notices, in that order, so a front end can withdraw its
  // warning.
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[0].kind, PrefNoticeKind::kSaveFailed);
  EXPECT_EQ(later[1].kind, PrefNoticeKind::kSaved);
  EXPECT_TRUE(store.NoticesSince(store.noticeCount()).empty());
}

TEST_F(StoreReliability, LongKeysAndValuesAreCutInMessages) {
  const std::string key(1000000, 'k');
  const std::string tag(2000000, 't');
  // The entry with the unknown tag comes before Coin, so reading 7 below shows that one bad entry
  // is skipped without losing those after it.
  WriteText(file_, R"({"version":1,"entries":{")" + key + R"(":{"t":")" + tag +
                       R"(","v":1},"Coin":{"t":"int","v":7}}})");
  PrefStore store(file_, Logger());
  EXPECT_EQ(store.GetInt("Coin"), 7);
  // The key and tag together are 3 MB, yet the log stays under 1000 bytes: each is cut to its
  // start, an ellipsis and its full length.
  EXPECT_LT(log_.size(), 1000u) << log_.substr(0, 1000);
  EXPECT_TRUE(Contains(log_, "kkkk\u2026\" (1000000 bytes): unknown type tag \"tttt")) << log_;
  EXPECT_TRUE(Contains(log_, "\" (2000000 bytes)")) << log_;
}

}  // namespace
