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

const char* const kSimUsage =
    "stackyard sim [--scene FILE] [--templates DIR] [--prefs FILE] [--data-dir DIR] [--seed N]\n"
    "              [--dt SECONDS] (--frames N | --seconds S) [--input FILE] [--state FILE]\n"
    "              [--every K] [--screen WxH] [--dev-keys] [--feed] [--prefs-from FILE]";

const char* const kUsage =
    "usage: stackyard sim [--scene FILE] [--templates DIR] [--prefs FILE] [--data-dir DIR]\n"
    "                     [--seed N] [--dt SECONDS] (--frames N | --seconds S) [--input FILE]\n"
    "                     [--state FILE] [--every K] [--screen WxH] [--feed]\n"
    "       stackyard scene check [--templates DIR] FILE...\n"
    "       stackyard scene fields [--json]\n"
    "       stackyard play [app options...]   (the desktop window; see docs/cli.md)\n"
    "       stackyard --help";

namespace {

const char* const kHelp =
    "\n"
    "Commands:\n"
    "  sim           run a scene headless with a fixed frame delta; prints a one-line summary\n"
    "  scene check   load scene or template files without running them; print every error\n"
    "  scene fields  list every component type with its fields, types and defaults\n"
    "  play          start the desktop window (stackyard-app beside this program) with the\n"
    "                remaining options, e.g. --frames N --screenshot FILE.png\n"
    "\n"
    "Exit codes: 0 success, 1 internal failure, 2 bad arguments or input file,\n"
    "3 scene errors. Details: docs/cli.md.\n";

// Runs the desktop app that is built next to this program, with the options as given
// (no shell is involved, so no option can change what runs).
int PlayCommand(const Args& rest) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path app =
      (ec ? std::filesystem::path(".") : self.parent_path()) / "stackyard-app";
  std::vector<std::string> owned{app.string()};
  for (const auto& a : rest) owned.emplace_back(a);
  std::vector<char*> argv;
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(app.c_str(), argv.data());
  std::fprintf(stderr, "stackyard: cannot start %s: %s\n", app.c_str(), std::strerror(errno));
  return kExitFailed;
}

}  // namespace

int UsageError(const std::string& message, const char* usage) {
  std::fprintf(stderr, "stackyard: %s\n%s%s\n", message.c_str(),
               usage == kUsage ? "" : "usage: ", usage);
  return kExitUsage;
}

std::string_view OptionReader::Next() {
  inlineValue_ = {};
  std::string_view arg = args_[index_++];
  if (arg.starts_with("--")) {
    if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
      inlineValue_ = {true, std::string(arg.substr(eq + 1))};
      arg = arg.substr(0, eq);
    }
  }
  return arg;
}

bool OptionReader::Value(std::string_view flag, std::string* value, std::string* error) {
  if (inlineValue_.present) {
    *value = inlineValue_.text;
    inlineValue_ = {};
    return true;
  }
  if (index_ >= args_.size() || (args_[index_].starts_with("--") && args_[index_].size() > 2)) {
    *error = std::string(flag) + " needs a value";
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
  const Args args(argv + 1, argv + argc);
  try {
    if (args.empty()) return UsageError("no command given", kUsage);
    const std::string_view command = args[0];
    const Args rest(args.begin() + 1, args.end());
    if (command == "--help" || command == "-h" || command == "help") {
      std::printf("%s\n%s", kUsage, kHelp);
      return kExitOk;
    }
    if (command == "sim") return SimCommand(rest);
    if (command == "scene") return SceneCommand(rest);
    if (command == "play") return PlayCommand(rest);
    std::string message = "unknown command \"" + std::string(command) + "\"";
    if (const std::string near = NearOption(command, {"sim", "scene", "play"}); !near.empty())
      message += " (did you mean \"" + near + "\"?)";
    return UsageError(message, kUsage);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "stackyard: internal error: %s\n", e.what());
    return kExitFailed;
  }
}
