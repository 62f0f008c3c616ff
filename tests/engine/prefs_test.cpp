/*
 * Drives PrefStore, a typed key/value store kept in a JSON file, against real files in a test
 * directory. A typical test plants files with WriteText, opens a store on file_, and then reads
 * the bytes back or opens a second store to see what reached the disk. Messages from stores given
 * Logger() collect in log_, which the tests check for silence or for exact wording. A dirty store
 * saves when it is destroyed, so the inner scopes matter: leaving one is often the write under
 * test. Time is passed to Tick as a number, so the autosave tests need no real waiting.
 */
#include "engine/prefs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pref_file_fixture.h"

namespace {

namespace fs = std::filesystem;
using sy::PrefStore;

using stackyard_test::GoodFile;
using stackyard_test::ReadText;
using stackyard_test::WriteText;

// dir_ and file_ come from the base fixture; this class adds the log capture and the names of the
// files a store keeps beside its main one.
class PrefStoreTest : public stackyard_test::PrefFileTest {
 protected:
  PrefStoreTest() : PrefFileTest("sy_prefs_") {}

  // The returned callable captures this, so a store using it must not outlive the fixture. Lines
  // from several stores in one test pile up in log_ until the test clears it.
  sy::PrefLog Logger() {
    return [this](const std::string& line) { log_.push_back(line); };
  }
  // Appends to the whole name instead of swapping the extension: prefs.json with ".bak" gives
  // prefs.json.bak.
  fs::path Sibling(const std::string& suffix) const { return fs::path(file_.string() + suffix); }

  // Files next to the prefs file whose names start with "prefs.json.corrupt-".
  std::vector<fs::path> SetAsideFiles() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      // rfind with position 0 can match only at the start, which makes it a prefix test. A
      // set-aside backup, prefs.json.bak.corrupt-..., is therefore not counted here.
      if (entry.path().filename().string().rfind("prefs.json.corrupt-", 0) == 0) {
        found.push_back(entry.path());
      }
    }
    return found;
  }
  // Joins the lines so that a test can search for a phrase without knowing which line holds it,
  // and can print the whole log on failure.
  std::string LogText() const {
    std::string all;
    for (const auto& line : log_) all += line + "\n";
    return all;
  }

  // Lines in the order the stores reported them.
  std::vector<std::string> log_;
};

// Floats are compared by bit pattern because == would reject a NaN that came back intact and would
// accept 0.0 where -0.0 was stored.
std::uint32_t Bits(float value) {
  return std::bit_cast<std::uint32_t>(value);
}

TEST_F(PrefStoreTest, EveryTypeRoundTripsThroughTheFile) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // The literal's type picks the variant alternative, and that picks the setter: 0 is stored as an
  // int, 3.0f as a float. The values sit at the edges of each type, plus text that JSON must
  // escape.
  const std::vector<std::pair<std::string, sy::PrefValue>> cases = {
      {"int zero", 0},
      {"int negative", -42},
      {"int max", std::numeric_limits<std::int32_t>::max()},
      {"int min", std::numeric_limits<std::int32_t>::min()},
      {"float tenth", 0.1f},
      {"float whole", 3.0f},
      {"float negative zero", -0.0f},
      {"float max", std::numeric_limits<float>::max()},
      {"float lowest", std::numeric_limits<float>::lowest()},
      {"float denormal", std::numeric_limits<float>::denorm_min()},
      {"float nan", std::numeric_limits<float>::quiet_NaN()},
      {"float inf", kInf},
      {"float -inf", -kInf},
      {"string empty", std::string()},
      {"string escapes", std::string("quote\" backslash\\ newline\n tab\t ctl\x01")},
      {"string unicode", std::string("M\xC3\xBCnze \xE6\x97\xA5")},
      {"key with \"quotes\" and \xC3\xA9", std::string("v")},
  };
  {
    PrefStore store(file_, Logger());
    for (const auto& [key, value] : cases) {
      // A variant holds one alternative, so just one of these three pointers is non-null and each
      // key is set once.
      if (const auto* i = std::get_if<std::int32_t>(&value)) store.SetInt(key, *i);
      if (const auto* f = std::get_if<float>(&value)) store.SetFloat(key, *f);
      if (const auto* s = std::get_if<std::string>(&value)) store.SetString(key, *s);
    }
    ASSERT_TRUE(store.Save());
  }
  const PrefStore loaded(file_, Logger());
  // The loop below looks up expected keys only; the size check also catches extra ones.
  EXPECT_EQ(loaded.entries().size(), cases.size());
  for (const auto& [key, value] : cases) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(loaded.HasKey(key));
    // Compares the stored type as well as the value, so "float whole" may not come back as the int
    // 3.
    ASSERT_EQ(loaded.entries().find(key)->second.index(), value.index());
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
      // The defaults 7 and "d" appear in none of the cases, so a getter that fell back to its
      // default would fail the comparison.
      EXPECT_EQ(loaded.GetInt(key, 7), *i);
    } else if (const auto* f = std::get_if<float>(&value)) {
      EXPECT_EQ(Bits(loaded.GetFloat(key, 7)), Bits(*f));
    } else {
      EXPECT_EQ(loaded.GetString(key, "d"), std::get<std::string>(value));
    }
  }
  EXPECT_TRUE(log_.empty()) << LogText();
}

