/*
 * Turns the argument list into an AppOptions or one error message. ParseOptions walks the
 * arguments once, splits off a value given after '=', and checks and stores each option as it
 * meets it. Rules that involve two options wait until the loop is done, because options may come
 * in any order. The first error ends the parse, and no file is opened or looked for here.
 */
#include "app/options.h"

#include <cctype>
#include <charconv>

namespace sy::app {
namespace {

// True only when the whole text is one number that fits T. from_chars stops at the first character
// it cannot use, so "60x" is caught by the test on ptr; empty text, a leading space, a leading '+'
// and overflow fail as well, and so does a minus sign for an unsigned T such as the seed. *out may
// already be changed when this returns false, as it is for "60x".
template <class T>
bool ParseNumber(const std::string& text, T* out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *out);
  return ec == std::errc() && ptr == end;
}

// Splits at the first 'x': "540x960" gives 540 and 960, while "540x960x2" fails because "960x2" is
// not a whole number. Only a lowercase x counts. The outputs may be partly written on failure,
// which does no harm because the caller then drops the options.
bool ParseSize(const std::string& text, int* w, int* h) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  return ParseNumber(text.substr(0, x), w) && ParseNumber(text.substr(x + 1), h) && *w >= 64 &&
         *h >= 64 && *w <= 16384 && *h <= 16384;
}

// Ignores case, so "shot.PNG" passes. The shortest name accepted has five characters, such as
// "a.png".
bool EndsWithPng(const std::string& name) {
  if (name.size() < 5) return false;  // a name before the extension
  std::string ext = name.substr(name.size() - 4);
  // tolower is undefined for negative values other than EOF, and a plain char can be negative for
  // non-ASCII bytes, hence the cast to unsigned char.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".png";
}

}  // namespace

std::string UsageText() {
  return "usage: stackyard-app [options]   (or: stackyard play [options])\n"
         "  --window WxH        window size in pixels (default 540x960); --screen is the same\n"
         "  --scene FILE        scene to load (default assets/scenes/default.json)\n"
         "  --templates DIR     where the scene's templates are read from\n"
         "  --prefs FILE        preference file (default: the player's own progress,\n"
         "                      ~/.local/share/stackyard/prefs.json)\n"
         "  --prefs-from FILE   play on a copy of FILE; FILE itself is never written\n"
         "                      (not with --prefs), e.g. assets/prefs/full-site.json\n"
         "  --feed              keep the site busy: raw items and workers arrive, finished\n"
         "                      goods are taken off, as `stackyard sim --feed`\n"
         "  --data-dir DIR      the game's persistent data folder\n"
         "  --assets DIR        asset folder (default ./assets)\n"
         "  --seed N            random seed\n"
         "  --frames N          draw N frames at a fixed 1/60 s step, then exit\n"
         "  --input FILE        input script replayed in --frames mode\n"
         "  --screenshot FILE   save the last frame as FILE.png (with --frames)\n"
         "  --stats             print frame timings once a second\n"
         "  --dev-keys          developer keys: C adds 100 coins, P screenshot, Q test hop\n"
         "  --shadows MODE      blob (default), map (a shadow map) or off\n"
         "  --demo N            show the built-in demo site with about N items (load tests)\n"
         "  --demo-runner       show the built-in runner road (drag sideways to steer)\n"
         "options take their value as the next argument or after '=' (--frames=60)\n"
         "play: drag with the left mouse button (or a finger) to walk, release to stand\n"
         "still and pay at an unlock point; F11 fullscreen; Escape leaves fullscreen,\n"
         "closing the window saves the progress\n";
}

