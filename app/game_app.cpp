/*
 * Runs the game in a window. Start creates the app and has Init read the theme and input script,
 * open the window, then build the world, the renderer and the scene, each resting on the ones
 * before. Run polls events, lets Frame tick and draw the world, swaps buffers and paces live play.
 * The GLFW callbacks get back to the app through the window's user pointer and hand input to the
 * world. With a frame count set, each step has a fixed length, so the simulated time does not
 * depend on how fast the machine is.
 */
#include "app/game_app.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "app/demo_runner_scene.h"
#include "app/demo_scene.h"
#include "app/key_names.h"
#include "app/pointer_feed.h"
#include "app/prefs_copy.h"
#include "app/save_notice.h"
#include "core/screen_shot.h"
#include "engine/input.h"
#include "engine/input_script.h"
#include "engine/prefs.h"
#include "engine/scene_loader.h"
#include "engine/sim_runner.h"
#include "engine/sinks.h"
#include "engine/world.h"
#include "render/gl.h"
#include "render/gl_context.h"
#include "render/renderer.h"
#include "render/screenshot.h"
#include "render/theme.h"
#include "sim/site_feed.h"

namespace sy::app {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFramePeriod = 1.0 / 60.0;  // the frame cap
constexpr float kMaxFrameDelta = 0.1f;       // a stall never becomes a huge step
constexpr float kScriptedDelta = 1.f / 60.f;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Same search as `stackyard sim`: the option, $STACKYARD_ASSETS, the source
// tree this was built from, then ./assets.
std::filesystem::path FindAssetDir(const AppOptions& o) {
  if (!o.assetDir.empty()) return o.assetDir;
  // A variable that is set but empty counts as not set.
  if (const char* env = std::getenv("STACKYARD_ASSETS"); env && *env) return env;
  std::error_code ec;
  const std::filesystem::path built = std::filesystem::path(STACKYARD_SOURCE_DIR) / "assets";
  // With an error_code this returns false instead of throwing when the path cannot be examined,
  // and the search goes on.
  if (std::filesystem::is_directory(built, ec)) return built;
  return "assets";
}

// Works only after Init has stored the app in the window, which it does before registering the
// callbacks.
GameApp* Self(GLFWwindow* w) {
  return static_cast<GameApp*>(glfwGetWindowUserPointer(w));
}

}  // namespace

// Created only when an input script was given; Frame takes a null script_ to mean that there is
// none.
struct GameApp::Script {
  InputScript script;
};

// Returns null on failure. exitCode has a meaning only then: Init sets it ahead of the steps that
// may fail, so after a success it still holds a failure code. A partly built app is destroyed
// here, with some members still null.
std::unique_ptr<GameApp> GameApp::Start(const AppOptions& options, std::string* error,
                                        int* exitCode) {
  std::unique_ptr<GameApp> app(new GameApp());
  if (!app->Init(options, error, exitCode)) return nullptr;
  return app;
}

GameApp::GameApp() = default;

GameApp::~GameApp() {
  // The hook captures this app, so it is cleared before the members it uses are gone.
  game::ScreenShot::captureScreen = nullptr;
  // Drop GL objects while the context still exists.
  renderer_.reset();
  // Comes after the renderer, whose log callback holds a raw pointer to the world.
  world_.reset();
  window_.reset();
}

