#include "app/options.h"

#include <charconv>

namespace sy::app {
namespace {

template <class T>
bool ParseNumber(const std::string& text, T* out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *out);
  return ec == std::errc() && ptr == end;
}

bool ParseSize(const std::string& text, int* w, int* h) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  return ParseNumber(text.substr(0, x), w) && ParseNumber(text.substr(x + 1), h) && *w >= 64 &&
         *h >= 64 && *w <= 16384 && *h <= 16384;
}

}  // namespace

std::string UsageText() {
  return "usage: stackyard-app [options]\n"
         "  --window WxH        window size in pixels (default 540x960)\n"
         "  --scene FILE        scene to load (default assets/scenes/default.json)\n"
         "  --templates DIR     where the scene's templates are read from\n"
         "  --prefs FILE        preference file (default in the user's data directory)\n"
         "  --data-dir DIR      the game's persistent data folder\n"
         "  --assets DIR        asset folder (default ./assets)\n"
         "  --seed N            random seed\n"
         "  --frames N          draw N frames at a fixed 1/60 s step, then exit\n"
         "  --input FILE        input script replayed in --frames mode\n"
         "  --screenshot FILE   save the last frame as PNG (with --frames)\n"
         "  --stats             print frame timings once a second\n"
         "  --dev-keys          developer keys: C adds 100 coins, P screenshot, Q test hop\n"
         "  --shadows MODE      blob (default), map (a shadow map) or off\n"
         "  --demo N            show the built-in demo site with about N items (load tests)\n"
         "  --demo-runner       show the built-in runner road (drag sideways to steer)\n"
         "options take their value as the next argument or after '=' (--frames=60)\n"
         "keys: F11 fullscreen\n";
}

ParseResult ParseOptions(const std::vector<std::string>& args) {
  AppOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    std::optional<std::string> inlineValue;
    if (const size_t eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue = flag.substr(eq + 1);
      flag.resize(eq);
    }
    const auto value = [&](std::string* out) {
      if (inlineValue) {
        *out = *inlineValue;
        return true;
      }
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    std::string v;
    if ((flag == "--help" || flag == "-h" || flag == "--stats" || flag == "--dev-keys" ||
         flag == "--demo-runner") &&
        inlineValue) {
      return {std::nullopt, flag + ": takes no value"};
    } else if (flag == "--help" || flag == "-h") {
      o.help = true;
    } else if (flag == "--stats") {
      o.printStats = true;
    } else if (flag == "--dev-keys") {
      o.devKeys = true;
    } else if (flag == "--demo-runner") {
      o.demoRunner = true;
    } else if (flag == "--window" || flag == "--scene" || flag == "--templates" ||
               flag == "--prefs" || flag == "--data-dir" || flag == "--assets" ||
               flag == "--seed" || flag == "--frames" || flag == "--input" ||
               flag == "--screenshot" || flag == "--demo" || flag == "--shadows") {
      if (!value(&v)) return {std::nullopt, flag + ": missing value"};
      if (flag == "--window") {
        if (!ParseSize(v, &o.windowWidth, &o.windowHeight))
          return {std::nullopt, "--window: \"" + v + "\" is not WIDTHxHEIGHT (64..16384 each)"};
      } else if (flag == "--seed") {
        if (!ParseNumber(v, &o.seed))
          return {std::nullopt, "--seed: \"" + v + "\" is not a number"};
      } else if (flag == "--shadows") {
        if (v != "blob" && v != "map" && v != "off")
          return {std::nullopt, "--shadows: \"" + v + "\" is not blob, map or off"};
        o.shadows = v;
      } else if (flag == "--demo") {
        if (!ParseNumber(v, &o.demoItems) || o.demoItems <= 0 || o.demoItems > 100000)
          return {std::nullopt, "--demo: \"" + v + "\" is not a number of items (1..100000)"};
      } else if (flag == "--frames") {
        if (!ParseNumber(v, &o.frames) || o.frames <= 0)
          return {std::nullopt, "--frames: \"" + v + "\" is not a positive number"};
      } else if (v.empty()) {
        return {std::nullopt, flag + ": empty path"};
      } else if (flag == "--scene") {
        o.scene = v;
      } else if (flag == "--templates") {
        o.templateDir = v;
      } else if (flag == "--prefs") {
        o.prefs = v;
      } else if (flag == "--data-dir") {
        o.dataDir = v;
      } else if (flag == "--assets") {
        o.assetDir = v;
      } else if (flag == "--input") {
        o.inputScript = v;
      } else {
        o.screenshot = v;
      }
    } else {
      return {std::nullopt, "unknown option \"" + flag + "\" (see --help)"};
    }
  }
  if (!o.screenshot.empty() && o.frames == 0)
    return {std::nullopt, "--screenshot needs --frames N"};
  if (!o.inputScript.empty() && o.frames == 0) return {std::nullopt, "--input needs --frames N"};
  if (o.demoRunner && o.demoItems > 0)
    return {std::nullopt, "--demo-runner and --demo: choose one demo"};
  return {o, {}};
}

}  // namespace sy::app
