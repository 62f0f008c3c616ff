// Colours that name theme entries ("@ground"): read from the theme beside the
// templates directory in scenes and templates alike, a changed theme gives
// changed colours, and a name the theme lacks (or a theme that cannot be
// read) is an error naming the file, the field and the value.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/palette.h"
#include "engine/render_components.h"
#include "engine/scene_loader.h"
#include "engine/template_store.h"
#include "engine/world.h"

namespace sy {
namespace {

// An assets folder of its own: scenes/, templates/ and theme.json.
class ScenePalette : public ::testing::Test {
 protected:
  // The process id and test name in the path keep tests that run at the same time out of each
  // other's files.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("stackyard_palette_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name()) /
           "assets";
    // Both folders must exist before the first Write, because an ofstream creates a file but not
    // the directories above it.
    std::filesystem::create_directories(dir_ / "scenes");
    std::filesystem::create_directories(dir_ / "templates");
    Write("templates/Tile.json", R"({"format": 1, "template": {"name": "Tile",
        "components": [{"type": "MeshRenderer", "color": "@path"}]}})");
    // The path colour carries eight digits, so its last pair, 80, gives the tile an alpha that the
    // six-digit ground colour does not spell out.
    Theme(R"({"version": 1, "colors": {"ground": "#E9D8A6", "path": "#D9C38C80"}})");
  }
  // dir_ ends in "assets", so its parent is the folder made for this test; removing only dir_
  // would leave that one behind.
  void TearDown() override { std::filesystem::remove_all(dir_.parent_path()); }

  void Write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // loader opens the file. An existing file is replaced, which lets tests swap the theme or
    // template.
    std::ofstream(dir_ / name) << text;
  }
  void Theme(const std::string& text) { Write("theme.json", text); }
  // The colour is pasted into the JSON unescaped, so it must hold no quotes or backslashes. Ground
  // is objects[0], the index that the expected error texts below rely on.
  std::filesystem::path Scene(const std::string& groundColour) {
    Write("scenes/s.json", R"({"format": 1, "objects": [
        {"name": "Ground", "components": [{"type": "MeshRenderer", "color": ")" +
                               groundColour + R"("}]},
        {"template": "Tile"}]})");
    return dir_ / "scenes/s.json";
  }
  // Neither lookup is checked for null, so call this only after a load that succeeded.
  static Color ColourOf(World& w, const char* path) {
    return w.Find(path)->GetComponent<MeshRenderer>()->color;
  }

  std::filesystem::path dir_;
};

TEST_F(ScenePalette, SceneAndTemplateColoursComeFromTheThemeAndFollowItsChanges) {
  {
    World w;
    const LoadResult r = LoadScene(w, Scene("@ground"));
    ASSERT_TRUE(r) << r.Message();
    EXPECT_EQ(ColourOf(w, "Ground"), *ParseHexColor("#E9D8A6"));
    EXPECT_EQ(ColourOf(w, "Tile"), *ParseHexColor("#D9C38C80"));  // alpha kept
  }
  // The theme is rewritten after the first world is gone, and the second load must read it again:
  // colours kept from the first load would still give #E9D8A6 for Ground.
  Theme(R"({"colors": {"ground": "#102030", "path": "#405060"}})");
  World w;
  const LoadResult r = LoadScene(w, Scene("@ground"));
  ASSERT_TRUE(r) << r.Message();
  EXPECT_EQ(ColourOf(w, "Ground"), *ParseHexColor("#102030"));
  EXPECT_EQ(ColourOf(w, "Tile"), *ParseHexColor("#405060"));
  // A template copied later reads the same theme.
  EXPECT_EQ(w.templates().Instantiate("Tile")->GetComponent<MeshRenderer>()->color,
            *ParseHexColor("#405060"));
}

TEST_F(ScenePalette, ABadNameOrThemeIsAnErrorNamingFileFieldAndValue) {
  struct Case {
    const char* what;
    const char* theme;  // null: no theme file
    const char* colour;
    const char* expected;
  };
  const Case cases[] = {
      {"unknown name", R"({"colors": {"ground": "#E9D8A6", "path": "#D9C38C"}})", "@grund",
       "s.json: objects[0].components[0].color: unknown theme colour \"@grund\": "},
      {"near match", R"({"colors": {"ground": "#E9D8A6", "path": "#D9C38C"}})", "@grund",
       "has no colors.grund (did you mean \"@ground\"?)"},
      {"no theme file", nullptr, "@ground",
       "color: \"@ground\" names a theme colour, but the theme cannot be used: "},
      {"broken theme colour", R"({"colors": {"ground": "#E9D8", "path": "#D9C38C"}})", "@ground",
       "theme.json: colors.ground: \"#E9D8\" is not a"},
      {"theme without colours", R"({"colours": {}})", "@ground", "expected a \"colors\" object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the theme left by SetUp or the previous case, so the null case really runs without
    // one; removing an absent file is no error.
    std::filesystem::remove(dir_ / "theme.json");
    if (c.theme) Theme(c.theme);
    World w;
    const LoadResult r = LoadScene(w, Scene(c.colour));
    ASSERT_FALSE(r);
    EXPECT_NE(r.Message().find(c.expected), std::string::npos) << r.Message();
    EXPECT_TRUE(w.roots().empty()) << "nothing is left behind";
  }
}

TEST_F(ScenePalette, AnUnknownNameInATemplateNamesTheTemplateFile) {
  // The scene's own "@ground" is still in the theme, so the misspelt name in the template is the
  // only cause of failure.
  Write("templates/Tile.json", R"({"format": 1, "template": {"name": "Tile",
      "components": [{"type": "MeshRenderer", "color": "@paht"}]}})");
  World w;
  const LoadResult r = LoadScene(w, Scene("@ground"));
  ASSERT_FALSE(r);
  EXPECT_NE(r.Message().find("Tile.json: template.components[0].color: unknown theme colour "
                             "\"@paht\""),
            std::string::npos)
      << r.Message();
  // `scene check` on the template file alone reads the same theme.
  const LoadResult check = CheckSceneFile(dir_ / "templates/Tile.json");
  EXPECT_NE(check.Message().find("did you mean \"@path\""), std::string::npos) << check.Message();
}

}  // namespace
}  // namespace sy
