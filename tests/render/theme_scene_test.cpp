// One palette: the default scene's colours come from assets/theme.json, so a
// copy of the assets with another ground colour in its theme draws another
// ground in the window, while everything the theme change leaves alone stays.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "render/image_io.h"

namespace sy::render {
namespace {

namespace fs = std::filesystem;

const fs::path kAssets = STACKYARD_SOURCE_DIR "/assets";

bool HasDisplay() {
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}

// The first frames of the default scene read from `assets`, as a picture.
Bitmap FirstFrame(const fs::path& assets, const fs::path& dir, const std::string& name) {
  const fs::path shot = dir / (name + ".png");
  const std::string command =
      "\"" STACKYARD_APP_PATH "\" --scene \"" + (assets / "scenes/default.json").string() +
      "\" --frames 2 --window 270x480 --screenshot \"" + shot.string() + "\" --prefs \"" +
      (dir / (name + "-prefs.json")).string() + "\" --data-dir \"" + (dir / "data").string() +
      "\" > \"" + (dir / (name + ".log")).string() + "\" 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  Bitmap img;
  std::string error;
  EXPECT_TRUE(LoadPng(shot, &img, &error)) << error;
  return img;
}

bool Sandy(const Bitmap::Rgba& p) {
  return p.r > 150 && p.r > p.g && p.g > p.b + 20;
}
bool Blue(const Bitmap::Rgba& p) {
  return p.b > p.r + 60 && p.b > p.g + 30;
}

TEST(ThemeScene, AnotherGroundColourInTheThemeRepaintsTheGroundAndNothingElse) {
  if (!HasDisplay()) GTEST_SKIP() << "no display";
  const fs::path dir =
      fs::temp_directory_path() / ("stackyard_theme_scene_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path copy = dir / "assets";
  fs::create_directories(copy);
  for (const char* part : {"scenes", "templates", "sprites", "theme.json"})
    fs::copy(kAssets / part, copy / part, fs::copy_options::recursive);
  std::string theme;
  {
    std::ifstream in(copy / "theme.json");
    theme.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string sand = "\"ground\": \"#E9D8A6\"";
  ASSERT_NE(theme.find(sand), std::string::npos) << "the shipped ground colour moved";
  theme.replace(theme.find(sand), sand.size(), "\"ground\": \"#3050C8\"");
  std::ofstream(copy / "theme.json") << theme;

  const Bitmap shipped = FirstFrame(kAssets, dir, "shipped");
  const Bitmap changed = FirstFrame(copy, dir, "changed");
  ASSERT_EQ(shipped.width, changed.width);
  ASSERT_EQ(shipped.height, changed.height);
  int sandToBlue = 0, same = 0, other = 0;
  for (int y = 0; y < shipped.height; ++y)
    for (int x = 0; x < shipped.width; ++x) {
      const Bitmap::Rgba a = shipped.At(x, y), b = changed.At(x, y);
      if (Sandy(a) && Blue(b)) {
        ++sandToBlue;
      } else if (a.r == b.r && a.g == b.g && a.b == b.b) {
        ++same;
      } else {
        ++other;
      }
    }
  const int all = shipped.width * shipped.height;
  // The open ground fills much of the first view; the paths, the player, the
  // money and the HUD keep their colours (edges and shadows may blend).
  EXPECT_GT(sandToBlue, all / 4) << sandToBlue << " of " << all;
  EXPECT_GT(same, all / 5) << same << " of " << all;
  EXPECT_LT(other, all / 5) << other << " of " << all;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace sy::render
