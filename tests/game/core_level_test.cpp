// The level number on "Level", the level label, the level template by name,
// level changes, and the data-folder wipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/level_manager.h"
#include "core/m_coin.h"
#include "engine/prefs.h"
#include "engine/sinks.h"
#include "tests/game/core_scene.h"
#include "tests/game/core_temp_dir.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using testing::BuildCoreScene;
using testing::CoreScene;
using testing::RunFor;
using testing::TempDir;
using testing::WriteFile;

TEST(LevelCount, TeachingLevelsOnceThenTheLoop) {
  struct Case {
    int level, teach, loop, expected;
  };
  // Levels up to teach map to themselves; later ones give teach + 1 + (level - teach - 1) % loop.
  // With teach 2 and loop 3, level 7 gives 2 + 1 + 4 % 3 = 4, and level 9 gives 2 + 1 + 6 % 3 = 3.
  // For level -2 with teach -3 and loop 2 the same sum would be -2, so the result needs a floor of
  // 1.
  const Case cases[] = {
      {1, 2, 3, 1},
      {5, 2, 3, 5},
      {6, 2, 3, 3},
      {7, 2, 3, 4},
      {8, 2, 3, 5},
      {9, 2, 3, 3},
      {1, 0, 1, 1},
      {7, 0, 1, 1},
      {250, 0, 1, 1},
      // A damaged store: level 0 or below loads the first level, never template 0.
      {0, 0, 1, 1},
      {-2, 0, 1, 1},
      {-2, -3, 2, 1},
      // A loop below 1 counts as one template instead of dividing by zero.
      {9, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.level << " " << c.teach << " " << c.loop);
    EXPECT_EQ(LevelManager::LoadCountFor(c.level, c.teach, c.loop), c.expected);
  }
}

// The level copies in the scene (top-level nodes named after the template).
std::vector<sy::Node*> LevelCopies(const sy::World& w, const std::string& name = "Level1") {
  // Matches on the name alone and ignores the active flag, so being hidden does not exclude a copy
  // from the count.
  std::vector<sy::Node*> out;
  for (sy::Node* r : w.roots())
    if (r->name() == name) out.push_back(r);
  return out;
}

TEST(LevelStartUp, FirstLaunchShowsLevelOneAndCopiesTemplateOne) {
  sy::World world;
  const CoreScene s = BuildCoreScene(world);
  EXPECT_EQ(s.levelText->text, "Level1");
  // The fallback of -1 proves that start-up stored the 1 itself.
  EXPECT_EQ(world.prefs().GetInt("Level", -1), 1);
  EXPECT_FALSE(world.prefs().dirty());
  ASSERT_EQ(LevelCopies(world).size(), 1u);
  sy::Node* copy = s.level->insLevel.get();
  EXPECT_EQ(copy, LevelCopies(world)[0]);
  EXPECT_EQ(copy->position(), sy::Vec3(0, 0, 5));  // the template's own placement
  EXPECT_TRUE(copy->activeInHierarchy());
  // With these counts LoadCountFor gives template 1 for levels 1, 7 and 250 alike, as in the cases
  // above, so this scene needs no template but Level1.
  EXPECT_EQ(*LevelManager::teachCount, 0);
  EXPECT_EQ(*LevelManager::loopCount, 1);
}

TEST(LevelStartUp, AnyLevelLoadsTemplateOneAndOnlyTheLabelChanges) {
  sy::World world;
  // Stored before the scene is built, because start-up takes the level number from this key.
  world.prefs().SetInt("Level", 7);
  const CoreScene s = BuildCoreScene(world);
  EXPECT_EQ(s.levelText->text, "Level7");
  EXPECT_EQ(LevelCopies(world).size(), 1u);
}

