// The desktop app end to end: scripted frames, screenshots, exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "engine/input.h"
#include "engine/render_components.h"
#include "engine/world.h"
#include "render/image_io.h"

namespace sy::render {
namespace {

namespace fs = std::filesystem;

// Starts the built desktop app as a child process through the shell and judges it from outside by
// exit code, printed text and saved screenshot. Input scripts, scenes and preference files are
// written to a folder of the test's own, named on the command line and removed afterwards. RunApp
// does the launching, except in the launcher test, which runs a different program and has its own
// helper. Tests that need a picture skip themselves when DISPLAY is unset or empty; the others
// have to pass without a window.
struct AppRun {
  int exitCode = -1;
  std::string output;  // stdout and stderr
};

// The arguments go through the shell as they are, so callers must quote paths themselves.
// envPrefix lands before the program name and can therefore be an env command. The log name holds
// the process id, which keeps test processes running side by side apart.
AppRun RunApp(const std::string& args, const std::string& envPrefix = "") {
  const fs::path log =
      fs::temp_directory_path() / ("stackyard_app_test_" + std::to_string(::getpid()) + ".log");
  const std::string command =
      envPrefix + " \"" STACKYARD_APP_PATH "\" " + args + " > \"" + log.string() + "\" 2>&1";
  const int status = std::system(command.c_str());
  AppRun r;
  // system returns a wait status and not the exit code; on Linux an exit with 2 arrives as 512.
  // Anything but a normal exit becomes -1, which matches no code expected here.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  {
    // The inner block closes the stream before the log is removed.
    std::ifstream in(log);
    r.output.assign(std::istreambuf_iterator<char>(in), {});
  }
  // With an error code the removal does not throw, so a leftover log cannot fail a test.
  std::error_code ec;
  fs::remove(log, ec);
  return r;
}

class App : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests in one process share this path. TearDown deletes the folder even after a failed
    // assertion or a skip, so the next test starts with an empty one.
    dir_ = fs::temp_directory_path() / ("stackyard_app_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Keeps a run's preferences and data inside the test folder. The leading space lets callers
  // append it straight to other arguments.
  std::string Private() const {
    return " --prefs \"" + (dir_ / "prefs.json").string() + "\" --data-dir \"" +
           (dir_ / "data").string() + "\"";
  }
  static bool HasDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
  }
  fs::path dir_;
};

TEST_F(App, ScriptedFramesSaveTheLastOneAsAScreenshot) {
  if (!HasDisplay()) GTEST_SKIP() << "no display";
  const fs::path shot = dir_ / "shot.png";
  const fs::path script = dir_ / "input.jsonl";
  // The temporary stream closes at the end of the statement, so the script is complete on disk
  // before the app starts. The event of frame 2 stands after that of frame 3, so a script out of
  // frame order has to be accepted.
  std::ofstream(script) << "{\"frame\":1,\"type\":\"down\",\"x\":100,\"y\":100}\n"
                           "{\"frame\":3,\"type\":\"up\",\"x\":120,\"y\":100}\n"
                           "{\"frame\":2,\"type\":\"key\",\"key\":\"C\"}\n";
  const AppRun r = RunApp("--demo 200 --frames 5 --window 270x480 --input \"" + script.string() +
                          "\" --screenshot \"" + shot.string() + "\"" + Private());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  Bitmap img;
  std::string error;
  ASSERT_TRUE(LoadPng(shot, &img, &error)) << error;
  EXPECT_EQ(img.width, 270);
  EXPECT_EQ(img.height, 480);
  // The site fills the view: the centre is not the clear colour (#CDE7F0).
  const Bitmap::Rgba c = img.At(135, 240);
  // Fails when all three channels are within 2 of the clear colour; one clearly different channel
  // is enough to pass.
  EXPECT_FALSE(std::abs(c.r - 0xCD) < 3 && std::abs(c.g - 0xE7) < 3 && std::abs(c.b - 0xF0) < 3);
}