// The value last written to exitCode covers the steps that follow it: kExitFailure from the window
// to the renderer, kExitDataError for the scene and the feed. A branch with a different cause
// overwrites it before returning.
bool GameApp::Init(const AppOptions& options, std::string* error, int* exitCode) {
  options_ = options;
  const std::filesystem::path assets = FindAssetDir(options);
  const auto theme = render::Theme::LoadFile(assets / "theme.json");
  if (!theme) {
    *error = theme.error;
    *exitCode = kExitDataError;
    return false;
  }
  // Theme and script are both read before the window opens, so a bad file ends the start without a
  // window appearing.
  if (!options.inputScript.empty()) {
    auto loaded = InputScript::LoadFile(options.inputScript);
    if (!loaded) {
      *error = loaded.error;
      *exitCode = kExitUsage;
      return false;
    }
    script_ = std::make_unique<Script>(Script{std::move(*loaded.script)});
  }

  render::WindowSpec windowSpec;
  windowSpec.width = options.windowWidth;
  windowSpec.height = options.windowHeight;
  *exitCode = kExitFailure;
  window_ = render::GlWindow::Open(windowSpec, error);
  if (!window_) return false;
  GLFWwindow* w = window_->handle();
  glfwSetWindowUserPointer(w, this);
  glfwSetMouseButtonCallback(w, OnMouseButton);
  glfwSetCursorPosCallback(w, OnCursor);
  glfwSetKeyCallback(w, OnKey);
  glfwSetFramebufferSizeCallback(w, OnFramebufferSize);
  glfwSetWindowFocusCallback(w, OnFocus);
  glfwSetWindowIconifyCallback(w, OnIconify);
  // Scripted runs go as fast as they can; live play waits for vsync.
  glfwSwapInterval(options.frames > 0 ? 0 : 1);
  // The framebuffer is measured in pixels and can be larger than the window's own size on a scaled
  // display. The world and the renderer work with this size.
  glfwGetFramebufferSize(w, &fbWidth_, &fbHeight_);

  WorldOptions wo;
  wo.seed = options.seed;
  // The option can only switch developer keys on; a default that is already on stays on.
  wo.devKeys = wo.devKeys || options.devKeys;
  wo.prefsPath = options.prefs.empty() ? DefaultPrefsPath() : options.prefs;
  // This replaces the path chosen above, so prefsFrom wins when both options are given. The copy
  // object is a member so that it lasts as long as the app. Make returns an empty string on
  // success.
  if (!options.prefsFrom.empty()) {
    prefsCopy_ = std::make_unique<PrefsCopy>();
    if (std::string e = prefsCopy_->Make(options.prefsFrom); !e.empty()) {
      *error = e;
      *exitCode = kExitUsage;
      return false;
    }
    wo.prefsPath = prefsCopy_->path();
  }
  // The default folder sits beside the default preferences file, even when another preferences
  // path was chosen.
  wo.dataDir =
      options.dataDir.empty() ? DefaultPrefsPath().parent_path() / "data" : options.dataDir;
  wo.screenWidth = static_cast<float>(fbWidth_);
  wo.screenHeight = static_cast<float>(fbHeight_);
  std::error_code ec;
  // The return value is also false for a folder that already exists, so only ec shows a failure.
  std::filesystem::create_directories(wo.dataDir, ec);
  if (ec) {
    *error = wo.dataDir.string() + ": cannot create the data folder (" + ec.message() + ")";
    return false;
  }
  // Under a file-size limit a save then fails with an error the player is shown, instead of
  // the signal ending the game.
  std::signal(SIGXFSZ, SIG_IGN);
  world_ = std::make_unique<World>(wo);
  // Saves flush to the disk; off the frame, an unlock or an autosave never stalls drawing.
  world_->prefs().setBackgroundWrites(true);
  saveNotice_ = std::make_unique<SaveNotice>();
  pointer_ = std::make_unique<PointerFeed>(world_->input());
  // Uses both world_ and pointer_, so it has to follow their creation.
  OnResize();

  render::RendererOptions ro;
  ro.assetDir = assets;
  // Any value other than "map" or "off", an empty one included, gives blob shadows.
  ro.shadows = options.shadows == "map"   ? render::ShadowMode::Map
               : options.shadows == "off" ? render::ShadowMode::Off
                                          : render::ShadowMode::Blob;
  // A role the theme does not have keeps the renderer's own default colour.
  const auto color = [&](const char* role, Color fallback) {
    return theme.theme->Has(role) ? theme.theme->Get(role) : fallback;
  };
  ro.characters.defaultBody = color("worker", ro.characters.defaultBody);
  ro.characters.skin = color("skin", ro.characters.skin);
  ro.characters.accent = color("accent", ro.characters.accent);
  ro.characters.eye = color("eye", ro.characters.eye);
  World* worldPtr = world_.get();
  ro.log = [worldPtr](const std::string& line) {
    worldPtr->log().Log(line);
    std::fprintf(stderr, "stackyard-app: %s\n", line.c_str());
  };
  renderer_ = render::Renderer::Create(ro, error);
  if (!renderer_) return false;
  // The game's developer key saves what the window shows.
  game::ScreenShot::captureScreen = [this](const std::filesystem::path& path) {
    return SaveScreenshot(path);
  };
  *exitCode = kExitDataError;
  if (!LoadSceneOrDemo(assets, *theme.theme, error)) return false;
  // Attached once the scene is in place; an error here ends the start with the same exit code as a
  // bad scene.
  if (options.feed) {
    feed_ = std::make_unique<game::SiteFeed>();
    if (std::string e = feed_->Attach(*world_); !e.empty()) {
      *error = "--feed: " + e;
      return false;
    }
  }
  return true;
}

