// stackyard: the game's headless command line (docs/cli.md).
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include <filesystem>
#include <vector>

#include "engine/scene_paths.h"
#include "tools/cli/commands.h"

namespace sy::cli {

// Turns the process arguments into one command and returns its result as the exit code. main picks
// the command by the first argument and hands the remaining ones to it; play replaces this process
// with the desktop app. OptionReader walks a command's options, with Next giving the flag and
// Value then giving what belongs to it. Bad usage goes through UsageError to stderr, while help
// goes to stdout, put together from the text constants here.
const char* const kSimUsage =
    "stackyard sim [--scene FILE] [--templates DIR] [--prefs FILE | --prefs-from FILE]\n"
    "              [--data-dir DIR] [--seed N] [--dt SECONDS] (--frames N | --seconds S)\n"
    "              [--input FILE] [--state FILE [--every K]] [--window WxH] [--dev-keys]\n"
    "              [--feed]";

const char* const kSimOptions =
    "  --scene FILE       the scene to run (default assets/scenes/default.json)\n"
    "  --templates DIR    where templates are read from (default: beside the scene)\n"
    "  --prefs FILE       the preference store; pass one to keep progress between runs\n"
    "                     (default: a fresh temporary file, removed at the end)\n"
    "  --prefs-from FILE  start from a copy of FILE as the preference store; FILE itself\n"
    "                     is never written. Not with --prefs\n"
    "  --data-dir DIR     the game's data folder (default: a fresh temporary directory)\n"
    "  --seed N           seed of the random numbers (default 1): the same seed and input\n"
    "                     replay the same run\n"
    "  --dt SECONDS       frame delta (default 1/60)\n"
    "  --frames N         run length in frames; or\n"
    "  --seconds S        run length in seconds, rounded to whole frames (one is required)\n"
    "  --input FILE       input script, JSON lines of pointer and key events\n"
    "  --state FILE       write state records (JSON lines) to FILE, one at the end\n"
    "  --every K          with --state: a record after every K-th frame as well\n"
    "  --window WxH       screen size in pixels (default 1080x1920); --screen is the same\n"
    "  --dev-keys         developer keys: C adds 100 coins, P saves a screenshot, Q makes\n"
    "                     the test object hop (always on in debug builds)\n"
    "  --feed             keep the site busy with nobody playing: raw items and workers\n"
    "                     arrive, finished goods are taken off; prints the counts\n"
    "Options take their value as the next argument or after '=' (--frames=600).\n";

// Starts with its own "usage: ", unlike kSimUsage; UsageError relies on that difference.
const char* const kUsage =
    "usage: stackyard sim [--scene FILE] [--templates DIR] [--prefs FILE | --prefs-from FILE]\n"
    "                     [--data-dir DIR] [--seed N] [--dt SECONDS] (--frames N | --seconds S)\n"
    "                     [--input FILE] [--state FILE [--every K]] [--window WxH]\n"
    "                     [--dev-keys] [--feed]\n"
    "       stackyard scene check [--templates DIR] FILE...\n"
    "       stackyard scene fields [--json]\n"
    "       stackyard play [window options...]   (the desktop window; play --help lists them)\n"
    "       stackyard --help";

namespace {

// Ends with the heading for the sim options, so kSimOptions has to be printed straight after it
// and kHelpEnd last.
const char* const kHelp =
    "\n"
    "Commands:\n"
    "  sim           run a scene headless with a fixed frame delta; prints a one-line summary\n"
    "  scene check   load scene or template files without running them; print every error\n"
    "  scene fields  list every component type with its fields, types and defaults\n"
    "  play          start the desktop window (stackyard-app beside this program) with the\n"
    "                remaining options, e.g. --frames N --screenshot FILE.png\n"
    "\n"
    "Options of sim:\n";

const char* const kHelpEnd =
    "\n"
    "Exit codes: 0 success, 1 internal failure, 2 bad arguments or input file,\n"
    "3 scene errors. Details: docs/cli.md.\n";

// Runs the desktop app that is built next to this program, with the options as given
// (no shell is involved, so no option can change what runs).
int PlayCommand(const Args& rest) {
  std::error_code ec;
  // The link names the running executable on Linux. If it can't be read, ec is set and the app is
  // looked for in the working directory instead.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path app =
      (ec ? std::filesystem::path(".") : self.parent_path()) / "stackyard-app";
  // Owned copies, since execv needs writable, null-terminated strings and a string_view promises
  // neither.
  std::vector<std::string> owned{app.string()};
  for (const auto& a : rest) owned.emplace_back(a);
  std::vector<char*> argv;
  // The pointers are taken only once owned is complete: a later emplace_back could move the
  // strings and leave the pointers dangling.
  for (auto& a : owned) argv.push_back(a.data());
  // execv finds the end of the list by this null pointer.
  argv.push_back(nullptr);
  // Returns only on failure. On success the app takes over this process, so its exit code is what
  // the caller sees and the lines below never run.
  execv(app.c_str(), argv.data());
  std::fprintf(stderr, "stackyard: cannot start %s: %s\n", app.c_str(), std::strerror(errno));
  return kExitFailed;
}

}  // namespace

// Compares the pointer, not the text: only kUsage itself is printed without the "usage: " prefix,
// so a copy of it would show the word twice.
int UsageError(const std::string& message, const char* usage) {
  std::fprintf(stderr, "stackyard: %s\n%s%s\n", message.c_str(),
               usage == kUsage ? "" : "usage: ", usage);
  return kExitUsage;
}

// Call only while Done() is false, as the index is not checked here. Any inline value the caller
// did not fetch is dropped, so it can't be taken for the next option's value.
std::string_view OptionReader::Next() {
  inlineValue_ = {};
  std::string_view arg = args_[index_++];
  if (arg.starts_with("--")) {
    // Splits at the first '=' only: "--input=a=b" returns "--input" and keeps "a=b". "--input="
    // counts as a present but empty value.
    if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
      inlineValue_ = {true, std::string(arg.substr(eq + 1))};
      arg = arg.substr(0, eq);
    }
  }
  return arg;
}

