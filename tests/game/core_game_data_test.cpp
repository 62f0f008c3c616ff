// Record files in the data folder and the typed preference wrappers.
#include <gtest/gtest.h>

#include <string>

#include "core/game_data.h"
#include "core/level_manager.h"
#include "engine/prefs.h"
#include "engine/sinks.h"
#include "engine/world.h"
#include "tests/game/core_temp_dir.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A record with fields, as a caller of GameData would define one.
struct ScoreRecord {
  int best = 0;
  std::string name;
  friend bool operator==(const ScoreRecord&, const ScoreRecord&) = default;
};
// The json library finds this function and from_json by argument-dependent lookup, so both must
// stay in the namespace of ScoreRecord.
void to_json(nlohmann::json& j, const ScoreRecord& r) {
  j = {{"best", r.best}, {"name", r.name}};
}
// at() throws on a missing key and get_to() on a wrong type; the corrupt-file cases below depend
// on both.
void from_json(const nlohmann::json& j, ScoreRecord& r) {
  j.at("best").get_to(r.best);
  j.at("name").get_to(r.name);
}

// Gives each test its own folder as the data folder. GameData calls take no world argument and act
// on the one built here. dir is declared before world because world is initialised from its path,
// and so it also outlives world.
class GameDataTest : public ::testing::Test {
 protected:
  TempDir dir;
  sy::World world{testing::Folders(dir.path())};
};