// A scene file with a camera and a red box: the box shows where the camera
// projects it, so scene loading, the camera and the window agree.
TEST_F(App, LoadsTheSceneFileAndDrawsItThroughItsCamera) {
  if (!HasDisplay()) GTEST_SKIP() << "no display";
  const fs::path scene = dir_ / "scene.json";
  std::ofstream(scene) << R"({"format": 1, "objects": [
    {"name": "Cam", "tag": "MainCamera", "position": [3, 8, -9], "rotation": [35, -15, 0],
     "components": [{"type": "Camera", "fieldOfView": 40, "clearColor": "#336699"}]},
    {"name": "Sun", "rotation": [60, 20, 0], "components": [{"type": "DirectionalLight"}]},
    {"name": "Box", "position": [1, 0.5, 2],
     "components": [{"type": "MeshRenderer", "shape": "Box", "color": "#FF0000"}]}]})";
  const fs::path shot = dir_ / "scene.png";
  const AppRun r =
      RunApp("--scene \"" + scene.string() + "\" --frames 2 --window 270x480 --screenshot \"" +
             shot.string() + "\"" + Private());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  Bitmap img;
  std::string error;
  ASSERT_TRUE(LoadPng(shot, &img, &error)) << error;

  // Builds the same camera in this process to work out where the box should appear. Position,
  // angles and field of view must match the JSON above, and the screen size must match --window,
  // or the projected point moves off the box.
  World w;
  w.input().SetScreenSize(270, 480);
  Node* cam = w.CreateNode("Cam");
  cam->SetPosition({3, 8, -9});
  cam->SetEulerAngles({35, -15, 0});
  auto* camera = cam->AddComponent<Camera>();
  camera->fieldOfView = 40;
  const Vec3 s = camera->WorldToScreenPoint({1, 0.5f, 2});
  const Bitmap::Rgba box = img.AtScreen(s.x, s.y);
  // The box is lit, so its red may be much darker than FF; the test asks for a clear lead of red
  // over the other channels. The background is not shaded and must match #336699 exactly.
  EXPECT_TRUE(box.r > 60 && box.g < 30 && box.b < 30) << box.r << "," << box.g << "," << box.b;
  const Bitmap::Rgba corner = img.At(2, 2);
  EXPECT_TRUE(corner.r == 0x33 && corner.g == 0x66 && corner.b == 0x99)
      << corner.r << "," << corner.g << "," << corner.b;
}

// The runner road demo in the runner view: the player (strong blue) rides
// down the middle, and a drag to the right steers it right of the centre.
TEST_F(App, TheRunnerDemoSteersWithHorizontalDrags) {
  if (!HasDisplay()) GTEST_SKIP() << "no display";
  // Runs the demo with one input script and returns the mean x of the pixels in the player's blue
  // range. The checks inside are EXPECT because ASSERT needs a function returning void. Both calls
  // reuse the same file names, and opening the script for writing empties it first.
  const auto playerColumn = [&](const std::string& script) {
    const fs::path shot = dir_ / "runner.png", input = dir_ / "drag.jsonl";
    std::ofstream(input) << script;
    const AppRun r = RunApp("--demo-runner --frames 40 --window 270x480 --screenshot \"" +
                            shot.string() + "\" --input \"" + input.string() + "\"" + Private());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    Bitmap img;
    std::string error;
    EXPECT_TRUE(LoadPng(shot, &img, &error)) << error;
    double sum = 0;
    int count = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        const Bitmap::Rgba p = img.At(x, y);
        if (p.r < 70 && p.g > 80 && p.g < 150 && p.b > 120) {
          sum += x;
          ++count;
        }
      }
    EXPECT_GT(count, 100) << "no player in view";
    // Without matching pixels the result is 0, which avoids a division by zero; the count check
    // above has already failed the test by then.
    return count > 0 ? sum / count : 0.0;
  };
  const double still = playerColumn("");
  // The finger goes down at x = 100 and moves 4 pixels a frame, reaching 100 + 4 * 14 = 156 on
  // frame 19. It is not lifted, and the frames up to 40 leave time for the steering to show.
  std::string drag = "{\"frame\":5,\"type\":\"down\",\"x\":100,\"y\":200}\n";
  for (int f = 6; f < 20; ++f)
    drag += "{\"frame\":" + std::to_string(f) +
            ",\"type\":\"move\",\"x\":" + std::to_string(100 + 4 * (f - 5)) + ",\"y\":200}\n";
  const double steered = playerColumn(drag);
  // 135 is the middle of the 270 pixel wide window.
  EXPECT_NEAR(still, 135, 15);
  EXPECT_GT(steered, still + 20);
}

