/*
 * Runs a scene without a window for a fixed number of frames and reports timing and outcome.
 * RunSim checks the options, prepares input script, directories and state file, then creates the
 * world, runs the startup hooks, loads the scene and ticks it. Problems found before the first
 * frame return at once with an exit code; a failed final save is reported in the finished result.
 * Game code registers its hooks with AddGameStartupHook before RunSim is called.
 */
#include "engine/sim_runner.h"

#include <stdlib.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "engine/input_script.h"
#include "engine/prefs.h"
#include "engine/scene_loader.h"
#include "engine/state_dump.h"
#include "engine/world.h"

namespace sy {

namespace {

// A function-local static is built on first use, so hooks can be added during static
// initialisation, whatever the order of the source files.
std::vector<GameStartupHook>& StartupHooks() {
  static std::vector<GameStartupHook> hooks;
  return hooks;
}

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
 public:
  static std::unique_ptr<TempDir> Create(std::string* error) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) {
      *error = "no temporary directory: " + ec.message();
      return nullptr;
    }
    // mkdtemp replaces the X characters in place, so afterwards `pattern` holds the real
    // directory's path.
    std::string pattern = (base / "stackyard-sim-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      *error = "cannot create a temporary directory under " + base.string();
      return nullptr;
    }
    return std::unique_ptr<TempDir>(new TempDir(pattern));
  }
  ~TempDir() {
    // With an error_code a failed removal is ignored; an exception leaving a destructor would end
    // the program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit TempDir(std::filesystem::path p) : path_(std::move(p)) {}
  std::filesystem::path path_;
};

SimResult Failure(int code, std::string error) {
  SimResult r;
  r.exitCode = code;
  r.error = std::move(error);
  return r;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Needs options that passed ValidateSimOptions, so exactly one of the two is set. Rounding to the
// nearest frame absorbs division error: 10 seconds at 0.02 gives 500 frames even if the quotient
// falls just below.
int64_t FrameCount(const SimOptions& o) {
  if (o.frames) return *o.frames;
  return static_cast<int64_t>(std::llround(*o.seconds / o.frameDelta));
}

}  // namespace

std::string SimResult::Summary() const {
  char buf[200];
  std::snprintf(buf, sizeof buf, "%lld frames, %.3f game seconds, %.6f wall seconds (load %.6f), ",
                static_cast<long long>(frames), gameSeconds, wallSeconds, loadSeconds);
  std::string out = buf;
  if (wallSeconds > 0) {
    std::snprintf(buf, sizeof buf, "%.1fx real time", speed());
    out += buf;
  } else {
    out += "too fast to time";
  }
  if (worstFrame >= 0) {
    std::snprintf(buf, sizeof buf, ", worst frame %.3f ms (frame %lld)", worstFrameSeconds * 1e3,
                  static_cast<long long>(worstFrame));
    out += buf;
  }
  return out;
}

// Returns the first problem found, or an empty string when the options can be used.
std::string ValidateSimOptions(const SimOptions& o) {
  if (o.scene.empty()) return "no scene file given";
  if (o.frames && o.seconds) return "give a frame count or a duration in seconds, not both";
  if (!o.frames && !o.seconds) return "give a frame count or a duration in seconds";
  // Written as !(x > 0) rather than x <= 0 so that NaN is refused too.
  if (!(o.frameDelta > 0) || !std::isfinite(o.frameDelta))
    return "the frame delta must be a positive number of seconds";
  if (o.frames && *o.frames < 0) return "the frame count must not be negative";
  if (o.seconds && (!(*o.seconds > 0) || !std::isfinite(*o.seconds)))
    return "the duration must be a positive number of seconds";
  // The cap keeps the quotient well inside the range llround can return in FrameCount.
  if (o.seconds && *o.seconds / o.frameDelta > 1e12) return "the duration is too long";
  if (o.stateEvery < 0) return "the state interval must not be negative";
  if (o.screenWidth <= 0 || o.screenHeight <= 0) return "the screen size must be positive";
  return {};
}