TEST_F(PrefStoreTest, FileIsTypedSortedAndDeterministic) {
  PrefStore store(file_, Logger());
  store.SetString("b", "x");
  store.SetFloat("c", 1.5f);
  store.SetInt("a", 120);
  ASSERT_TRUE(store.Save());
  const std::string first = ReadText(file_);

  const auto doc = nlohmann::json::parse(first);
  EXPECT_EQ(doc["version"], 1);
  EXPECT_EQ(doc["entries"]["a"], nlohmann::json({{"t", "int"}, {"v", 120}}));
  EXPECT_EQ(doc["entries"]["b"], nlohmann::json({{"t", "string"}, {"v", "x"}}));
  // 1.5 is exact in binary, so the float and the double in the parsed document compare equal. A
  // value such as 0.1f would not.
  EXPECT_EQ(doc["entries"]["c"], nlohmann::json({{"t", "float"}, {"v", 1.5}}));
  // The keys were set in the order b, c, a; their positions in the raw text show that the file is
  // sorted by key.
  EXPECT_LT(first.find("\"a\""), first.find("\"b\""));
  EXPECT_LT(first.find("\"b\""), first.find("\"c\""));

  // Same content built in another order gives the same bytes.
  {
    // There is no Save call here: the destructor writes the file at the closing brace, before it
    // is read below.
    PrefStore other(dir_ / "other.json");
    other.SetInt("a", 120);
    other.SetFloat("c", 1.5f);
    other.SetString("b", "x");
  }
  EXPECT_EQ(ReadText(dir_ / "other.json"), first);
  EXPECT_EQ(store.Keys(), (std::vector<std::string>{"a", "b", "c"}));
  // ToJson gives plain values without the "t" and "v" wrapping that the file uses.
  EXPECT_EQ(store.ToJson(), nlohmann::json({{"a", 120}, {"b", "x"}, {"c", 1.5}}));
}

