#pragma once
// The desktop game: a window, one World ticked once per drawn frame, the
// renderer, and the platform input fed into the world.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/options.h"

struct GLFWwindow;

namespace sy {
class World;
namespace render {
class GlWindow;
class Renderer;
class Theme;
}  // namespace render
}  // namespace sy

namespace game {
class SiteFeed;
}

namespace sy::app {

class PointerFeed;
class PrefsCopy;
class SaveNotice;

// Exit codes of stackyard-app; 0-3 mean what they mean for `stackyard sim`.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;    // no window or GL context, a failed screenshot or save
inline constexpr int kExitUsage = 2;      // bad options or an unreadable input script
inline constexpr int kExitDataError = 3;  // the scene or the theme has errors
inline constexpr int kExitNoDisplay = 4;  // the launcher then runs the headless sim

class GameApp {
 public:
  // Everything up to the first frame; a failure returns null with a message.
  // `exitCode` tells which kind of failure it was.
  static std::unique_ptr<GameApp> Start(const AppOptions& options, std::string* error,
                                        int* exitCode);
  ~GameApp();

  // Runs until the window closes (or, with --frames, after N frames); returns the exit code.
  int Run();

  // Draws the current state again and writes it as PNG (rows top-down).
  // Installed as the game's screen capture (developer key P). False with a
  // message in the world's log.
  bool SaveScreenshot(const std::filesystem::path& path);

  World& world() { return *world_; }

 private:
  GameApp();
  bool Init(const AppOptions& options, std::string* error, int* exitCode);
  bool LoadSceneOrDemo(const std::filesystem::path& assets, const render::Theme& theme,
                       std::string* error);
  void Frame(float delta);
  void OnResize();
  void ToggleFullscreen();
  void PrintStats(bool summary, double wallSeconds);

  static void OnMouseButton(GLFWwindow* w, int button, int action, int mods);
  static void OnCursor(GLFWwindow* w, double x, double y);
  static void OnKey(GLFWwindow* w, int key, int scancode, int action, int mods);
  static void OnFramebufferSize(GLFWwindow* w, int width, int height);
  static void OnFocus(GLFWwindow* w, int focused);
  static void OnIconify(GLFWwindow* w, int iconified);

  AppOptions options_;
  std::unique_ptr<render::GlWindow> window_;
  std::unique_ptr<World> world_;
  std::unique_ptr<PointerFeed> pointer_;    // the mouse as the primary pointer
  std::unique_ptr<SaveNotice> saveNotice_;  // tells the player when progress is at risk
  std::unique_ptr<render::Renderer> renderer_;
  struct Script;
  std::unique_ptr<Script> script_;
  std::unique_ptr<PrefsCopy> prefsCopy_;  // --prefs-from
  std::unique_ptr<game::SiteFeed> feed_;  // --feed
  int fbWidth_ = 0, fbHeight_ = 0;
  // Windowed placement kept while fullscreen.
  bool fullscreen_ = false;
  int windowedX_ = 0, windowedY_ = 0, windowedW_ = 0, windowedH_ = 0;

  struct Timing {
    double sim = 0, draw = 0, present = 0, frame = 0;
    double collect = 0, shadow = 0, scene = 0, ui = 0;
    double worstFrame = 0, worstSim = 0;  // the slowest single frame and simulation step
    int drawCalls = 0;
    size_t instances = 0;
    int frames = 0;
  };
  Timing window_timing_;  // since the last stats line
  Timing total_timing_;   // the whole run, for the --frames summary
};

}  // namespace sy::app
