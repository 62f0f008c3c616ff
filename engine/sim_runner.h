#pragma once
// Headless runs: load a scene into a fresh world and step it with a fixed
// frame delta, optionally replaying an input script and writing state records.
// `stackyard sim` is a thin command line over RunSim; the desktop app and the
// autoplay bot reuse the same options and loop through SimHooks.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace sy {

class World;

struct SimOptions {
  std::filesystem::path scene;        // required
  std::filesystem::path templateDir;  // empty: DefaultTemplateDir(scene)
  // Empty: a fresh temporary file / directory, removed when the run ends, so
  // a run never touches a player's real progress unless asked to.
  std::filesystem::path prefsPath;
  std::filesystem::path dataDir;
  uint64_t seed = 1;
  double frameDelta = 1.0 / 60.0;  // seconds per frame
  // Exactly one of the two: a frame count, or simulated seconds (rounded to
  // whole frames).
  std::optional<int64_t> frames;
  std::optional<double> seconds;
  std::filesystem::path inputScript;  // JSON lines (engine/input_script.h); empty: none
  std::filesystem::path stateFile;    // JSON lines of state records; empty: none
  int64_t stateEvery = 0;             // a record after every K-th frame; 0: only at the end
  int screenWidth = 1080;
  int screenHeight = 1920;
  bool devKeys = false;  // developer shortcuts (C, P, Q); release builds need them asked for
};

// Points where a caller joins the run. All optional.
struct SimHooks {
  // After the world exists, before the scene loads (after the game start-up hooks).
  std::function<void(World&)> worldCreated;
  // After the scene loaded and started (Awake/OnEnable done), before the first frame.
  std::function<void(World&)> sceneLoaded;
  // Before each frame's tick, after the input script was fed; `frame` is the
  // frame about to run. Return false to end the run early.
  std::function<bool(World&, int64_t frame)> beforeFrame;
  // After each tick.
  std::function<void(World&)> afterFrame;
  // Each warning or recovery as it happens (a store set aside, loaded from its backup, a save
  // that failed): one line, e.g. "prefs: cannot save '/x/prefs.json': ...; will retry".
  std::function<void(const std::string&)> warning;
};

enum SimExit : int {
  kSimOk = 0,
  kSimFailed = 1,  // the environment failed (temporary files, the final save, ...)
  // Bad options, unreadable input script, unwritable state file, a preference store that cannot
  // be used (in use by another copy, not a regular file).
  kSimBadInput = 2,
  kSimSceneError = 3,  // the scene did not load
};

struct SimResult {
  int exitCode = kSimOk;
  std::string error;       // when exitCode != 0; may span several lines
  int64_t frames = 0;      // frames ticked
  double gameSeconds = 0;  // world time at the end (scaled by the game's timeScale)
  double simSeconds = 0;   // frames x frame delta
  double wallSeconds = 0;  // real time spent ticking
  double loadSeconds = 0;  // real time spent loading the scene
  // The slowest single tick (hooks and the input script not counted) and its frame index;
  // -1 when no frame ran. Shows a stall that the mean speed hides, e.g. an unlock's rebuild.
  double worstFrameSeconds = 0;
  int64_t worstFrame = -1;
  double speed() const { return wallSeconds > 0 ? simSeconds / wallSeconds : 0; }
  // "600 frames, 10.000 game seconds, 0.052104 wall seconds (load 0.003120), 11516.3x real time,
  // worst frame 0.213 ms (frame 0)"
  std::string Summary() const;
};

// Checks the options that do not need the file system; "" when fine.
std::string ValidateSimOptions(const SimOptions& options);

SimResult RunSim(const SimOptions& options, const SimHooks& hooks = {});

// Game start-up: code the game needs to run once per world before its first
// scene loads (global settings, services). The game registers it from its own
// sources at static-initialisation time; RunSim (and the desktop app) call
// RunGameStartup right after creating the world.
using GameStartupHook = std::function<void(World&)>;
void AddGameStartupHook(GameStartupHook hook);
void RunGameStartup(World& world);

}  // namespace sy