TEST_F(PrefStoreTest, GettersReturnTheDefaultForMissingOrOtherTypedKeys) {
  PrefStore store;
  store.SetInt("i", 5);
  store.SetFloat("f", 2.5f);
  store.SetString("s", "text");
  struct Case {
    const char* key;
    bool has;
    std::int32_t intValue;
    float floatValue;
    std::string stringValue;
  };
  // There is no conversion between types: "i" holds 5, yet GetFloat returns -1 and GetString
  // returns "def". HasKey ignores the type.
  const Case cases[] = {
      {"missing", false, -1, -1.f, "def"},
      {"i", true, 5, -1.f, "def"},
      {"f", true, -1, 2.5f, "def"},
      {"s", true, -1, -1.f, "text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(store.HasKey(c.key), c.has);
    EXPECT_EQ(store.GetInt(c.key, -1), c.intValue);
    EXPECT_EQ(store.GetFloat(c.key, -1.f), c.floatValue);
    EXPECT_EQ(store.GetString(c.key, "def"), c.stringValue);
  }
  EXPECT_EQ(store.GetInt("missing"), 0);
  EXPECT_EQ(store.GetFloat("missing"), 0.f);
  EXPECT_EQ(store.GetString("missing"), "");

  // A Set of another type replaces the entry and its type.
  store.SetString("i", "now text");
  // The old int 5 must be gone, not kept beside the text under the same key.
  EXPECT_EQ(store.GetInt("i", -1), -1);
  EXPECT_EQ(store.GetString("i"), "now text");
}

TEST_F(PrefStoreTest, DirtyTracksRealChangesOnly) {
  PrefStore store;
  EXPECT_FALSE(store.dirty());
  // Deleting an absent key and clearing an empty store change nothing, so neither may cause a
  // save.
  store.DeleteKey("missing");
  store.DeleteAll();
  EXPECT_FALSE(store.dirty());
  store.SetInt("Coin", 3);
  EXPECT_TRUE(store.dirty());
  EXPECT_TRUE(store.Save());  // in memory: nothing to write, but it counts as saved
  EXPECT_FALSE(store.dirty());
  EXPECT_EQ(store.saveCount(), 1u);
  // Setting the value already held is no change.
  store.SetInt("Coin", 3);
  EXPECT_FALSE(store.dirty());
  // 3 and 3.f are the same number, but the entry's type changes, and the file records the type.
  store.SetFloat("Coin", 3.f);
  EXPECT_TRUE(store.dirty());
}

TEST_F(PrefStoreTest, DeletionsArePersisted) {
  {
    PrefStore store(file_, Logger());
    store.SetInt("a", 1);
    store.SetInt("b", 2);
    store.SetInt("c", 3);
    ASSERT_TRUE(store.Save());
    // Deletes after a first save, so "b" has to vanish from a file that already held it.
    store.DeleteKey("b");
    ASSERT_TRUE(store.Save());
  }
  {
    PrefStore store(file_, Logger());
    EXPECT_EQ(store.Keys(), (std::vector<std::string>{"a", "c"}));
    // Here the entries were loaded from disk, not set in this store; clearing them must still
    // count as a change and be written.
    store.DeleteAll();
    ASSERT_TRUE(store.Save());
  }
  EXPECT_TRUE(PrefStore(file_, Logger()).Keys().empty());
  EXPECT_TRUE(log_.empty()) << LogText();
}

TEST_F(PrefStoreTest, SaveKeepsThePreviousFileAsBackup) {
  PrefStore store(file_, Logger());
  store.SetInt("Coin", 1);
  ASSERT_TRUE(store.Save());
  EXPECT_FALSE(fs::exists(Sibling(".bak")));  // nothing older to keep yet
  store.SetInt("Coin", 2);
  ASSERT_TRUE(store.Save());
  store.SetInt("Coin", 3);
  ASSERT_TRUE(store.Save());
  // The backup trails by one save: after saving 1, 2 and 3, the main file holds 3 and the backup
  // 2.
  EXPECT_EQ(PrefStore(Sibling(".bak")).GetInt("Coin"), 2);
  EXPECT_EQ(PrefStore(file_).GetInt("Coin"), 3);
  // The temporary file must not remain after a completed save.
  EXPECT_FALSE(fs::exists(Sibling(".tmp")));
}

TEST_F(PrefStoreTest, SaveCreatesMissingParentDirectories) {
  // Neither "a" nor "b" exists yet, so the save has to create both levels.
  const fs::path nested = dir_ / "a" / "b" / "prefs.json";
  {
    PrefStore store(nested, Logger());
    store.SetInt("Level", 4);
    ASSERT_TRUE(store.Save());
  }
  EXPECT_EQ(PrefStore(nested).GetInt("Level"), 4);
}

TEST_F(PrefStoreTest, MissingFileIsAnEmptyStoreWithoutMessages) {
  PrefStore store(file_, Logger());
  EXPECT_TRUE(store.Keys().empty());
  EXPECT_FALSE(store.dirty());
  EXPECT_TRUE(log_.empty()) << LogText();
  // Only the lock that keeps a second copy of the game from writing the store.
  std::vector<std::string> names;
  // The path converts to std::string implicitly, which works where native paths are narrow
  // strings, as on POSIX.
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"prefs.json.lock"});
}

