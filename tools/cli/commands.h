#pragma once
// The `stackyard` command line: shared pieces of its commands.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sy::cli {

// Exit codes (docs/cli.md).
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitScene = 3;

using Args = std::vector<std::string_view>;

int SimCommand(const Args& args);
int SceneCommand(const Args& args);

extern const char* const kUsage;       // every command, one line each
extern const char* const kSimUsage;    // the sim line
extern const char* const kSimOptions;  // one line or two per sim option

// Prints "stackyard: <message>" and the usage line(s) to stderr; returns kExitUsage.
int UsageError(const std::string& message, const char* usage);

// The game's assets directory: $STACKYARD_ASSETS when set, else the first
// "assets" directory found in the source tree this program was built from,
// beside or above the executable, or in the working directory.
std::filesystem::path AssetsDir();

// Reads "--flag value" and "--flag=value" options.
class OptionReader {
 public:
  explicit OptionReader(const Args& args) : args_(args) {}
  bool Done() const { return index_ >= args_.size(); }
  // The next argument; for "--flag=value" just "--flag".
  std::string_view Next();
  // The value of the option just read; false (with `error`) when missing.
  bool Value(std::string_view flag, std::string* value, std::string* error);

 private:
  struct Inline {
    bool present = false;
    std::string text;
  };
  const Args& args_;
  size_t index_ = 0;
  Inline inlineValue_;
};

// "did you mean" for a mistyped option among `known` ("" when none is close).
std::string NearOption(std::string_view wanted, const std::vector<std::string>& known);

}  // namespace sy::cli
