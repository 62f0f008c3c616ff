#pragma once
// Command line of the desktop app.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sy::app {

struct AppOptions {
  int windowWidth = 540;  // portrait, like a phone held upright
  int windowHeight = 960;
  std::filesystem::path scene;        // empty: <assets>/scenes/default.json
  std::filesystem::path templateDir;  // empty: beside the scene
  std::filesystem::path prefs;        // empty: the user's default preference file
  std::filesystem::path prefsFrom;    // play on a copy of this file; never written
  std::filesystem::path dataDir;
  std::filesystem::path assetDir;  // empty: ./assets, else the source tree's
  uint64_t seed = 1;
  int frames = 0;                     // > 0: draw this many frames at 1/60 s, then exit
  std::filesystem::path inputScript;  // replayed in --frames mode
  std::filesystem::path screenshot;   // saved after the last frame
  bool printStats = false;            // one line of frame timings a second
  bool devKeys = false;               // developer keys C, P, Q (always on in debug builds)
  std::string shadows = "blob";       // blob, map or off
  int demoItems = 0;                  // > 0: show the built-in demo site with about this many items
  bool demoRunner = false;            // show the built-in runner road
  bool feed = false;                  // keep the site busy, as `stackyard sim --feed`
  bool help = false;
};

struct ParseResult {
  std::optional<AppOptions> options;
  std::string error;  // names the flag and value
};

ParseResult ParseOptions(const std::vector<std::string>& args);
std::string UsageText();

}  // namespace sy::app