// Each unusable file is set aside with its bytes intact, reported naming the file and the
// problem, and replaced by the backup when there is a good one.
TEST_F(PrefStoreTest, UnusableFileIsSetAsideAndBackupUsed) {
  struct Case {
    const char* name;
    std::string text;
    const char* reason;  // expected in the log line
  };
  const std::string good = GoodFile(5);
  // "truncated" loses its last 7 bytes. In "garbage" the literal is split after \x7f because a hex
  // escape takes in every hex digit that follows, and the E of ELF is one. "multi-line" has its
  // stray comma on the third line, to show that the reported line number is counted.
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() - 7), "parse error at line 1, column"},
      {"garbage",
       "\x7f"
       "ELF\x01\x02 not json",
       "parse error at line 1, column 1"},
      {"multi-line", "{\n\"version\": 1,\n\"entries\": {,}\n}", "line 3, column"},
      {"empty", "", "the file is empty"},
      {"top-level array", "[1,2]", "found an array"},
      {"no version", R"({"entries":{}})", "missing \"version\""},
      {"newer version", R"({"version":2,"entries":{}})", "unsupported \"version\" 2"},
      {"entries not object", R"({"version":1,"entries":[]})", "\"entries\" must be an object"},
  };
  for (const Case& c : cases) {
    for (const bool withBackup : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (withBackup ? " with backup" : " without backup"));
      // Starts each round from an empty directory; otherwise set-aside files from earlier rounds
      // would break the count of one below. The previous round's store is already destroyed by
      // now.
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      log_.clear();
      WriteText(file_, c.text);
      if (withBackup) WriteText(Sibling(".bak"), GoodFile(77));

      PrefStore store(file_, Logger());
      // GoodFile(77) holds one key, Coin = 77. The default -1 tells an absent key from a recovered
      // one.
      EXPECT_EQ(store.GetInt("Coin", -1), withBackup ? 77 : -1);
      EXPECT_EQ(store.Keys().size(), withBackup ? 1u : 0u);
      EXPECT_EQ(store.dirty(), withBackup);  // recovered values are written back soon

      const auto aside = SetAsideFiles();
      ASSERT_EQ(aside.size(), 1u);
      EXPECT_EQ(ReadText(aside[0]), c.text);
      // The broken file is moved, not copied, so nothing stands at the main path until the next
      // save.
      EXPECT_FALSE(fs::exists(file_));
      ASSERT_FALSE(log_.empty());
      // The first line alone must name the file, the reason and the set-aside name. What was
      // loaded instead may be reported on a later line, so that is searched in the whole log.
      EXPECT_NE(log_[0].find(file_.string()), std::string::npos) << log_[0];
      EXPECT_NE(log_[0].find(c.reason), std::string::npos) << log_[0];
      EXPECT_NE(log_[0].find(aside[0].filename().string()), std::string::npos) << log_[0];
      EXPECT_NE(LogText().find(withBackup ? "from backup" : "starting empty"), std::string::npos)
          << LogText();

      if (withBackup) {
        ASSERT_TRUE(store.Save());
        EXPECT_EQ(PrefStore(file_).GetInt("Coin"), 77);
        // The broken main file was moved away before this save, so its text must not end up
        // replacing the good backup.
        EXPECT_EQ(PrefStore(Sibling(".bak")).GetInt("Coin"), 77);
      }
    }
  }
}

TEST_F(PrefStoreTest, DirectoryInPlaceOfTheFileIsRefusedAndLeftAlone) {
  // The directory has contents, so the last check can tell whether it was emptied or replaced.
  fs::create_directories(file_ / "inside");
  PrefStore store(file_, Logger());
  EXPECT_TRUE(store.Keys().empty());
  EXPECT_FALSE(store.writable());
  ASSERT_FALSE(log_.empty());
  EXPECT_NE(log_[0].find("'" + file_.string() + "' is a directory, not a file"), std::string::npos)
      << log_[0];
  EXPECT_TRUE(SetAsideFiles().empty());
  store.SetInt("Coin", 1);
  // The refusal lasts for the store's life: values can be set in memory, but Save reports failure.
  EXPECT_FALSE(store.Save());
  EXPECT_TRUE(fs::is_directory(file_ / "inside"));
}

