/*
 * Reads a whole regular file into a string under a size limit, and describes each failure by a
 * status, an error number and a text. The path is opened first, and the open descriptor is then
 * checked for type and size before the content is read. A file of exactly the limit is accepted,
 * and on failure the output string is empty.
 */
#include "engine/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace sy {
namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

FileRead Fail(FileReadStatus status, int error, std::string problem) {
  return {status, error, std::move(problem)};
}

// Owns the descriptor, so every return path of the reader closes it; copying is disabled because
// two owners would close it twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string NotRegularText(unsigned mode) {
  if (S_ISDIR(mode)) return "is a directory, not a file";
  return std::string("is ") + KindOf(mode) + ", not a regular file";
}

std::string SizeText(std::size_t bytes) {
  // The largest unit that divides evenly is used, so 2048 gives "2 KB" but 1536 gives "1536
  // bytes".
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MB";
  if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KB";
  return std::to_string(bytes) + " bytes";
}

FileRead ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                         std::string& out) {
  out.clear();
  // O_NONBLOCK: opening a FIFO must not wait for a writer; regular files ignore it.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    // Saved at once, because later calls may overwrite errno.
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) return Fail(FileReadStatus::kMissing, err, "no such file");
    return Fail(FileReadStatus::kFailed, err,
                "cannot read it: " + std::system_category().message(err));
  }
  struct stat info {};
  // Asking the descriptor and not the path means the file examined is the one that will be read,
  // even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0) {
    const int err = errno;
    return Fail(FileReadStatus::kFailed, err,
                "cannot read it: " + std::system_category().message(err));
  }
  if (!S_ISREG(info.st_mode))
    return Fail(FileReadStatus::kNotRegular, 0, NotRegularText(info.st_mode));
  const auto tooLarge = [&](const std::string& size) {
    return Fail(FileReadStatus::kTooLarge, 0,
                "is larger than the " + SizeText(maxBytes) + " limit (" + size + ")");
  };
  if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
    return tooLarge(std::to_string(info.st_size) + " bytes");
  }
  // The size is only a hint for the allocation; the loop reads until end of file.
  out.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      const int err = errno;
      out.clear();
      return Fail(FileReadStatus::kFailed, err,
                  "cannot read it: " + std::system_category().message(err));
    }
    if (got == 0) return {};
    // The file may grow while it is read.
    if (out.size() + static_cast<std::size_t>(got) > maxBytes) {
      out.clear();
      return tooLarge("it grew while being read");
    }
    out.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace sy