// Tries the runner demo, then the site demo, then a scene file. A scene named in the options must
// load or the start fails. The default scene may be absent, and the demo site then takes its
// place, but if it exists and does not load, that is an error too. RunGameStartup is skipped for
// demos asked for by option, yet has already run when the demo stands in for an absent file.
bool GameApp::LoadSceneOrDemo(const std::filesystem::path& assets, const render::Theme& theme,
                              std::string* error) {
  if (options_.demoRunner) {
    BuildDemoRunnerScene(*world_, theme);
    return true;
  }
  if (options_.demoItems > 0) {
    BuildDemoScene(*world_, theme, options_.demoItems);
    return true;
  }
  RunGameStartup(*world_);
  const std::filesystem::path scene =
      options_.scene.empty() ? assets / "scenes" / "default.json" : options_.scene;
  std::error_code ec;
  if (!options_.scene.empty() || std::filesystem::exists(scene, ec)) {
    LoadOptions lo;
    lo.templateDir = options_.templateDir;
    const LoadResult r = LoadScene(*world_, scene, lo);
    if (!r) {
      *error = r.Message();
      return false;
    }
    return true;
  }
  std::fprintf(stderr, "stackyard-app: %s not found; showing the built-in demo site\n",
               scene.string().c_str());
  BuildDemoScene(*world_, theme);
  return true;
}

void GameApp::OnMouseButton(GLFWwindow* w, int button, int action, int) {
  GameApp* self = Self(w);
  if (button != GLFW_MOUSE_BUTTON_LEFT || !self->pointer_) return;
  double x = 0, y = 0;
  // The button event carries no position, so it is asked for here, in the same window coordinates
  // that OnCursor receives.
  glfwGetCursorPos(w, &x, &y);
  if (action == GLFW_PRESS || action == GLFW_RELEASE)
    self->pointer_->Button(action == GLFW_PRESS, {x, y});
}

void GameApp::OnCursor(GLFWwindow* w, double x, double y) {
  if (GameApp* self = Self(w); self->pointer_) self->pointer_->Cursor({x, y});
}

void GameApp::OnKey(GLFWwindow* w, int key, int, int action, int) {
  GameApp* self = Self(w);
  if (action == GLFW_PRESS && key == GLFW_KEY_F11) self->ToggleFullscreen();
  // Escape only ever leaves fullscreen. Like F11 it is not swallowed: the game gets it as well if
  // KeyName has a name for it.
  if (action == GLFW_PRESS && key == GLFW_KEY_ESCAPE && self->fullscreen_) self->ToggleFullscreen();
  const std::string_view name = KeyName(key);
  // Repeats are dropped, so a key held down reaches the game as one press and one release.
  if (name.empty() || action == GLFW_REPEAT) return;
  if (action == GLFW_PRESS)
    self->world_->input().QueueKeyDown(name);
  else if (action == GLFW_RELEASE)
    self->world_->input().QueueKeyUp(name);
}

// The size arguments go unused because OnResize asks for both sizes itself.
void GameApp::OnFramebufferSize(GLFWwindow* w, int, int) {
  if (GameApp* self = Self(w); self->world_) self->OnResize();
}

// A player who switches away may never come back: progress goes to disk now.
void GameApp::OnFocus(GLFWwindow* w, int focused) {
  GameApp* self = Self(w);
  if (focused) return;
  // The button may be released while another window has the focus, and that release might not
  // arrive here.
  if (self->pointer_) self->pointer_->Lost();
  if (self->world_) self->world_->prefs().Save();
}