TEST_F(PrefStoreTest, SecondSetAsideInTheSameSecondGetsACounter) {
  WriteText(file_, "first broken");
  { const PrefStore store(file_, Logger()); }
  WriteText(file_, "second broken");
  { const PrefStore store(file_, Logger()); }
  // Both broken files must survive; a name clash would let the second replace the first.
  const auto aside = SetAsideFiles();
  ASSERT_EQ(aside.size(), 2u);
  std::vector<std::string> contents = {ReadText(aside[0]), ReadText(aside[1])};
  // Directory iteration has no defined order, so the contents are sorted before comparing.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first broken", "second broken"}));
}

TEST_F(PrefStoreTest, MissingMainWithBackupLoadsTheBackup) {
  WriteText(Sibling(".bak"), GoodFile(9));
  PrefStore store(file_, Logger());
  EXPECT_EQ(store.GetInt("Coin"), 9);
  // The values came from the backup and the main file is still absent, so the store counts as
  // unsaved.
  EXPECT_TRUE(store.dirty());
  EXPECT_NE(LogText().find("from backup"), std::string::npos) << LogText();
}

TEST_F(PrefStoreTest, CorruptBackupAloneStartsEmptyAndIsSetAside) {
  WriteText(file_, "{");
  WriteText(Sibling(".bak"), "{\"version\":");
  PrefStore store(file_, Logger());
  EXPECT_TRUE(store.Keys().empty());
  EXPECT_NE(
      LogText().find("backup " + std::string("'") + Sibling(".bak").string() + "' is unusable too"),
      std::string::npos)
      << LogText();
  EXPECT_FALSE(fs::exists(Sibling(".bak")));
  // SetAsideFiles looks for another prefix, so the set-aside backup is searched for directly.
  bool bakAside = false;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    bakAside |= entry.path().filename().string().rfind("prefs.json.bak.corrupt-", 0) == 0;
  }
  EXPECT_TRUE(bakAside);
}

// A save interrupted before its rename leaves a tmp; the main file stays the data either way.
TEST_F(PrefStoreTest, LeftoverTmpIsIgnoredAndRemoved) {
  const std::string whole = GoodFile(999);
  // One leftover is complete and one is cut at 20 bytes. With a readable main file both are
  // treated alike: Coin stays 1, not 999.
  const std::string tmpCases[] = {whole, whole.substr(0, 20)};
  for (const std::string& tmpText : tmpCases) {
    SCOPED_TRACE(tmpText);
    log_.clear();
    WriteText(file_, GoodFile(1));
    WriteText(Sibling(".tmp"), tmpText);
    PrefStore store(file_, Logger());
    EXPECT_EQ(store.GetInt("Coin"), 1);
    EXPECT_FALSE(store.dirty());
    EXPECT_FALSE(fs::exists(Sibling(".tmp")));
    // Loading from the main file leaves the store clean, so its bytes must be untouched.
    EXPECT_EQ(ReadText(file_), GoodFile(1));
    EXPECT_NE(LogText().find("interrupted save"), std::string::npos) << LogText();
    EXPECT_TRUE(SetAsideFiles().empty());
  }
}

TEST_F(PrefStoreTest, LeftoverTmpDoesNotOverrideTheBackup) {
  WriteText(file_, "garbage");
  WriteText(Sibling(".bak"), GoodFile(2));
  WriteText(Sibling(".tmp"), GoodFile(999));
  PrefStore store(file_, Logger());
  // The temporary file is readable and holds 999, yet the backup's 2 wins once a main file has
  // existed.
  EXPECT_EQ(store.GetInt("Coin"), 2);
  EXPECT_FALSE(fs::exists(Sibling(".tmp")));
}

