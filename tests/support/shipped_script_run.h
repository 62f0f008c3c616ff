#pragma once
// Options for playing a shipped input script (assets/input/) on the default
// scene from a fresh start, with preferences and saved data in `dir` so no run
// sees another's progress.
#include <filesystem>
#include <string>

#include "engine/sim_runner.h"

namespace stackyard_test {

inline const std::string kShippedAssets = STACKYARD_SOURCE_DIR "/assets";

inline sy::SimOptions ShippedScriptRun(const std::filesystem::path& dir, const std::string& script,
                                       double seconds, double frameDelta) {
  sy::SimOptions options;
  options.scene = kShippedAssets + "/scenes/default.json";
  options.inputScript = kShippedAssets + "/input/" + script;
  options.seconds = seconds;
  options.frameDelta = frameDelta;
  options.prefsPath = dir / "prefs.json";
  options.dataDir = dir / "data";
  return options;
}

}  // namespace stackyard_test