// Belongs right after the Next that returned the flag. An inline value wins and leaves the index
// alone, since Next has already stepped past that argument.
bool OptionReader::Value(std::string_view flag, std::string* value, std::string* error) {
  if (inlineValue_.present) {
    *value = inlineValue_.text;
    inlineValue_ = {};
    return true;
  }
  // A following argument that looks like an option is not taken as a value: "--state --feed" is an
  // error. "-5" and a bare "--" are accepted, and a value that starts with "--" can still be given
  // after '='.
  if (index_ >= args_.size() || (args_[index_].starts_with("--") && args_[index_].size() > 2)) {
    *error = std::string(flag) + " needs a value";
    // The index has not moved, so the argument that was refused is still the next one to read.
    return false;
  }
  *value = std::string(args_[index_++]);
  return true;
}

std::string NearOption(std::string_view wanted, const std::vector<std::string>& known) {
  return ClosestName(wanted, known);
}

}  // namespace sy::cli

int main(int argc, char** argv) {
  using namespace sy::cli;
  // Under a file-size limit a write then fails with an error the run reports, instead of the
  // signal ending the run before it can say that progress was not saved.
  std::signal(SIGXFSZ, SIG_IGN);
  // The views point into argv, which lives as long as the program, so commands may keep them
  // without copying.
  const Args args(argv + 1, argv + argc);
  try {
    // Has to come before args[0] and args.begin() + 1, which need at least one argument.
    if (args.empty()) return UsageError("no command given", kUsage);
    const std::string_view command = args[0];
    // A named copy that outlives the command's call, as OptionReader keeps only a reference to its
    // arguments.
    const Args rest(args.begin() + 1, args.end());
    if (command == "--help" || command == "-h" || command == "help") {
      std::printf("%s\n%s%s%s", kUsage, kHelp, kSimOptions, kHelpEnd);
      return kExitOk;
    }
    if (command == "sim") return SimCommand(rest);
    if (command == "scene") return SceneCommand(rest);
    if (command == "play") return PlayCommand(rest);
    std::string message = "unknown command \"" + std::string(command) + "\"";
    // The list repeats the commands tested above; a new command has to be added in both places to
    // be suggested.
    if (const std::string near = NearOption(command, {"sim", "scene", "play"}); !near.empty())
      message += " (did you mean \"" + near + "\"?)";
    return UsageError(message, kUsage);
  } catch (const std::exception& e) {
    // An exception that escapes a command ends as exit code 1 with its message, instead of
    // terminating the program.
    std::fprintf(stderr, "stackyard: internal error: %s\n", e.what());
    return kExitFailed;
  }
}