TEST_F(GameDataTest, EmptyRecordIsWrittenAsAnEmptyObjectAndReadsBack) {
  ASSERT_TRUE(GameData::SaveNormalData(NormalData{}, JsonName::normal, 0));
  const fs::path file = dir.path() / "normal0.json";
  EXPECT_EQ(GameData::SavePath(JsonName::normal, 0), file);
  EXPECT_EQ(nlohmann::json::parse(ReadFile(file)), nlohmann::json::object());
  EXPECT_TRUE(GameData::LoadNormalData<NormalData>(JsonName::normal, 0).has_value());
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST_F(GameDataTest, RecordsRoundTripByKindAndIndexAndASaveReplacesTheFile) {
  // Kind and index together form the file name, special3 or normal3, so records of two kinds can
  // share an index.
  ASSERT_TRUE(GameData::SaveNormalData(ScoreRecord{12, "Ada"}, JsonName::special, 3));
  ASSERT_TRUE(GameData::SaveNormalData(ScoreRecord{40, "Bo"}, JsonName::normal, 3));
  ASSERT_TRUE(GameData::SaveNormalData(ScoreRecord{41, "Cy"}, JsonName::normal, 3));
  EXPECT_TRUE(fs::exists(dir.path() / "special3.json"));
  EXPECT_EQ(GameData::LoadNormalData<ScoreRecord>(JsonName::special, 3), (ScoreRecord{12, "Ada"}));
  EXPECT_EQ(GameData::LoadNormalData<ScoreRecord>(JsonName::normal, 3), (ScoreRecord{41, "Cy"}));
  // Indented text, so a person can read the file.
  EXPECT_NE(ReadFile(dir.path() / "normal3.json").find("\n    \"best\": 41"), std::string::npos);
}

TEST_F(GameDataTest, MissingFileGivesNoneAndCreatesNothing) {
  // The preset text shows whether the load writes to error. A missing file does not count as a
  // failure, so neither this text nor the log may change.
  std::string error = "untouched";
  EXPECT_FALSE(GameData::LoadNormalData<SpecialData>(JsonName::special, 7, &error).has_value());
  EXPECT_EQ(error, "untouched");
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_EQ(world.log().Count(), 0u);
}

TEST_F(GameDataTest, CorruptFileIsReportedByNameAndKeptAsideNotLost) {
  struct Case {
    const char* text;
    const char* why;  // part of the message
  };
  // The first two rows fail in the parser. The next two parse but have the wrong type, an array
  // for the record or a string for best. The last lacks best, so the message has to name that key.
  const Case cases[] = {
      {"{\"best\": 5, \"name\": ", "not valid JSON"},
      {"", "not valid JSON"},
      {"[1, 2]", "type"},
      {"{\"best\": \"five\", \"name\": \"x\"}", "type"},
      {"{\"name\": \"x\"}", "best"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const fs::path file = dir.path() / "normal1.json";
    // Also removes the .corrupt copy of the previous case; with that name taken, the next copy
    // would get a suffix and the check below would read the old text.
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
    WriteFile(file, c.text);
    const size_t logBefore = world.log().Count();

    std::string error;
    EXPECT_FALSE(GameData::LoadNormalData<ScoreRecord>(JsonName::normal, 1, &error).has_value());
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    // A failed load adds a single log line, the same text that the caller gets in error.
    ASSERT_EQ(world.log().Count(), logBefore + 1);
    EXPECT_EQ(world.log().Lines().back(), error);

    // The text survives beside the file, and a fresh save does not touch it.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(ReadFile(file.string() + ".corrupt"), c.text);
    ASSERT_TRUE(GameData::SaveNormalData(ScoreRecord{1, "new"}, JsonName::normal, 1));
    EXPECT_EQ(ReadFile(file.string() + ".corrupt"), c.text);
  }
}

TEST_F(GameDataTest, ASecondCorruptCopyDoesNotReplaceTheFirst) {
  const fs::path file = dir.path() / "special2.json";
  WriteFile(file, "first broken");
  EXPECT_FALSE(GameData::LoadNormalData<SpecialData>(JsonName::special, 2).has_value());
  // The first load moved the broken file away, so this creates a new one under the same name.
  WriteFile(file, "second broken");
  EXPECT_FALSE(GameData::LoadNormalData<SpecialData>(JsonName::special, 2).has_value());
  // The oldest copy keeps the plain .corrupt name and the next takes .corrupt-1, so repeated
  // failures do not overwrite earlier text.
  EXPECT_EQ(ReadFile(file.string() + ".corrupt"), "first broken");
  EXPECT_EQ(ReadFile(file.string() + ".corrupt-1"), "second broken");
}

TEST_F(GameDataTest, UnreadableEntryIsReportedAndLeftInPlace) {
  // The path exists but cannot be read as a file. Unlike a file with bad content, such an entry is
  // not moved aside.
  fs::create_directories(dir.path() / "normal4.json");  // a folder where the file should be
  std::string error;
  EXPECT_FALSE(GameData::LoadNormalData<NormalData>(JsonName::normal, 4, &error).has_value());
  EXPECT_NE(error.find("normal4.json"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_directory(dir.path() / "normal4.json"));
  // Saving over a folder fails with a message instead of throwing.
  EXPECT_FALSE(GameData::SaveNormalData(NormalData{}, JsonName::normal, 4, &error));
  EXPECT_NE(error.find("normal4.json"), std::string::npos) << error;
}

TEST(GameDataNoFolder, SavingWithoutADataFolderFailsWithAMessage) {
  sy::World world;  // no data folder configured
  std::string error;
  EXPECT_FALSE(GameData::SaveNormalData(NormalData{}, JsonName::normal, 0, &error));
  EXPECT_NE(error.find("no persistent data folder"), std::string::npos) << error;
  EXPECT_FALSE(GameData::LoadNormalData<NormalData>(JsonName::normal, 0).has_value());
}

TEST(GameDataPrefs, DefaultsWithoutStoringAndSavedValuesAreSharedWithTheLevel) {
  sy::World world;
  EXPECT_EQ(GameData::GetPlayerPrefs(Prefs::Level, 5), 5);
  EXPECT_FALSE(world.prefs().HasKey("Level"));

  GameData::SavaPlayerPrefs(Prefs::Level, 2);
  EXPECT_FALSE(world.prefs().dirty());  // saved at once
  EXPECT_EQ(GameData::GetPlayerPrefs(Prefs::Level, 5), 2);
  // LevelManager reads the same Level key, so a value saved through GameData is the level it
  // reports.
  EXPECT_EQ(LevelManager::Level(), 2);

  // Each save replaces both the value and its type under the one key: the int 2, then 1.5, then
  // text. That is why the int getter at the end falls back to its default of 9.
  GameData::SavaPlayerPrefs(Prefs::Level, 1.5f);
  EXPECT_EQ(GameData::GetPlayerPrefs(Prefs::Level, 0.f), 1.5f);
  GameData::SavaPlayerPrefs(Prefs::Level, std::string("two"));
  EXPECT_EQ(GameData::GetPlayerPrefs(Prefs::Level, std::string("none")), "two");
  // Another type under the key reads as absent for this getter.
  EXPECT_EQ(GameData::GetPlayerPrefs(Prefs::Level, 9), 9);
}

}  // namespace
}  // namespace game
