#pragma once
// Plays a shipped input script (assets/input/) on the default scene from a
// fresh start, with preferences and saved data in a folder of its own so no
// run sees another's progress.
#include <string>

#include "engine/sim_runner.h"
#include "tests/game/core_temp_dir.h"

namespace stackyard_test {

inline const std::string kShippedAssets = STACKYARD_SOURCE_DIR "/assets";

// Empty when the run went through, else what stopped it.
inline std::string PlayShippedScript(const std::string& script, double seconds, double frameDelta,
                                     const sy::SimHooks& hooks) {
  const game::testing::TempDir dir;
  sy::SimOptions options;
  options.scene = kShippedAssets + "/scenes/default.json";
  options.inputScript = kShippedAssets + "/input/" + script;
  options.seconds = seconds;
  options.frameDelta = frameDelta;
  options.prefsPath = dir.path() / "prefs.json";
  options.dataDir = dir.path() / "data";
  const sy::SimResult result = sy::RunSim(options, hooks);
  return result.exitCode == sy::kSimOk ? std::string() : result.error;
}

}  // namespace stackyard_test
