// `stackyard sim`: flags -> SimOptions -> RunSim.
#include <unistd.h>

#include <algorithm>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/navmesh.h"
#include "engine/sim_runner.h"
#include "sim/site_feed.h"
#include "tools/cli/commands.h"

namespace sy::cli {

namespace {

// Turns the sim flags into options, runs the simulation and reports the outcome. SimCommand parses
// each flag, then checks combinations, fills in the default scene and an optional temporary prefs
// copy, and finally calls RunSim with hooks. This list is both the set of accepted flags and the
// pool for spelling suggestions. A flag added here also needs a branch in SimCommand, or it would
// swallow its value and do nothing.
const std::vector<std::string> kSimFlags = {
    "--scene",  "--templates", "--prefs", "--data-dir", "--seed",      "--dt",
    "--frames", "--seconds",   "--input", "--state",    "--every",     "--screen",
    "--window", "--dev-keys",  "--help",  "--feed",     "--prefs-from"};

// Succeeds only if the number fills the whole text: "12" passes, while "12x", " 12" and "+12"
// fail. The target may be written even on failure, as "12x" stores 12 before the end check rejects
// it.
template <class T>
bool ParseWhole(const std::string& text, T* out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *out);
  return ec == std::errc() && ptr == end && !text.empty();
}

// strtod skips leading blanks, so they are refused up front. The end check rejects trailing text,
// and isfinite rejects "inf", "nan" and overflow such as "1e999".
bool ParseNumber(const std::string& text, double* out) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
  char* end = nullptr;
  *out = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(*out);
}

// Splits at the first 'x': "1080x1920" gives 1080 and 1920. In "1x2x3" the height part is "2x3",
// which ParseWhole refuses, and a missing side fails as empty text. Both sides must lie in 1 to
// 100000.
bool ParseScreen(const std::string& text, int* width, int* height) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  return ParseWhole(text.substr(0, x), width) && ParseWhole(text.substr(x + 1), height) &&
         *width > 0 && *height > 0 && *width <= 100000 && *height <= 100000;
}

std::string Quoted(const std::string& s) {
  return "\"" + s + "\"";
}

}  // namespace

// Returns the first candidate that is an existing directory, so the order of the pushes is the
// order of preference: source tree, folders around the executable, then the working directory.
std::filesystem::path AssetsDir() {
  // A non-empty variable wins outright and is not checked for existence; an empty one counts as
  // unset.
  if (const char* env = std::getenv("STACKYARD_ASSETS"); env && *env) return env;
  std::vector<std::filesystem::path> candidates;
#ifdef STACKYARD_SOURCE_DIR
  candidates.push_back(std::filesystem::path(STACKYARD_SOURCE_DIR) / "assets");
#endif
  // This file's own path locates the source tree the program was built from.
  if (const std::filesystem::path self(__FILE__); self.is_absolute())
    candidates.push_back(self.parent_path().parent_path().parent_path() / "assets");
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // Climbs from the executable's folder to the root. For /opt/app/bin/tool it adds
    // /opt/app/bin/assets, /opt/app/assets, /opt/assets and /assets.
    for (std::filesystem::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
      candidates.push_back(dir / "assets");
      // The parent of the root is the root itself, so without this the loop would never end.
      if (dir == dir.parent_path()) break;
    }
  }
  candidates.push_back(std::filesystem::current_path(ec) / "assets");
  for (const auto& c : candidates)
    if (std::filesystem::is_directory(c, ec)) return c;
  return "assets";
}

// Copies `from` to a fresh temporary file for the run; removed with the object.
struct PrefsCopy {
  // Empty until Make has created the directory. The destructor deletes the whole parent folder, so
  // this must only ever point into a directory made for this run.
  std::filesystem::path path;
  ~PrefsCopy() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path.parent_path(), ec);
  }
  // Returns an empty string on success and otherwise the message to show.
  std::string Make(const std::filesystem::path& from) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(from, ec))
      return std::filesystem::exists(from, ec)
                 ? "--prefs-from: " + Quoted(from.string()) + " is not a regular file"
                 : "--prefs-from: no such file " + Quoted(from.string());
    // The process id in the name keeps simultaneous runs from sharing a copy.
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec) /
                                      ("stackyard-prefs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir, ec);
    if (ec) return "--prefs-from: cannot make a temporary directory: " + ec.message();
    // Set before the copy is tried, so the directory is removed even when copying fails.
    path = dir / "prefs.json";
    std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return "--prefs-from: cannot copy " + Quoted(from.string()) + ": " + ec.message();
    return "";
  }
};