// Either options is set and error is empty, or options is empty and error says why. An option
// given twice keeps its last value.
ParseResult ParseOptions(const std::vector<std::string>& args) {
  AppOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    std::optional<std::string> inlineValue;
    // Cuts at the first '=' only, so "--scene=a=b.json" gives the value "a=b.json". An argument
    // without the leading "--" is left whole.
    if (const size_t eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue = flag.substr(eq + 1);
      flag.resize(eq);
    }
    // Prefers the value after '='; otherwise it takes the next argument and advances the loop's
    // own i, so that argument is not read again as an option. An empty value after '=' still
    // counts as given and is left to the checks below.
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
    // Has to come before the branches for the single switches: they do not look at inlineValue, so
    // "--stats=1" would pass with its value ignored.
    if ((flag == "--help" || flag == "-h" || flag == "--stats" || flag == "--dev-keys" ||
         flag == "--demo-runner" || flag == "--feed") &&
        inlineValue) {
      return {std::nullopt, flag + ": takes no value"};
    } else if (flag == "--help" || flag == "-h") {
      // Only noted here; parsing goes on, so a bad option after --help is still reported as an
      // error.
      o.help = true;
    } else if (flag == "--stats") {
      o.printStats = true;
    } else if (flag == "--dev-keys") {
      o.devKeys = true;
    } else if (flag == "--demo-runner") {
      o.demoRunner = true;
    } else if (flag == "--feed") {
      o.feed = true;
    } else if (flag == "--window" || flag == "--screen" || flag == "--scene" ||
               flag == "--templates" || flag == "--prefs" || flag == "--prefs-from" ||
               flag == "--data-dir" || flag == "--assets" || flag == "--seed" ||
               flag == "--frames" || flag == "--input" || flag == "--screenshot" ||
               flag == "--demo" || flag == "--shadows") {
      if (!value(&v)) return {std::nullopt, flag + ": missing value"};
      if (flag == "--window" || flag == "--screen") {
        if (!ParseSize(v, &o.windowWidth, &o.windowHeight))
          return {std::nullopt, flag + ": \"" + v + "\" is not WIDTHxHEIGHT (64..16384 each)"};
      } else if (flag == "--seed") {
        if (!ParseNumber(v, &o.seed))
          return {std::nullopt, "--seed: \"" + v + "\" is not a number"};
      } else if (flag == "--shadows") {
        if (v != "blob" && v != "map" && v != "off")
          return {std::nullopt, "--shadows: \"" + v + "\" is not blob, map or off"};
        o.shadows = v;
      } else if (flag == "--demo") {
        // 0 is the default and means no demo, so it is refused as an explicit value.
        if (!ParseNumber(v, &o.demoItems) || o.demoItems <= 0 || o.demoItems > 100000)
          return {std::nullopt, "--demo: \"" + v + "\" is not a number of items (1..100000)"};
      } else if (flag == "--frames") {
        // The checks after the loop read frames == 0 as "not given", which is why a given 0 must
        // fail here.
        if (!ParseNumber(v, &o.frames) || o.frames <= 0)
          return {std::nullopt, "--frames: \"" + v + "\" is not a positive number"};
      } else if (v.empty()) {
        // The options still to be told apart all take paths. AppOptions uses an empty path for
        // "not given", so an empty value would otherwise be silently treated as the default.
        return {std::nullopt, flag + ": empty path"};
      } else if (flag == "--scene") {
        o.scene = v;
      } else if (flag == "--templates") {
        o.templateDir = v;
      } else if (flag == "--prefs") {
        o.prefs = v;
      } else if (flag == "--prefs-from") {
        o.prefsFrom = v;
      } else if (flag == "--data-dir") {
        o.dataDir = v;
      } else if (flag == "--assets") {
        o.assetDir = v;
      } else if (flag == "--input") {
        o.inputScript = v;
      } else {
        // Saved as PNG whatever the name says, so a name that says otherwise is a mistake.
        if (!EndsWithPng(v))
          return {std::nullopt, "--screenshot: \"" + v + "\" does not end in .png"};
        o.screenshot = v;
      }
    } else {
      return {std::nullopt, "unknown option \"" + flag + "\" (see --help)"};
    }
  }
  // Tested after the loop so that --screenshot may stand before --frames.
  if (!o.screenshot.empty() && o.frames == 0)
    return {std::nullopt, "--screenshot needs --frames N"};
  if (!o.inputScript.empty() && o.frames == 0) return {std::nullopt, "--input needs --frames N"};
  if (!o.prefs.empty() && !o.prefsFrom.empty())
    return {std::nullopt, "give --prefs or --prefs-from, not both"};
  if (o.feed && (o.demoRunner || o.demoItems > 0))
    return {std::nullopt, "--feed runs the site scene, not a demo"};
  if (o.demoRunner && o.demoItems > 0)
    return {std::nullopt, "--demo-runner and --demo: choose one demo"};
  return {o, {}};
}

}  // namespace sy::app