TEST_F(App, BadInputIsAClearErrorWithADistinctExitCode) {
  // The closing brace is missing, so parsing fails on the first line and the message must name
  // broken.jsonl:1.
  std::ofstream(dir_ / "broken.jsonl") << "{\"frame\":1,\"type\":\"down\"\n";
  std::ofstream(dir_ / "broken.json")
      << R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "NoSuchThing"}]}]})";
  std::ofstream(dir_ / "broken.json") << "{\"format\": 1, \"objects\": [{\"name\": \"A\", "
                                         "\"components\": [{\"type\": \"NoSuchThing\"}]}]}";
  struct Case {
    std::string args;
    int exitCode;
    const char* message;
  };
  // Code 2 stands for a bad command line or input script, 3 for a scene that does not load. The
  // test has no display check, so these errors must be reported ahead of the code 4 given when no
  // display exists. A screenshot needs --frames as well, and a file name that is nothing but .png
  // is refused.
  const Case cases[] = {
      {"--window 12x", 2, "--window"},
      {"--frobnicate", 2, "--frobnicate"},
      {"--frames 0", 2, "--frames"},
      {"--screenshot x.png", 2, "--frames"},
      {"--demo-runner=yes", 2, "--demo-runner"},
      {"--demo 5 --demo-runner", 2, "choose one"},
      {"--frames 2 --screenshot shot.jpg", 2, "does not end in .png"},
      {"--frames 2 --screenshot .png", 2, "does not end in .png"},
      {"--prefs a.json --prefs-from b.json", 2, "not both"},
      {"--frames 2 --prefs-from \"" + (dir_ / "missing.json").string() + "\"", 2, "missing.json"},
      {"--feed --demo 5", 2, "--feed"},
      {"--frames 2 --input \"" + (dir_ / "broken.jsonl").string() + "\"" + Private(), 2,
       "broken.jsonl:1"},
      {"--frames 2 --scene \"" + (dir_ / "broken.json").string() + "\"" + Private(), 3,
       "NoSuchThing"},
  };
  for (const Case& c : cases) {
    const AppRun r = RunApp(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
}

// A copy of a finished site, kept busy, with coins added by the developer key:
// the run saves its progress, but into the copy, never into the file.
TEST_F(App, PrefsFromPlaysOnACopyThatIsNeverWrittenBack) {
  if (!HasDisplay()) GTEST_SKIP() << "no display";
  const fs::path source = fs::path(STACKYARD_SOURCE_DIR) / "assets" / "prefs" / "full-site.json";
  const fs::path prefs = dir_ / "site.json";
  // The run gets a copy, so a failure of this test cannot damage the shared asset.
  fs::copy_file(source, prefs);
  // Reads in binary, so the comparison covers every byte and not just the parsed values.
  const auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = read(prefs);
  const fs::path script = dir_ / "coins.jsonl";
  std::ofstream(script) << "{\"frame\":1,\"type\":\"key\",\"key\":\"C\"}\n";
  const fs::path shot = dir_ / "busy.png";
  // Private() cannot be used here, because it adds --prefs, which the app refuses together with
  // --prefs-from. The data folder is therefore given by hand.
  const AppRun r = RunApp("--prefs-from \"" + prefs.string() + "\" --feed --dev-keys --frames 30 " +
                          "--screen 180x320 --input \"" + script.string() + "\" --screenshot \"" +
                          shot.string() + "\" --data-dir \"" + (dir_ / "data").string() + "\"");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(read(prefs), before);
  Bitmap img;
  std::string error;
  ASSERT_TRUE(LoadPng(shot, &img, &error)) << error;
  EXPECT_EQ(img.width, 180);  // --screen names the window size too
  EXPECT_EQ(img.height, 320);
}

// ./play without a display: help is the window's help; a game falls back to
// the simulation with the options the two share, said in one line.
TEST_F(App, TheLauncherPassesItsOptionsOnWithoutADisplay) {
  // Removing both display variables makes the launcher take its fallback even on a machine with a
  // screen.
  const std::string launch = "env -u DISPLAY -u WAYLAND_DISPLAY STACKYARD_BUILD_DIR=\"" +
                             std::string(STACKYARD_BINARY_DIR) +
                             "\" \"" STACKYARD_SOURCE_DIR "/tools/launch\" ";
  // Like RunApp, but for the launcher script; the log lies in the test folder and goes away with
  // it.
  const auto run = [&](const std::string& args) {
    const fs::path log = dir_ / "launch.log";
    const int status = std::system((launch + args + " > \"" + log.string() + "\" 2>&1").c_str());
    std::ifstream in(log);
    return std::pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                     std::string(std::istreambuf_iterator<char>(in), {}));
  };
  const auto [helpCode, help] = run("--help");
  EXPECT_EQ(helpCode, 0);
  EXPECT_NE(help.find("usage: stackyard-app"), std::string::npos) << help;
  // Asking for help must not start a simulation.
  EXPECT_EQ(help.find("stackyard sim:"), std::string::npos) << help;

  // --shadows has no meaning without a window and must be reported as left out, while --frames and
  // --prefs have to reach the simulation.
  const auto [code, out] =
      run("--frames 30 --shadows map --prefs \"" + (dir_ / "p.json").string() + "\"");
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("stackyard sim: 30 frames"), std::string::npos) << out;
  const size_t said = out.find("play: ");
  ASSERT_NE(said, std::string::npos) << out;
  // Cuts out the single line that starts at "play: ", so both hints must stand in that line and
  // not elsewhere in the output.
  const std::string line = out.substr(said, out.find('\n', said) - said);
  EXPECT_NE(line.find("--shadows"), std::string::npos) << line;   // what was left out
  EXPECT_NE(line.find("xvfb-run"), std::string::npos) << line;    // how to get a picture
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;  // that line and the summary
  EXPECT_TRUE(fs::exists(dir_ / "p.json"));                       // --prefs went on to the run
}

TEST_F(App, WithoutADisplayItSaysSoInOneLine) {
  // The prefix removes the display variables for the child alone, so this also works on a desktop
  // and leaves the other tests their display.
  const AppRun r = RunApp("--frames 1" + Private(), "env -u DISPLAY -u WAYLAND_DISPLAY");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_NE(r.output.find("no display"), std::string::npos) << r.output;
  // One newline means one line, so extra warnings or a usage text would fail here.
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
}

}  // namespace
}  // namespace sy::render