TEST_F(PrefStoreTest, InterruptedFirstSaveIsRecoveredFromAWholeTmp) {
  // With neither a main file nor a backup, the temporary file is the sole copy of the data, so a
  // whole one is taken over as the main file byte for byte.
  WriteText(Sibling(".tmp"), GoodFile(12));
  {
    PrefStore store(file_, Logger());
    EXPECT_EQ(store.GetInt("Coin"), 12);
    EXPECT_FALSE(fs::exists(Sibling(".tmp")));
    EXPECT_EQ(ReadText(file_), GoodFile(12));
  }
  // Removes the recovered main file so that the second half again starts with a temporary file
  // alone, this time cut short and unusable.
  fs::remove(file_);
  WriteText(Sibling(".tmp"), GoodFile(12).substr(0, 15));
  PrefStore store(file_, Logger());
  EXPECT_TRUE(store.Keys().empty());
  EXPECT_FALSE(fs::exists(Sibling(".tmp")));
}

TEST_F(PrefStoreTest, BadEntriesAreSkippedAndTheOriginalKept) {
  // Two of the twelve entries are good. 3000000000 exceeds the int32 maximum of 2147483647; 1e300
  // fits a double but not a float; -1e400 overflows even a double, and the message must still
  // quote it as written rather than as infinity.
  const std::string text = R"({"version":1,"entries":{
    "Coin": {"t":"int","v":120},
    "Speed": {"t":"float","v":2.5},
    "WrongTag": {"t":"bool","v":true},
    "IntAsText": {"t":"int","v":"12"},
    "IntTooBig": {"t":"int","v":3000000000},
    "IntFraction": {"t":"int","v":1.5},
    "FloatAsText": {"t":"float","v":"fast"},
    "FloatHuge": {"t":"float","v":1e300},
    "FloatBeyondDouble": {"t":"float","v":-1e400},
    "NoValue": {"t":"string"},
    "NotAnEntry": 5,
    "NullEntry": null
  }})";
  WriteText(file_, text);
  PrefStore store(file_, Logger());
  EXPECT_EQ(store.Keys(), (std::vector<std::string>{"Coin", "Speed"}));
  EXPECT_EQ(store.GetInt("Coin"), 120);
  EXPECT_EQ(store.GetFloat("Speed"), 2.5f);
  // Ten bad entries share one log line instead of producing ten.
  ASSERT_EQ(log_.size(), 1u) << LogText();
  EXPECT_NE(log_[0].find(file_.string()), std::string::npos);
  EXPECT_NE(log_[0].find("skipped 10 entries"), std::string::npos) << log_[0];
  // Every skipped key is named.
  for (const char* key : {"WrongTag", "IntAsText", "IntTooBig", "IntFraction", "FloatAsText",
                          "FloatHuge", "FloatBeyondDouble", "NoValue", "NotAnEntry", "NullEntry"}) {
    EXPECT_NE(log_[0].find("\"" + std::string(key) + "\": "), std::string::npos) << key;
  }
  // And why, in the store's own words.
  for (const char* reason : {
           R"("FloatBeyondDouble": float value -1e400 is outside the float range)",
           R"("NotAnEntry": expected {"t":type,"v":value}, found number 5)",
           R"("FloatAsText": type "float" but the value is the string "fast")",
           R"("FloatHuge": float value 1e+300 is outside the float range)",
           R"("IntAsText": type "int" but the value is a string)",
           R"("NullEntry": expected {"t":type,"v":value}, found null;)",
       }) {
    EXPECT_NE(log_[0].find(reason), std::string::npos) << reason << "\n" << log_[0];
  }
  const auto aside = SetAsideFiles();
  ASSERT_EQ(aside.size(), 1u);
  // Unlike an unusable file, this one is copied aside: the good entries still live in the
  // original, and the copy keeps the skipped ones once a save rewrites it.
  EXPECT_EQ(ReadText(aside[0]), text);
  EXPECT_EQ(ReadText(file_), text);  // still the data until the next save
}