void GameApp::OnIconify(GLFWwindow* w, int iconified) {
  if (GameApp* self = Self(w); iconified && self->pointer_) self->pointer_->Lost();
}

// Passes the current sizes to the input and the pointer feed. The feed needs both because cursor
// events are in window units while the world's screen is in pixels: at a scale of 2, an 800 by 600
// window has a 1600 by 1200 framebuffer.
void GameApp::OnResize() {
  glfwGetFramebufferSize(window_->handle(), &fbWidth_, &fbHeight_);
  int windowWidth = 1, windowHeight = 1;
  glfwGetWindowSize(window_->handle(), &windowWidth, &windowHeight);
  world_->input().SetScreenSize(fbWidth_, fbHeight_);
  pointer_->SetSizes({windowWidth, windowHeight}, {fbWidth_, fbHeight_});
}

void GameApp::ToggleFullscreen() {
  GLFWwindow* w = window_->handle();
  if (!fullscreen_) {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    // Without a monitor or video mode nothing changes, and fullscreen_ keeps matching the window.
    if (!mode) return;
    // Stored before the switch, because afterwards GLFW reports the fullscreen geometry; the other
    // branch restores the window from these values.
    glfwGetWindowPos(w, &windowedX_, &windowedY_);
    glfwGetWindowSize(w, &windowedW_, &windowedH_);
    glfwSetWindowMonitor(w, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
  } else {
    glfwSetWindowMonitor(w, nullptr, windowedX_, windowedY_, windowedW_, windowedH_, 0);
  }
  fullscreen_ = !fullscreen_;
  glfwSwapInterval(options_.frames > 0 ? 0 : 1);
  OnResize();
}

bool GameApp::SaveScreenshot(const std::filesystem::path& path) {
  // The world is drawn again before the pixels are read, since the back buffer's content is
  // undefined after a swap and the hook may be called before this frame is drawn.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  renderer_->Render(*world_, fbWidth_, fbHeight_);
  std::string error;
  if (!render::SaveScreenshot(path, fbWidth_, fbHeight_, &error)) {
    world_->log().Log(error);
    std::fprintf(stderr, "stackyard-app: %s\n", error.c_str());
    return false;
  }
  world_->log().Log("screenshot saved: " + path.string());
  return true;
}

void GameApp::Frame(float delta) {
  const auto t0 = Clock::now();
  // Fed ahead of the tick, so that input due on this frame is already there when the world runs.
  if (script_) {
    script_->script.Feed(world_->input(), static_cast<int>(world_->time().frameCount),
                         world_->time().time);
  }
  world_->Tick(delta);
  if (feed_) feed_->AfterFrame(*world_);
  // The notice gets steady clock time and not world time, so its clock moves on at real speed in
  // scripted runs too.
  saveNotice_->Update(*world_, Seconds(t0.time_since_epoch()));
  const auto t1 = Clock::now();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  const render::FrameStats& s = renderer_->Render(*world_, fbWidth_, fbHeight_);
  const auto t2 = Clock::now();
  // Both records get the same amounts, but only window_timing_ is cleared between reports. Run
  // adds the present and whole-frame times after the swap. The renderer's times are in
  // milliseconds and are divided by 1000 to match the seconds kept here.
  for (Timing* t : {&window_timing_, &total_timing_}) {
    t->sim += Seconds(t1 - t0);
    t->worstSim = std::max(t->worstSim, Seconds(t1 - t0));
    t->draw += Seconds(t2 - t1);
    t->collect += s.collectMs / 1000;
    t->shadow += s.shadowMs / 1000;
    t->scene += s.sceneMs / 1000;
    t->ui += s.uiMs / 1000;
    t->drawCalls += s.drawCalls;
    t->instances += s.instances;
    ++t->frames;
  }
}

void GameApp::PrintStats(bool summary, double wallSeconds) {
  Timing& t = summary ? total_timing_ : window_timing_;
  if (t.frames == 0) return;
  // Multiplying a sum of seconds by ms gives the mean in milliseconds: 0.3 s over 60 frames is 0.3
  // * 1000 / 60 = 5 ms.
  const double n = t.frames, ms = 1000.0 / n;
  // "shown" counts frames per wall second (the cap holds it at 60); the work
  // a frame takes says how fast it could go uncapped.
  std::printf(
      "%s%d frames, %.1f shown/s | work %.2f ms a frame (%.0f fps uncapped): sim %.2f, draw %.2f "
      "(collect %.2f, shadow %.2f, scene %.2f, ui %.2f), present %.2f | %.1f draw calls, %.0f "
      "instances a frame | worst frame %.2f ms (sim %.2f)\n",
      summary ? "summary: " : "", t.frames, wallSeconds > 0 ? n / wallSeconds : 0.0, t.frame * ms,
      t.frame > 0 ? n / t.frame : 0.0, t.sim * ms, t.draw * ms, t.collect * ms, t.shadow * ms,
      t.scene * ms, t.ui * ms, t.present * ms, t.drawCalls / n,
      static_cast<double>(t.instances) / n, t.worstFrame * 1e3, t.worstSim * 1e3);
  // Flushed so that a line shows at once even when the output goes to a pipe or file.
  std::fflush(stdout);
  if (!summary) window_timing_ = Timing{};
}

int GameApp::Run() {
  GLFWwindow* w = window_->handle();
  const bool scripted = options_.frames > 0;
  auto last = Clock::now();
  auto nextFrame = last;
  const auto runStart = last;
  auto statsStart = last;
  int exitCode = kExitOk;
  for (int frame = 0; !glfwWindowShouldClose(w); ++frame) {
    glfwPollEvents();
    const auto frameStart = Clock::now();
    // A live step is the time since the previous frame began, limited to kMaxFrameDelta: after a
    // stall of 2.5 s the world moves on by 0.1 s.
    const float delta =
        scripted ? kScriptedDelta
                 : std::clamp(static_cast<float>(Seconds(frameStart - last)), 0.f, kMaxFrameDelta);
    last = frameStart;
    Frame(delta);

    // Frames count from 0, so with a limit of 3 the last one is frame 2.
    const bool lastFrame = scripted && frame + 1 >= options_.frames;
    // Has to come before the swap, while the back buffer still holds the frame just drawn.
    if (lastFrame && !options_.screenshot.empty()) {
      std::string error;
      if (!render::SaveScreenshot(options_.screenshot, fbWidth_, fbHeight_, &error)) {
        std::fprintf(stderr, "stackyard-app: %s\n", error.c_str());
        exitCode = kExitFailure;
      }
    }
    // The swap may block until vsync, so it is timed apart from the simulation and drawing.
    const auto presentStart = Clock::now();
    glfwSwapBuffers(w);
    const auto presentEnd = Clock::now();
    for (Timing* t : {&window_timing_, &total_timing_}) {
      t->present += Seconds(presentEnd - presentStart);
      t->frame += Seconds(presentEnd - frameStart);
      t->worstFrame = std::max(t->worstFrame, Seconds(presentEnd - frameStart));
    }
    // A report comes with the first frame that ends a second or more after the last one, so the
    // true length is passed on for the rate.
    if (options_.printStats && presentEnd - statsStart >= std::chrono::seconds(1)) {
      PrintStats(false, Seconds(presentEnd - statsStart));
      statsStart = presentEnd;
    }
    // Leaves only after the last frame has been presented and counted in the timings.
    if (lastFrame) break;
    if (!scripted) {
      // Vsync paces a 60 Hz display; this caps faster ones and vsync-less servers.
      nextFrame +=
          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFramePeriod));
      const auto now = Clock::now();
      // The deadline moves by whole periods, not from the moment of waking, so small oversleeps do
      // not add up. Once a deadline has passed, the schedule restarts from now; otherwise a 200 ms
      // stall would be followed by a burst of about a dozen unpaced frames.
      if (nextFrame < now)
        nextFrame = now;
      else
        std::this_thread::sleep_until(nextFrame);
    }
  }
  if (options_.printStats && scripted) PrintStats(true, Seconds(Clock::now() - runStart));
  // Reached after a failed screenshot as well, so progress is still saved; either failure makes
  // the exit code kExitFailure.
  if (!world_->prefs().Save()) {
    std::fprintf(stderr, "stackyard-app: the preferences could not be saved\n");
    exitCode = kExitFailure;
  }
  return exitCode;
}

}  // namespace sy::app