SimResult RunSim(const SimOptions& o, const SimHooks& hooks) {
  if (std::string e = ValidateSimOptions(o); !e.empty()) return Failure(kSimBadInput, e);

  std::optional<InputScript> script;
  if (!o.inputScript.empty()) {
    InputScript::Result loaded = InputScript::LoadFile(o.inputScript);
    if (!loaded) return Failure(kSimBadInput, loaded.error);
    script = std::move(*loaded.script);
  }

  // Declared before the world so that it is destroyed after it: the default preference file and
  // data directory still exist while the world shuts down. When both paths are given, no directory
  // is made and `temp` stays null.
  std::unique_ptr<TempDir> temp;
  if (o.prefsPath.empty() || o.dataDir.empty()) {
    std::string error;
    temp = TempDir::Create(&error);
    if (!temp) return Failure(kSimFailed, error);
  }
  WorldOptions wo;
  wo.seed = o.seed;
  // The option can switch developer keys on, but not off where WorldOptions already enables them.
  wo.devKeys = wo.devKeys || o.devKeys;
  wo.prefsPath = o.prefsPath.empty() ? temp->path() / "prefs.json" : o.prefsPath;
  wo.dataDir = o.dataDir.empty() ? temp->path() / "data" : o.dataDir;
  wo.screenWidth = static_cast<float>(o.screenWidth);
  wo.screenHeight = static_cast<float>(o.screenHeight);
  std::error_code ec;
  std::filesystem::create_directories(wo.dataDir, ec);
  if (ec)
    return Failure(kSimBadInput,
                   "cannot create the data directory " + wo.dataDir.string() + ": " + ec.message());

  std::ofstream state;
  if (!o.stateFile.empty()) {
    // Opened before the world exists, so an unwritable path fails before any scene is loaded.
    // Earlier content is discarded.
    state.open(o.stateFile, std::ios::binary | std::ios::trunc);
    if (!state) return Failure(kSimBadInput, "cannot write the state file " + o.stateFile.string());
  }

  SimResult result;
  {
    World world(wo);
    PrefStore& prefs = world.prefs();
    prefs.setBackgroundWrites(true);  // saves flush to the disk off the frame, as in the window
    if (!prefs.writable())
      return Failure(kSimBadInput, "cannot use the preference store: " + prefs.unusableReason());
    std::size_t noticesSeen = 0;
    // Passes on each preference notice once, by remembering how many have been seen. The count
    // advances even when no warning hook is set.
    const auto forwardNotices = [&] {
      if (prefs.noticeCount() == noticesSeen) return;  // the per-frame cost: one compare
      for (const PrefNotice& notice : prefs.NoticesSince(noticesSeen))
        if (hooks.warning) hooks.warning(notice.text);
      noticesSeen = prefs.noticeCount();
    };
    forwardNotices();
    world.input().SetScreenSize(o.screenWidth, o.screenHeight);
    // Startup hooks come first, then worldCreated, and both precede LoadScene, so whatever they
    // set up is in place when the scene is built.
    RunGameStartup(world);
    if (hooks.worldCreated) hooks.worldCreated(world);

    const auto loadStart = std::chrono::steady_clock::now();
    LoadOptions lo;
    lo.templateDir = o.templateDir;
    const LoadResult loaded = LoadScene(world, o.scene, lo);
    result.loadSeconds = SecondsSince(loadStart);
    if (!loaded) return Failure(kSimSceneError, loaded.Message());
    if (hooks.sceneLoaded) hooks.sceneLoaded(world);

    StateRecorder recorder;
    // Writes one compact JSON object per line. The replace handler substitutes invalid UTF-8 in
    // strings, where the default handler would throw in the middle of a run.
    const auto writeRecord = [&] {
      state << recorder.Record(world).dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    };
    const int64_t total = FrameCount(o);
    const float dt = static_cast<float>(o.frameDelta);
    int64_t lastRecorded = -1;
    const auto start = std::chrono::steady_clock::now();
    for (int64_t frame = 0; frame < total; ++frame) {
      // Input is fed before the tick that should see it. The frame number is clamped because Feed
      // takes an int while the loop counts in 64 bits.
      if (script)
        script->Feed(world.input(), static_cast<int>(std::min<int64_t>(frame, INT_MAX)),
                     world.time().unscaledTime);
      // Returning false ends the run before this frame is ticked, so it is not counted.
      if (hooks.beforeFrame && !hooks.beforeFrame(world, frame)) break;
      const auto tickStart = std::chrono::steady_clock::now();
      world.Tick(dt);
      const double tick = SecondsSince(tickStart);
      // The test for a negative index lets the first frame register even if its measured time is
      // zero.
      if (tick > result.worstFrameSeconds || result.worstFrame < 0) {
        result.worstFrameSeconds = tick;
        result.worstFrame = frame;
      }
      ++result.frames;
      forwardNotices();
      if (hooks.afterFrame) hooks.afterFrame(world);
      // `frames` is already incremented, so it counts completed frames: with an interval of 10 and
      // 25 frames, records follow frames 10 and 20.
      if (state.is_open() && o.stateEvery > 0 && result.frames % o.stateEvery == 0) {
        writeRecord();
        lastRecorded = result.frames;
      }
    }
    // Adds the final state unless the loop has just written it: 25 frames end with a record at 25,
    // while 20 frames get no duplicate. A run of zero frames still writes one record, since -1
    // differs from 0.
    if (state.is_open() && lastRecorded != result.frames) writeRecord();
    result.wallSeconds = SecondsSince(start);
    result.gameSeconds = world.time().time;
    result.simSeconds = world.time().unscaledTime;
    // The run's progress must reach the disk: a failed final save fails the run.
    forwardNotices();
    // Background writes are on, so the outcome is only known from this explicit save. A failure
    // sets the code and text but keeps the frame counts and timings.
    if (!prefs.Save()) {
      result.exitCode = kSimFailed;
      result.error = "the progress could not be saved to '" + prefs.file().string() +
                     "': " + prefs.lastSaveError();
    }
    noticesSeen = prefs.noticeCount();  // that failure is the error itself
  }
  if (state.is_open()) {
    // Buffered output may fail only when it reaches the disk, so the stream is flushed before its
    // state is tested.
    state.flush();
    if (!state)
      return Failure(kSimBadInput, "writing the state file " + o.stateFile.string() + " failed");
  }
  return result;
}

void AddGameStartupHook(GameStartupHook hook) {
  StartupHooks().push_back(std::move(hook));
}

// Hooks run in the order they were added, on every call.
void RunGameStartup(World& world) {
  for (const GameStartupHook& hook : StartupHooks()) hook(world);
}

}  // namespace sy