TEST_F(PrefStoreTest, TickAutosavesAfterTheInterval) {
  PrefStore store(file_, Logger());
  store.Tick(10.0);
  EXPECT_EQ(store.saveCount(), 0u);  // clean: nothing happens
  EXPECT_FALSE(fs::exists(file_));

  store.SetInt("Coin", 1);
  store.Tick(20.0);  // first frame that sees the change
  // The interval, 3 seconds by default, runs from the tick that first saw the change: 22.9 is 2.9
  // after 20.0 and too early, 23.0 is due.
  store.Tick(22.9);
  EXPECT_FALSE(fs::exists(file_));
  store.Tick(23.0);
  EXPECT_FALSE(store.dirty());
  EXPECT_EQ(PrefStore(file_).GetInt("Coin"), 1);

  // Changes every frame are still saved once per interval, not postponed forever.
  store.setAutosaveInterval(0.45);
  for (int frame = 1; frame <= 20; ++frame) {  // 23.1 .. 25.0
    store.SetInt("Coin", 100 + frame);
    store.Tick(23.0 + frame * 0.1);
  }
  EXPECT_EQ(store.saveCount(), 4u);  // at 23.6, 24.2 and 24.8
  // The save at 24.8 is frame 18, hence 118. The change seen at 24.9 is due at 25.35, so the tick
  // at 25.3 leaves it and the one at 25.4 writes 120.
  EXPECT_EQ(PrefStore(file_).GetInt("Coin"), 118);
  store.Tick(25.3);
  EXPECT_TRUE(store.dirty());
  store.Tick(25.4);
  EXPECT_FALSE(store.dirty());
  EXPECT_EQ(PrefStore(file_).GetInt("Coin"), 120);
}

TEST_F(PrefStoreTest, UnwritablePathFailsSoftlyLogsOnceAndRetries) {
  // A regular file used as a parent directory makes the save fail whatever the user's rights;
  // permission bits would not stop root.
  const fs::path blocker = dir_ / "blocker";
  WriteText(blocker, "a regular file where a directory should be");
  const fs::path file = blocker / "prefs.json";
  PrefStore store(file, Logger());
  store.SetInt("Coin", 5);
  EXPECT_FALSE(store.Save());
  // A failed save must leave the store dirty, or the change would be forgotten and not retried.
  EXPECT_TRUE(store.dirty());
  ASSERT_EQ(log_.size(), 1u) << LogText();
  EXPECT_NE(log_[0].find(file.string()), std::string::npos) << log_[0];
  EXPECT_NE(log_[0].find("Not a directory"), std::string::npos) << log_[0];

  // Autosave keeps retrying without repeating the same line.
  store.Tick(0.0);
  // The tick at 0 starts the interval, and those at 3 and 6 each try and fail. A failed attempt
  // restarts the wait, so the next is due at 9.
  store.Tick(3.0);
  store.Tick(6.0);
  EXPECT_TRUE(store.dirty());
  EXPECT_EQ(log_.size(), 1u) << LogText();

  fs::remove(blocker);
  store.Tick(8.9);  // the last attempt was at 6: not yet
  EXPECT_TRUE(store.dirty());
  store.Tick(9.0);
  EXPECT_FALSE(store.dirty());
  EXPECT_EQ(PrefStore(file).GetInt("Coin"), 5);
  // Success after a failure adds one line, so the log shows that the trouble ended.
  ASSERT_EQ(log_.size(), 2u) << LogText();
  EXPECT_NE(log_[1].find("after the earlier failure"), std::string::npos) << log_[1];
}

TEST_F(PrefStoreTest, BackgroundSavesLandNewestLastAndKeepTheBackup) {
  {
    PrefStore store(file_, Logger());
    store.setBackgroundWrites(true);
    store.SetInt("Coin", 1);
    store.Tick(0.0);
    store.Tick(3.0);  // autosave: handed to the writer, the frame goes on
    // The store turns clean at the hand-over, possibly before the bytes are on disk; that is why
    // the file is read only after waiting.
    EXPECT_FALSE(store.dirty());
    store.WaitForBackgroundWrites();
    EXPECT_EQ(store.saveCount(), 1u);
    EXPECT_EQ(PrefStore(file_).GetInt("Coin"), 1);

    // A burst of saves: whatever the thread skipped, the newest text is the one on disk, and the
    // file it replaced became the backup.
    for (int coin = 2; coin <= 60; ++coin) {
      store.SetInt("Coin", coin);
      store.SaveInBackground();
    }
    store.WaitForBackgroundWrites();
    EXPECT_EQ(PrefStore(file_).GetInt("Coin"), 60);
    // How many of the burst's texts get written depends on timing. If just the last one is, the
    // backup holds 1; if all are, it holds 59. Any value between is fine, but not 60.
    EXPECT_LT(PrefStore(Sibling(".bak")).GetInt("Coin"), 60);
    EXPECT_GE(PrefStore(Sibling(".bak")).GetInt("Coin"), 1);

    // Save() waits for a write under way, so an older text never lands after its own.
    store.SetInt("Coin", 61);
    store.SaveInBackground();
    store.SetInt("Coin", 62);
    // No wait is needed before reading: when Save returns, 62 is on disk and the queued 61 can no
    // longer replace it.
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(PrefStore(file_).GetInt("Coin"), 62);

    store.SetInt("Coin", 63);
    store.SaveInBackground();  // still under way when the store closes
  }
  // The destructor has to finish the pending write, or 63 would be lost.
  EXPECT_EQ(PrefStore(file_).GetInt("Coin"), 63);
  EXPECT_TRUE(log_.empty()) << LogText();
}

