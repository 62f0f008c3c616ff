#pragma once
// Starts the built `stackyard` program as a child process that runs alongside the test, for
// trials that kill it or run two copies at once. Output goes to a file.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/cli_run.h"

extern char** environ;

namespace stackyard_test {

class ChildProcess {
 public:
  // Starts `stackyard args...` with stdout and stderr going to `outputFile`.
  ChildProcess(const std::vector<std::string>& args, std::string outputFile)
      : output_(std::move(outputFile)) {
    std::vector<std::string> owned{kStackyardBinary};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The environment with the test process's own cache folder (see TestCachePath).
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).substr(0, 15) != "XDG_CACHE_HOME=") env.emplace_back(*e);
    if (!TestCachePath().empty()) env.push_back("XDG_CACHE_HOME=" + TestCachePath());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ChildProcess() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }
  // True while it runs (reaps it once it has ended).
  bool Running() {
    if (waited_ || pid_ <= 0) return false;
    int status = 0;
    const pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got == 0) return true;
    Record(status);
    return false;
  }
  void Kill() {
    if (pid_ > 0 && !waited_) ::kill(pid_, SIGKILL);
  }
  // The exit code, or -signal when a signal ended it.
  int Wait() {
    if (!waited_ && pid_ > 0) {
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      Record(status);
    }
    return code_;
  }
  std::string Output() const {
    std::ifstream in(output_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  void Record(int status) {
    waited_ = true;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  std::string output_;
  pid_t pid_ = -1;
  bool waited_ = false;
  int code_ = -1000;
};

}  // namespace stackyard_test
