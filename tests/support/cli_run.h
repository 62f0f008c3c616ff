#pragma once
// Runs the built `stackyard` program for end-to-end tests and captures what it printed.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace stackyard_test {

inline const std::string kStackyardBinary = STACKYARD_BINARY_DIR "/stackyard";

struct CliRun {
  int code = -1;       // the exit code, -1 when it did not exit normally
  std::string output;  // stdout and stderr
};

// Single-quoted for the shell, so no argument can change the command.
inline std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A cache folder of this test process, so runs never write the user's navigation cache
// and a stale entry there cannot change what a test sees. Removed when the process ends.
class TestCacheHome {
 public:
  TestCacheHome() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "stackyard-test-cache-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TestCacheHome() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TestCacheHome(const TestCacheHome&) = delete;
  TestCacheHome& operator=(const TestCacheHome&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

inline const std::string& TestCachePath() {
  static const TestCacheHome home;
  return home.Path();
}

inline CliRun RunStackyard(const std::vector<std::string>& args) {
  std::string command;
  if (!TestCachePath().empty()) command = "XDG_CACHE_HOME=" + ShellQuote(TestCachePath()) + " ";
  command += ShellQuote(kStackyardBinary);
  for (const std::string& a : args) command += " " + ShellQuote(a);
  command += " 2>&1";
  CliRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.output.append(buf, n);
  const int status = pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace stackyard_test