TEST_F(PrefStoreTest, AFailedBackgroundSaveIsReportedAndRetried) {
  const fs::path blocker = dir_ / "blocker";
  WriteText(blocker, "a regular file where a directory should be");
  const fs::path file = blocker / "prefs.json";
  PrefStore store(file, Logger());
  store.setBackgroundWrites(true);
  store.SetInt("Coin", 5);
  store.SaveInBackground();
  store.WaitForBackgroundWrites();
  // Handing the text over had cleared the flag; the failure sets it again, so autosave picks the
  // change up. The wait above makes the outcome known before it is checked.
  EXPECT_TRUE(store.dirty());  // what it held is not on disk
  EXPECT_TRUE(store.saveFailing());
  ASSERT_EQ(log_.size(), 1u) << LogText();
  EXPECT_NE(log_[0].find("Not a directory"), std::string::npos) << log_[0];
  EXPECT_NE(log_[0].find("will retry"), std::string::npos) << log_[0];

  fs::remove(blocker);
  store.Tick(10.0);  // sees the store dirty again
  // 3 seconds after the tick at 10 the autosave is due, and it too goes through the background
  // writer, hence the wait.
  store.Tick(13.0);
  store.WaitForBackgroundWrites();
  EXPECT_FALSE(store.dirty());
  EXPECT_EQ(PrefStore(file).GetInt("Coin"), 5);
  ASSERT_EQ(log_.size(), 2u) << LogText();
  EXPECT_NE(log_[1].find("after the earlier failure"), std::string::npos) << log_[1];
}

TEST_F(PrefStoreTest, DestructionSavesPendingChanges) {
  {
    PrefStore store(file_, Logger());
    store.SetString("Name", "Ada");
  }
  EXPECT_EQ(PrefStore(file_).GetString("Name"), "Ada");
}

// Sets or clears an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied because the setenv or unsetenv below may invalidate the pointer from
    // getenv.
    if (const char* old = std::getenv(name)) old_ = old;
    // Null means unset, which differs from an empty value; the path test needs both.
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Not owned: the name must outlive this object, as the string literals used here do.
  const char* name_;
  // Empty when the variable was not set before, so the destructor removes it instead of leaving an
  // empty one.
  std::optional<std::string> old_;
};

TEST(PrefStoreDefaultPath, FollowsTheDataHomeThenHome) {
  struct Case {
    const char* dataHome;
    const char* home;
    const char* expected;
  };
  // The data home counts only when it is an absolute path. Unset, empty and relative values all
  // fall back to .local/share under the home directory.
  const Case cases[] = {
      {"/data", "/home/u", "/data/stackyard/prefs.json"},
      {nullptr, "/home/u", "/home/u/.local/share/stackyard/prefs.json"},
      {"", "/home/u", "/home/u/.local/share/stackyard/prefs.json"},
      {"relative/dir", "/home/u", "/home/u/.local/share/stackyard/prefs.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Both variables are restored at the end of each round. The path has to be worked out from the
    // environment at every call, or later cases would still see /data.
    const ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
    const ScopedEnv home("HOME", c.home);
    EXPECT_EQ(sy::DefaultPrefsPath(), fs::path(c.expected));
  }
}

}  // namespace