int SimCommand(const Args& args) {
  SimOptions o;
  bool feed = false;
  std::string prefsFrom;
  OptionReader reader(args);
  while (!reader.Done()) {
    const std::string flag(reader.Next());
    if (flag == "--help" || flag == "-h") {
      std::printf("usage: %s\n\n%s", kSimUsage, kSimOptions);
      return kExitOk;
    }
    // Checked before a value is read, so a misspelled flag is reported as unknown and not as
    // lacking a value.
    if (std::find(kSimFlags.begin(), kSimFlags.end(), flag) == kSimFlags.end()) {
      std::string message = flag.starts_with("-") ? "unknown option " + Quoted(flag)
                                                  : "unexpected argument " + Quoted(flag);
      if (const std::string near = NearOption(flag, kSimFlags); !near.empty())
        message += " (did you mean " + near + "?)";
      return UsageError(message, kSimUsage);
    }
    if (flag == "--dev-keys") {  // a switch: takes no value
      o.devKeys = true;
      continue;
    }
    if (flag == "--feed") {
      feed = true;
      continue;
    }
    std::string value, error;
    if (!reader.Value(flag, &value, &error)) return UsageError(error, kSimUsage);
    const auto bad = [&](const char* expected) {
      return UsageError(flag + ": expected " + expected + ", found " + Quoted(value), kSimUsage);
    };
    if (flag == "--scene") {
      o.scene = value;
    } else if (flag == "--templates") {
      o.templateDir = value;
    } else if (flag == "--prefs") {
      o.prefsPath = value;
    } else if (flag == "--prefs-from") {
      prefsFrom = value;
    } else if (flag == "--data-dir") {
      o.dataDir = value;
    } else if (flag == "--input") {
      o.inputScript = value;
    } else if (flag == "--state") {
      o.stateFile = value;
    } else if (flag == "--seed") {
      if (!ParseWhole(value, &o.seed)) return bad("a whole number >= 0");
    } else if (flag == "--dt") {
      if (!ParseNumber(value, &o.frameDelta) || o.frameDelta <= 0 || o.frameDelta > 10)
        return bad("seconds per frame (> 0, at most 10)");
    } else if (flag == "--frames") {
      // Parsed into a local, so the option is set only once the number has passed its check.
      int64_t n = 0;
      if (!ParseWhole(value, &n) || n < 0) return bad("a whole number >= 0");
      o.frames = n;
    } else if (flag == "--seconds") {
      double s = 0;
      if (!ParseNumber(value, &s) || s <= 0) return bad("a number of seconds > 0");
      o.seconds = s;
    } else if (flag == "--every") {
      if (!ParseWhole(value, &o.stateEvery) || o.stateEvery < 1) return bad("a whole number >= 1");
    } else if (flag == "--window" || flag == "--screen") {
      if (!ParseScreen(value, &o.screenWidth, &o.screenHeight))
        return bad("WIDTHxHEIGHT in pixels, e.g. 1080x1920");
    }
  }
  if (o.frames && o.seconds) return UsageError("give --frames or --seconds, not both", kSimUsage);
  if (!o.frames && !o.seconds) return UsageError("give --frames N or --seconds S", kSimUsage);
  if (o.stateEvery > 0 && o.stateFile.empty())
    return UsageError("--every needs --state FILE", kSimUsage);
  if (!prefsFrom.empty() && !o.prefsPath.empty())
    return UsageError("give --prefs or --prefs-from, not both", kSimUsage);
  // Resolved only after the flag checks, and only when no scene was named.
  if (o.scene.empty()) o.scene = AssetsDir() / "scenes" / "default.json";
  // Lives at function scope so that the copy outlasts RunSim and is removed on every return below.
  PrefsCopy prefsCopy;
  if (!prefsFrom.empty()) {
    if (const std::string e = prefsCopy.Make(prefsFrom); !e.empty())
      return UsageError(e, kSimUsage);
    // The run works on the copy, which leaves the file given to --prefs-from as it was.
    o.prefsPath = prefsCopy.path;
  }

  // Later runs of the same scene read the navmesh back instead of building it.
  NavMesh::SetDiskCache(NavMesh::DefaultDiskCacheDir(), [](const std::string& line) {
    std::fprintf(stderr, "stackyard sim: %s\n", line.c_str());
  });

  // The hooks capture siteFeed and feedError by reference, so both must stay alive until RunSim
  // returns.
  game::SiteFeed siteFeed;
  std::string feedError;
  SimHooks hooks;
  hooks.warning = [](const std::string& line) {
    std::fprintf(stderr, "stackyard: warning: %s\n", line.c_str());
  };
  if (feed) {
    // An empty result from Attach means success. Any other text is kept, makes beforeFrame return
    // false, and is reported after the run.
    hooks.sceneLoaded = [&](World& w) { feedError = siteFeed.Attach(w); };
    hooks.beforeFrame = [&](World&, int64_t) { return feedError.empty(); };
    hooks.afterFrame = [&](World& w) { siteFeed.AfterFrame(w); };
  }
  const SimResult r = RunSim(o, hooks);
  if (r.exitCode != kExitOk) {
    // Trailing newlines are trimmed because the formats below add their own.
    std::string error = r.error;
    while (!error.empty() && error.back() == '\n') error.pop_back();
    if (r.exitCode == kExitScene) {
      std::fprintf(stderr, "stackyard sim: the scene %s did not load:\n%s\n",
                   o.scene.string().c_str(), error.c_str());
    } else {
      std::fprintf(stderr, "stackyard sim: %s\n", error.c_str());
    }
    return r.exitCode;
  }
  // A feed failure is tested separately, since it is recorded here and not in the result's exit
  // code. It ends with the same code as a scene that did not load.
  if (!feedError.empty()) {
    std::fprintf(stderr, "stackyard sim: --feed: %s (%s)\n", feedError.c_str(),
                 o.scene.string().c_str());
    return kExitScene;
  }
  std::printf("stackyard sim: %s\n", r.Summary().c_str());
  if (feed) std::printf("stackyard sim: feed %s\n", siteFeed.Summary().c_str());
  return kExitOk;
}

}  // namespace sy::cli
