// The default scene end to end through the `stackyard` program: coins from the
// developer key, a joystick walk into the shop area, a tap on the upgrade
// panel, and a faster walk afterwards, read back from the state records.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/fields.h"
#include "engine/scene_loader.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "progression/level_up_ui_control.h"
#include "tests/support/cli_run.h"

namespace game {
namespace {

const std::string kBinary = STACKYARD_BINARY_DIR "/stackyard";
const std::string kSource = STACKYARD_SOURCE_DIR;
const std::string kScene = kSource + "/assets/scenes/default.json";
const std::string kInput = kSource + "/tests/data/game/player/default_scene_input.jsonl";

// Where the input script presses (screen pixels).
const sy::Vec2 kWalkPress{540, 700};
const sy::Vec2 kUpgrade0Tap{305, 340};
const sy::Vec2 kWalkBackPress{540, 1300};

using stackyard_test::CliRun;
inline CliRun Stackyard(const std::vector<std::string>& args) {
  return stackyard_test::RunStackyard(args);
}

class DefaultSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("stackyard-default-scene-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
};

sy::Vec3 PlayerAt(const sy::Json& record) {
  const sy::Json& p = record["objects"]["PlayerRig/PlayerRoot"]["position"];
  return {p[0].get<float>(), p[1].get<float>(), p[2].get<float>()};
}

bool Shows(const sy::Json& record, const std::string& path) {
  return record["objects"].contains(path);
}

TEST_F(DefaultSceneTest, TheScriptedPressesLandOnWhatTheyAimAt) {
  sy::World world;
  const sy::LoadResult r = sy::LoadScene(world, kScene);
  ASSERT_TRUE(r) << r.Message();
  world.Tick(0.02f);
  sy::UISystem& ui = world.System<sy::UISystem>();
  EXPECT_FALSE(ui.IsPointerOverUI(kWalkPress));
  EXPECT_FALSE(ui.IsPointerOverUI(kWalkBackPress));
  LevelUpUIControl* panel = LevelUpUIControl::ins.get();
  ASSERT_NE(panel, nullptr);
  panel->OpenPanel(true);
  for (int i = 0; i < 30; ++i) world.Tick(0.02f);  // the panel has grown into place
  EXPECT_EQ(ui.ButtonAt(kUpgrade0Tap), panel->levelUpBtns[0].get());
  EXPECT_FALSE(ui.IsPointerOverUI(kWalkBackPress));
}

TEST_F(DefaultSceneTest, CoinsAWalkIntoTheShopAndAPurchaseMakeTheWalkFaster) {
  ASSERT_TRUE(std::filesystem::exists(kBinary)) << kBinary << " is missing: build `stackyard`";
  const std::string state = (dir_ / "state.jsonl").string();
  const std::string prefs = (dir_ / "prefs.json").string();
  const CliRun run =
      Stackyard({"sim", "--scene", kScene, "--dt", "0.02", "--frames", "220", "--input", kInput,
                 "--state", state, "--every", "10", "--prefs", prefs, "--dev-keys"});
  ASSERT_EQ(run.code, 0) << run.output;

  std::map<int, sy::Json> at;  // records by frame
  std::ifstream in(state);
  for (std::string line; std::getline(in, line);) {
    sy::Json j = sy::Json::parse(line);
    const int frame = j["frame"].get<int>();
    at[frame] = std::move(j);
  }
  for (int f : {30, 60, 70, 110, 140, 170, 180, 220}) ASSERT_TRUE(at.count(f)) << f;
  for (const auto& [frame, record] : at)
    for (const auto& line : record["log"]) EXPECT_NE(line, "not enough") << frame;

  // Five presses of C.
  EXPECT_EQ(at[30]["prefs"]["Coin"], 500);
  EXPECT_EQ(at[30]["prefs"]["LEVELUPLEVEL0"], 0);

  // Walking up the screen: 0.9 of full deflection at 0.36 per physics tick.
  const float before = glm::distance(PlayerAt(at[60]), PlayerAt(at[70])) / 10;
  EXPECT_NEAR(before, 0.9f * 0.36f, 1e-3f);

  // In the shop area with the panel open, then the purchase.
  const sy::Vec3 shop(10.45f, 0, 17.05f);
  EXPECT_LT(glm::distance(PlayerAt(at[110]), shop), 3);
  EXPECT_TRUE(Shows(at[110], "HUD/Canvas/LevelUp/Panel"));
  EXPECT_EQ(at[140]["prefs"]["LEVELUPLEVEL0"], 1);
  EXPECT_EQ(at[140]["prefs"]["Coin"], 0);
  const sy::Json& cost =
      at[140]["objects"]["HUD/Canvas/LevelUp/Panel/Page0/Upgrade0/Price/Cost"]["components"];
  ASSERT_FALSE(cost.empty());
  EXPECT_EQ(cost.back()["text"], "1000");
  // The card says what was bought and what the next level gives.
  const auto label = [&](int frame, const char* name) {
    const sy::Json& c =
        at[frame]["objects"][std::string("HUD/Canvas/LevelUp/Panel/Page0/Upgrade0/") + name]
          ["components"];
    return c.empty() ? sy::Json() : c.back()["text"];
  };
  EXPECT_EQ(label(110, "Level"), "Lv 0");
  EXPECT_EQ(label(110, "Next"), "Speed 18 \u2192 19");
  EXPECT_EQ(label(140, "Level"), "Lv 1");
  EXPECT_EQ(label(140, "Next"), "Speed 19 \u2192 20");

  // Walking back out: faster, and the panel closes behind the player.
  const float after = glm::distance(PlayerAt(at[170]), PlayerAt(at[180])) / 10;
  EXPECT_NEAR(after, 0.9f * 0.38f, 1e-3f);
  EXPECT_FALSE(Shows(at[180], "HUD/Canvas/LevelUp/Panel"));

  // The purchase is in the store file.
  std::ifstream saved(prefs);
  const sy::Json j = sy::Json::parse(saved);
  EXPECT_EQ(j["entries"]["LEVELUPLEVEL0"]["v"], 1);
  EXPECT_EQ(j["entries"]["Coin"]["v"], 0);
}

TEST_F(DefaultSceneTest, SceneAndItsTemplatesCheckClean) {
  ASSERT_TRUE(std::filesystem::exists(kBinary)) << kBinary << " is missing: build `stackyard`";
  std::vector<std::string> args{"scene", "check", kScene};
  for (const auto& entry : std::filesystem::directory_iterator(kSource + "/assets/templates"))
    if (entry.path().extension() == ".json") args.push_back(entry.path().string());
  ASSERT_GT(args.size(), 20u);
  const CliRun run = Stackyard(args);
  EXPECT_EQ(run.code, 0) << run.output;
}

}  // namespace
}  // namespace game