TEST(LevelStartUp, AMissingTemplateIsLoggedAndTheGameRunsWithoutLevelContent) {
  sy::World world;
  // The name makes start-up ask for template Stage1, which was not added, so the lookup fails.
  const CoreScene s = BuildCoreScene(world, {.levelName = "Stage", .addLevelTemplate = false});
  ASSERT_GE(world.log().Count(), 1u);
  const std::string& line = world.log().Lines().front();
  EXPECT_NE(line.find("Stage1"), std::string::npos) << line;
  EXPECT_NE(line.find("level content not created"), std::string::npos) << line;
  EXPECT_FALSE(s.level->insLevel);
  // The label keeps its own Level prefix and does not follow the template name.
  EXPECT_EQ(s.levelText->text, "Level1");
  EXPECT_EQ(s.coinText->text, "0");  // the rest of start-up went on
  RunFor(world, 0.5f);
  // A level change meets the same missing template: the number still moves on, and insLevel stays
  // empty.
  s.level->OnLevelChange(false);
  EXPECT_EQ(s.levelText->text, "Level2");
  EXPECT_FALSE(s.level->insLevel);
}

TEST(LevelChange, AdvancingHidesTheOldCopyAtOnceAndDestroysItTenSecondsLater) {
  sy::World world;
  world.prefs().SetInt("Level", 3);
  const CoreScene s = BuildCoreScene(world);
  // A Ref turns false once its node is destroyed, so old can still be tested afterwards, where a
  // raw pointer would dangle.
  const sy::Ref<sy::Node> old = s.level->insLevel;
  s.level->OnLevelChange(false);
  EXPECT_EQ(LevelManager::Level(), 4);
  EXPECT_EQ(s.levelText->text, "Level4");
  ASSERT_TRUE(s.level->insLevel);
  EXPECT_NE(s.level->insLevel.get(), old.get());
  EXPECT_TRUE(s.level->insLevel->activeInHierarchy());
  EXPECT_FALSE(old->activeSelf());
  // The runs end at 9.9 s and 10.1 s, on either side of the ten-second delay, which leaves room
  // for the frame step.
  RunFor(world, 9.9f);
  EXPECT_TRUE(old);
  RunFor(world, 0.2f);
  EXPECT_FALSE(old);
  EXPECT_EQ(LevelCopies(world).size(), 1u);
}

TEST(LevelChange, JumpLevelSetsTheNumberAndRebuildsWithoutAnotherStep) {
  sy::World world;
  const CoreScene s = BuildCoreScene(world);
  const sy::Ref<sy::Node> old = s.level->insLevel;
  // The number given is the level to show: the rebuild must not add one and end at 6.
  LevelManager::JumpLevel(5);
  EXPECT_EQ(LevelManager::Level(), 5);
  EXPECT_EQ(s.levelText->text, "Level5");
  EXPECT_NE(s.level->insLevel.get(), old.get());
  EXPECT_FALSE(old->activeSelf());
}

TEST(LevelChange, NextLevelKeepsOnlyTheLevelNumber) {
  sy::World world;
  world.prefs().SetInt("Level", 4);
  const CoreScene s = BuildCoreScene(world);
  MCoin::Coin(900);
  world.prefs().SetInt("LEVELUPLEVEL0", 3);
  const sy::Ref<sy::Node> old = s.level->insLevel;
  LevelManager::NextLevel();
  // Has to come before the MCoin::Coin() call below: the Coin key is gone here and present again
  // after it.
  EXPECT_EQ(world.prefs().Keys(), std::vector<std::string>{"Level"});
  // The number stays at 4 while the copy is replaced, so this call rebuilds the current level and
  // does not advance.
  EXPECT_EQ(LevelManager::Level(), 4);
  EXPECT_EQ(s.levelText->text, "Level4");
  EXPECT_NE(s.level->insLevel.get(), old.get());
  EXPECT_EQ(MCoin::Coin(), 0);
  EXPECT_TRUE(world.prefs().HasKey("Coin"));
}

class ClearJsonTest : public ::testing::Test {
 protected:
  // root/data is the game's data folder; root/outside.txt sits beside it.
  TempDir root;
  // data is initialised from root, and prefsFile from data, in order of declaration, so these
  // members must not be reordered.
  fs::path data = root.path() / "data";
  fs::path prefsFile = data / "prefs.json";
};

TEST_F(ClearJsonTest, DeletesEveryFileBelowTheDataFolderAndLogsEach) {
  WriteFile(data / "saves" / "normal0.json", "{}");
  WriteFile(data / "saves" / "special3.json", "{}");
  sy::World world(testing::Folders(data));
  LevelManager::ClearJson();
  // The log starts with the number of files, then has one line per file, by name without its
  // folder. The comparison fixes the order too, normal0 before special3.
  const std::vector<std::string> expected{"2", "normal0.json has been deleted",
                                          "special3.json has been deleted"};
  EXPECT_EQ(world.log().Lines(), expected);
  EXPECT_FALSE(fs::exists(data / "saves" / "normal0.json"));
  EXPECT_FALSE(fs::exists(data / "saves" / "special3.json"));
}

TEST_F(ClearJsonTest, NothingOutsideTheFolderAndNotThePreferenceStoreIsTouched) {
  WriteFile(root.path() / "outside.txt", "keep");
  WriteFile(root.path() / "elsewhere" / "target.txt", "keep too");
  WriteFile(data / "normal1.json", "{}");
  WriteFile(data / "Stackyard_Screenshot" / "1080x1920" / "a.png", "png");
  // Both links lead out of the data folder. The wipe must remove the links themselves and must not
  // follow them to what they point to.
  fs::create_directory_symlink(root.path() / "elsewhere", data / "linked_folder");
  fs::create_symlink(root.path() / "outside.txt", data / "linked_file");
  {
    sy::World world(testing::Folders(data, prefsFile));
    world.prefs().SetInt("Level", 6);
    ASSERT_TRUE(world.prefs().Save());
    world.prefs().SetInt("Level", 7);
    ASSERT_TRUE(world.prefs().Save());  // leaves prefs.json.bak beside the file
    ASSERT_TRUE(fs::exists(data / "prefs.json.bak"));

    LevelManager::ClearJson();
    // normal1.json, a.png, linked_folder and linked_file make 4. The preference file, its backup
    // and the target.txt behind the link are not counted.
    EXPECT_EQ(world.log().Lines().front(), "4");  // the two links count as files
    EXPECT_FALSE(fs::exists(data / "normal1.json"));
    EXPECT_FALSE(fs::exists(data / "Stackyard_Screenshot" / "1080x1920" / "a.png"));
    // symlink_status does not follow the link, so this tests the link itself and not its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(data / "linked_folder")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(data / "linked_file")));
    EXPECT_EQ(world.prefs().GetInt("Level"), 7);
  }
  EXPECT_EQ(testing::ReadFile(root.path() / "outside.txt"), "keep");
  EXPECT_EQ(testing::ReadFile(root.path() / "elsewhere" / "target.txt"), "keep too");
  EXPECT_TRUE(fs::exists(data / "prefs.json.bak"));
  // A new world reads the store from disk, which shows that the file survived and not just the
  // values in memory.
  sy::World next(testing::Folders(data, prefsFile));
  EXPECT_EQ(next.prefs().GetInt("Level"), 7);
}

TEST_F(ClearJsonTest, WithoutADataFolderNothingHappens) {
  sy::World noFolder;  // no data folder: must not fall back to the working directory
  LevelManager::ClearJson();
  EXPECT_EQ(noFolder.log().Count(), 0u);
}

TEST_F(ClearJsonTest, AMissingDataFolderDoesNothing) {
  sy::World world(testing::Folders(data / "never_made"));
  LevelManager::ClearJson();
  // Not even a count of 0 is logged, unlike the wipe of a folder that exists, which logs its count
  // first.
  EXPECT_EQ(world.log().Count(), 0u);
}

}  // namespace
}  // namespace game
