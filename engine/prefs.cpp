#include "engine/prefs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "engine/file_read.h"
#include "engine/json_depth.h"
#include "engine/text_cut.h"

namespace sy {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kFormatVersion = 1;

std::string OsError(int err) {
  return std::system_category().message(err);
}

std::string Quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

std::string CountOfEntries(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

fs::path WithSuffix(const fs::path& path, std::string_view suffix) {
  fs::path out = path;
  out += std::string(suffix);
  return out;
}

// Owns a POSIX file descriptor.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now so the caller sees the error (deferred write errors surface here).
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t put = ::write(fd, data.data(), data.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

bool PathExists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool IsRegularFile(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The file a path names once symbolic links in its last part are followed (links among its
// directories resolve by themselves). Saving renames a new file over this target, so the link
// itself stays a link. Nothing when the links loop or cannot be read; `error` says why.
std::optional<fs::path> FollowLinks(const fs::path& path, std::string& error) {
  fs::path current = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::error_code ec;
    const fs::path next = fs::read_symlink(current, ec);
    if (ec) {
      error = "cannot read the symbolic link " + Quoted(current) + ": " + ec.message();
      return std::nullopt;
    }
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  error = Quoted(path) + ": too many levels of symbolic links";
  return std::nullopt;
}

// "<file>.tmp" (older builds) and "<file>.tmp-<pid>" beside `target`, newest first. Only regular
// files: anything else of that name is not ours to read or remove.
std::vector<fs::path> LeftoverTmps(const fs::path& target) {
  const std::string name = target.filename().string();
  const std::string legacy = name + ".tmp";
  const std::string prefix = legacy + "-";
  std::vector<std::pair<fs::file_time_type, fs::path>> found;
  std::error_code ec;
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    const bool ours = entry == legacy ||
                      (entry.size() > prefix.size() && entry.starts_with(prefix) &&
                       entry.find_first_not_of("0123456789", prefix.size()) == std::string::npos);
    if (!ours || !IsRegularFile(it->path())) continue;
    std::error_code timeError;
    found.emplace_back(fs::last_write_time(it->path(), timeError), it->path());
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a > b; });
  std::vector<fs::path> paths;
  for (auto& entry : found) paths.push_back(std::move(entry.second));
  return paths;
}

std::string TimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return std::string(text, length);
}

// "<path>.corrupt-<stamp>", or with "-N" appended when that name is taken.
fs::path FreeSetAsideName(const fs::path& path) {
  const fs::path base = WithSuffix(path, ".corrupt-" + TimeStamp());
  fs::path candidate = base;
  for (int n = 1; PathExists(candidate); ++n) candidate = WithSuffix(base, "-" + std::to_string(n));
  return candidate;
}

// Moves an unusable file out of the way, keeping it for inspection. Returns a description of the
// outcome for the log line. Only a regular file is moved: renaming a device node or a directory
// someone pointed the store at would break something that is not ours.
std::string SetAside(const fs::path& path) {
  if (!IsRegularFile(path)) return "left in place (not a regular file)";
  const fs::path aside = FreeSetAsideName(path);
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    return "could not set it aside as " + Quoted(aside) + ": " + OsError(errno);
  }
  return "set aside as " + Quoted(aside);
}

// Keeps a byte-for-byte copy of a file whose good part is still in use.
std::string KeepCopy(const fs::path& path, std::string_view text) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path copy = FreeSetAsideName(path);
    FileDescriptor fd(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      return "could not keep a copy as " + Quoted(copy) + ": " + OsError(errno);
    }
    int err = WriteAll(fd.get(), text);
    if (err == 0) err = fd.Close();
    if (err != 0) return "could not keep a copy as " + Quoted(copy) + ": " + OsError(err);
    return "original kept as " + Quoted(copy);
  }
  return "could not find a free name to keep a copy";
}

// "[json.exception.parse_error.101] parse error at line 1, ..." -> "parse error at line 1, ...".
std::string WithoutExceptionTag(const std::string& what) {
  if (what.rfind("[json.exception.", 0) == 0) {
    const std::size_t end = what.find("] ");
    if (end != std::string::npos) return what.substr(end + 2);
  }
  return what;
}

// A number too large for a double does not parse; the reader stands in a string for it: the
// marker byte (which no saved string starts with) followed by the number's own text.
constexpr char kOverflowMarker = '\0';

std::optional<std::string_view> OverflowedNumber(const json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  if (text.empty() || text.front() != kOverflowMarker) return std::nullopt;
  return std::string_view(text).substr(1);
}

std::string Describe(const json& value) {
  if (const auto number = OverflowedNumber(value)) return "number " + CutText(*number);
  if (value.is_null()) return "null";
  if (value.is_number() || value.is_boolean()) {
    return std::string(value.type_name()) + " " + value.dump();
  }
  const std::string type = value.type_name();
  return (type == "array" || type == "object" ? "an " : "a ") + type;
}

// Replaces every number (outside strings) that overflows a double with the marker string, so
// that one such value costs only its entry. False when there was none.
bool MarkOverflowingNumbers(std::string_view text, std::string& out) {
  out.clear();
  bool any = false;
  bool inString = false;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) continue;
    std::size_t end = i + 1;
    while (end < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[end])) ||
            std::string_view("+-.eE").find(text[end]) != std::string_view::npos))
      ++end;
    const std::string token(text.substr(i, end - i));
    if (std::isinf(std::strtod(token.c_str(), nullptr))) {
      out.append(text.substr(copied, i - copied));
      out += "\"\\u0000" + token + "\"";
      copied = end;
      any = true;
    }
    i = end - 1;
  }
  out.append(text.substr(copied));
  return any;
}

// Decodes {"t": tag, "v": value}. Returns what is wrong, or nothing on success.
std::optional<std::string> DecodeEntry(const json& item, PrefValue& out) {
  if (!item.is_object()) return "expected {\"t\":type,\"v\":value}, found " + Describe(item);
  const auto tag = item.find("t");
  if (tag == item.end() || !tag->is_string()) return std::string("missing type tag \"t\"");
  const auto value = item.find("v");
  if (value == item.end()) return std::string("missing value \"v\"");
  const std::string& type = tag->get_ref<const std::string&>();
  if (const auto number = OverflowedNumber(*value)) {
    if (type == "int") return "int value " + CutText(*number) + " is outside the 32-bit range";
    if (type == "float") return "float value " + CutText(*number) + " is outside the float range";
  }

  if (type == "int") {
    if (value->is_number_unsigned()) {
      const auto number = value->get<std::uint64_t>();
      if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        out = static_cast<std::int32_t>(number);
        return std::nullopt;
      }
    } else if (value->is_number_integer()) {
      const auto number = value->get<std::int64_t>();
      if (number >= std::numeric_limits<std::int32_t>::min() &&
          number <= std::numeric_limits<std::int32_t>::max()) {
        out = static_cast<std::int32_t>(number);
        return std::nullopt;
      }
    } else {
      return "type \"int\" but the value is " + Describe(*value);
    }
    return "int value " + value->dump() + " is outside the 32-bit range";
  }
  if (type == "float") {
    if (value->is_number()) {
      const double number = value->get<double>();
      // Beyond this a double would not round to a finite float.
      const double limit = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);
      if (!(std::abs(number) < limit)) {
        return "float value " + value->dump() + " is outside the float range";
      }
      out = static_cast<float>(number);
      return std::nullopt;
    }
    if (value->is_string()) {
      const std::string& text = value->get_ref<const std::string&>();
      constexpr float kInf = std::numeric_limits<float>::infinity();
      if (text == "nan")
        out = std::numeric_limits<float>::quiet_NaN();
      else if (text == "inf")
        out = kInf;
      else if (text == "-inf")
        out = -kInf;
      else
        return "type \"float\" but the value is the string " + CutDump(*value);
      return std::nullopt;
    }
    return "type \"float\" but the value is " + Describe(*value);
  }
  if (type == "string") {
    if (!value->is_string()) return "type \"string\" but the value is " + Describe(*value);
    out = value->get<std::string>();
    return std::nullopt;
  }
  return "unknown type tag " + CutDump(*tag);
}

struct ParsedFile {
  PrefEntries entries;
  std::vector<std::string> skipped;  // "\"key\": what is wrong", one per dropped entry
};

// Returns what makes the whole file unusable, or nothing when it was read (maybe minus entries).
std::optional<std::string> ParsePrefsText(std::string_view text, ParsedFile& out) {
  if (text.empty()) return std::string("the file is empty");
  if (const auto at = FindJsonNestingBeyond(text)) {
    return JsonNestingMessage() + " (at byte " + std::to_string(*at) + ")";
  }
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::out_of_range&) {
    // A number beyond a double: mark such numbers and read the rest.
    std::string marked;
    try {
      if (!MarkOverflowingNumbers(text, marked)) throw;
      doc = json::parse(marked);
    } catch (const json::exception& e) {
      return WithoutExceptionTag(e.what());
    }
  } catch (const json::exception& e) {
    return WithoutExceptionTag(e.what());
  }
  if (!doc.is_object()) return "expected a JSON object at the top level, found " + Describe(doc);
  const auto version = doc.find("version");
  if (version == doc.end()) return std::string("missing \"version\"");
  if (!version->is_number_integer() || version->get<std::int64_t>() != kFormatVersion) {
    return "unsupported \"version\" " + CutDump(*version) + " (this build reads version " +
           std::to_string(kFormatVersion) + ")";
  }
  const auto entries = doc.find("entries");
  if (entries == doc.end()) return std::string("missing \"entries\"");
  if (!entries->is_object()) return "\"entries\" must be an object, found " + Describe(*entries);

  for (const auto& [key, item] : entries->items()) {
    PrefValue value;
    if (const auto problem = DecodeEntry(item, value)) {
      out.skipped.push_back(CutQuoted(key) + ": " + *problem);
    } else {
      out.entries.emplace(key, std::move(value));
    }
  }
  return std::nullopt;
}

// Shortest text that reads back to the same float through the JSON reader (which parses double).
std::string FloatText(float value) {
  if (std::isnan(value)) return "\"nan\"";
  if (std::isinf(value)) return value > 0 ? "\"inf\"" : "\"-inf\"";
  char buffer[64];
  std::string text(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
  double reread = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), reread);
  if (std::bit_cast<std::uint32_t>(static_cast<float>(reread)) !=
      std::bit_cast<std::uint32_t>(value)) {
    text.assign(buffer,
                std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value)).ptr);
  }
  // Keep the value a JSON float ("3" would read as an integer and "-0" would lose its sign).
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// JSON string literal. Invalid UTF-8 cannot go into JSON; such bytes become U+FFFD.
std::string JsonString(std::string_view text, bool& replacedBytes) {
  const json value = std::string(text);
  try {
    return value.dump();
  } catch (const json::type_error&) {
    replacedBytes = true;
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

const char* TypeTag(const PrefValue& value) {
  switch (value.index()) {
    case 0:
      return "int";
    case 1:
      return "float";
    default:
      return "string";
  }
}

std::string Serialise(const PrefEntries& entries, bool& replacedBytes) {
  std::string out = "{\n  \"version\": " + std::to_string(kFormatVersion) + ",\n  \"entries\": {";
  bool first = true;
  for (const auto& [key, value] : entries) {
    out += first ? "\n    " : ",\n    ";
    first = false;
    out += JsonString(key, replacedBytes);
    out += ": {\"t\":\"";
    out += TypeTag(value);
    out += "\",\"v\":";
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
      out += std::to_string(*number);
    } else if (const auto* real = std::get_if<float>(&value)) {
      out += FloatText(*real);
    } else {
      out += JsonString(std::get<std::string>(value), replacedBytes);
    }
    out += "}";
  }
  out += first ? "}\n}\n" : "\n  }\n}\n";
  return out;
}

bool SameValue(const PrefValue& a, const PrefValue& b) {
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<float>(&a)) {
    return std::bit_cast<std::uint32_t>(*x) == std::bit_cast<std::uint32_t>(std::get<float>(b));
  }
  return a == b;
}

// Makes the renames durable. Some filesystems refuse fsync on a directory; the data is already
// in place then, so that is not a failure.
void SyncDirectory(const fs::path& dir) {
  FileDescriptor fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

enum class LoadStatus {
  kLoaded,
  kMissing,
  kUnusable,  // set aside (when ours to move) and fall back
  kRefused,   // not a regular file or far too large: not a store at all
};

struct LoadResult {
  LoadStatus status = LoadStatus::kMissing;
  PrefEntries entries;
  std::string problem;  // for kUnusable and kRefused
};

using NoticeLog = std::function<void(PrefNoticeKind, const std::string&)>;

// Reads one candidate file. Entries that cannot be decoded are skipped and reported in one line,
// with a copy of the original kept when `keepCopy` (the store is ours to write beside).
LoadResult LoadFile(const fs::path& path, bool keepCopy, const NoticeLog& log) {
  LoadResult result;
  std::string text;
  const FileRead read = ReadRegularFile(path, PrefStore::kMaxFileBytes, text);
  switch (read.status) {
    case FileReadStatus::kOk:
      break;
    case FileReadStatus::kMissing:
      return result;  // no such file: first launch
    case FileReadStatus::kNotRegular:
    case FileReadStatus::kTooLarge:
      result.status = LoadStatus::kRefused;
      result.problem = read.problem;
      return result;
    case FileReadStatus::kFailed:
      result.status = LoadStatus::kUnusable;
      result.problem = read.problem;
      return result;
  }
  ParsedFile parsed;
  if (const auto problem = ParsePrefsText(text, parsed)) {
    result.status = LoadStatus::kUnusable;
    result.problem = *problem;
    return result;
  }
  if (!parsed.skipped.empty()) {
    std::string line =
        "prefs: " + Quoted(path) + ": skipped " + CountOfEntries(parsed.skipped.size()) + " (";
    for (std::size_t i = 0; i < parsed.skipped.size(); ++i) {
      if (i > 0) line += "; ";
      line += parsed.skipped[i];
    }
    line += ")";
    if (keepCopy) line += "; " + KeepCopy(path, text);
    log(PrefNoticeKind::kRecovered, line);
  }
  result.status = LoadStatus::kLoaded;
  result.entries = std::move(parsed.entries);
  return result;
}

// The process id written in a lock file by its holder, for messages.
std::string LockHolder(int fd) {
  char text[32] = {};
  const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  std::string pid;
  for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i) pid += text[i];
  return pid.empty() ? "a process that has not written its id yet" : "process " + pid;
}

}  // namespace

fs::path DefaultPrefsPath() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && *dataHome != '\0' && fs::path(dataHome).is_absolute()) {
    return fs::path(dataHome) / "stackyard" / "prefs.json";
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') {
    return fs::path(home) / ".local" / "share" / "stackyard" / "prefs.json";
  }
  return fs::path("stackyard") / "prefs.json";
}

PrefStore::PrefStore() = default;

PrefStore::PrefStore(fs::path file, PrefLog log) : file_(std::move(file)), log_(std::move(log)) {
  try {
    Open();
    Load();
  } catch (const std::exception& e) {
    entries_.clear();
    Log(PrefNoticeKind::kRecovered,
        "prefs: could not load " + Quoted(file_) + " (" + e.what() + "); starting empty");
  }
}

PrefStore::~PrefStore() {
  if ((dirty_ || writer_) && !file_.empty()) {
    try {
      Save();
    } catch (...) {
      // A destructor must not throw; Save already reports its own failures.
    }
  }
  writer_.reset();  // joined before the lock is let go
  if (lockFd_ >= 0) ::close(lockFd_);
}

void PrefStore::Log(PrefNoticeKind kind, const std::string& line) {
  if (notices_.size() == kMaxNotices) {
    const std::size_t drop = kMaxNotices / 2;
    notices_.erase(notices_.begin(), notices_.begin() + static_cast<std::ptrdiff_t>(drop));
    noticesDropped_ += drop;
  }
  notices_.push_back({kind, line});
  if (log_) {
    log_(line);
  } else {
    std::cerr << line << '\n';
  }
}

std::span<const PrefNotice> PrefStore::NoticesSince(std::size_t from) const {
  const std::size_t first = from > noticesDropped_ ? from - noticesDropped_ : 0;
  if (first >= notices_.size()) return {};
  return std::span<const PrefNotice>(notices_).subspan(first);
}

// Settles which file this store is and whether it may write it, before anything is read.
void PrefStore::Open() {
  std::string linkError;
  const auto target = FollowLinks(file_, linkError);
  target_ = target ? *target : file_;
  tmp_ = WithSuffix(target_, ".tmp-" + std::to_string(::getpid()));
  bak_ = WithSuffix(target_, ".bak");
  if (!target) {
    unusable_ = linkError;
  } else if (struct stat info{}; ::lstat(target_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    unusable_ = Quoted(target_) + " " + NotRegularText(info.st_mode);
  }
  if (!unusable_.empty()) {
    Log(PrefNoticeKind::kSaveFailed, "prefs: " + unusable_ +
                                         ", so it cannot hold the preferences; starting empty, "
                                         "and progress will not be saved");
    return;
  }
  Lock();
}

// One writer per store. The lock lives in its own file because saving replaces the store file.
void PrefStore::Lock() {
  const fs::path lockPath = WithSuffix(target_, ".lock");
  if (const fs::path dir = target_.parent_path(); !dir.empty()) {
    std::error_code ec;
    fs::create_directories(dir, ec);  // a failure shows when saving
  }
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    // Where nothing can be created no copy can write either; saving reports that.
    const int err = errno;
    if (err != EACCES && err != EROFS && err != ENOENT && err != ENOTDIR && err != EPERM) {
      Log(PrefNoticeKind::kInfo, "prefs: cannot lock " + Quoted(lockPath) + " (" + OsError(err) +
                                     "); a second copy of the game would not be noticed");
    }
    return;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) {
      readOnly_ = true;
      unusable_ =
          Quoted(target_) + " is in use by another copy of the game (" + LockHolder(fd) + ")";
      Log(PrefNoticeKind::kInUse,
          "prefs: " + unusable_ + "; this copy reads it but will not save progress");
    } else {
      Log(PrefNoticeKind::kInfo, "prefs: cannot lock " + Quoted(lockPath) + " (" + OsError(err) +
                                     "); a second copy of the game would not be noticed");
    }
    ::close(fd);
    return;
  }
  lockFd_ = fd;
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
    // The id only makes the other copy's message nicer; the lock holds without it.
  }
}

void PrefStore::Load() {
  if (!unusable_.empty() && !readOnly_) return;  // not a store: nothing to read
  // A second copy reads, but renames, removes and copies nothing: the files are the other's.
  const bool owner = !readOnly_;
  const auto log = [this](PrefNoticeKind kind, const std::string& line) { Log(kind, line); };
  std::vector<fs::path> leftovers = owner ? LeftoverTmps(target_) : std::vector<fs::path>{};

  LoadResult main = LoadFile(target_, owner, log);
  if (main.status == LoadStatus::kRefused) {
    if (owner) unusable_ = Quoted(target_) + " " + main.problem;
    Log(PrefNoticeKind::kSaveFailed, "prefs: " + Quoted(target_) + " " + main.problem +
                                         ", so it is not read; starting empty" +
                                         (owner ? ", and progress will not be saved" : ""));
    return;
  }
  if (main.status == LoadStatus::kLoaded) {
    entries_ = std::move(main.entries);
    mainIsGood_ = true;
  } else {
    if (main.status == LoadStatus::kUnusable) {
      Log(PrefNoticeKind::kRecovered,
          "prefs: " + Quoted(target_) + " is unusable (" + main.problem + "); " +
              (owner ? SetAside(target_) : std::string("left for the copy that holds it")));
    }
    LoadResult backup = LoadFile(bak_, owner, log);
    if (backup.status == LoadStatus::kLoaded) {
      entries_ = std::move(backup.entries);
      dirty_ = owner;  // rewrite the main file from the recovered values at the next save
      Log(PrefNoticeKind::kRecovered,
          "prefs: loaded " + CountOfEntries(entries_.size()) + " from backup " + Quoted(bak_) +
              (main.status == LoadStatus::kMissing ? " (the main file is missing)" : ""));
    } else {
      if (backup.status == LoadStatus::kUnusable || backup.status == LoadStatus::kRefused) {
        Log(PrefNoticeKind::kRecovered,
            "prefs: backup " + Quoted(bak_) + " is unusable too (" + backup.problem + "); " +
                (owner ? SetAside(bak_) : std::string("left for the copy that holds it")));
      }
      // Nothing else holds data: a whole tmp is what an interrupted first save left behind.
      for (auto it = leftovers.begin(); it != leftovers.end(); ++it) {
        LoadResult pending = LoadFile(*it, false, log);
        if (pending.status == LoadStatus::kLoaded && ::rename(it->c_str(), target_.c_str()) == 0) {
          entries_ = std::move(pending.entries);
          mainIsGood_ = true;
          Log(PrefNoticeKind::kRecovered,
              "prefs: recovered " + CountOfEntries(entries_.size()) + " from " + Quoted(*it) +
                  " left by an interrupted save; it is now " + Quoted(target_));
          leftovers.erase(it);
          break;
        }
      }
      if (!mainIsGood_ &&
          (main.status == LoadStatus::kUnusable || backup.status != LoadStatus::kMissing)) {
        Log(PrefNoticeKind::kRecovered,
            "prefs: no usable data in " + Quoted(target_) + " or its backup; starting empty");
      }
    }
  }
  RemoveLeftoverTmps(leftovers);
}

void PrefStore::RemoveLeftoverTmps(const std::vector<fs::path>& leftovers) {
  for (const fs::path& tmp : leftovers) {
    std::error_code ec;
    fs::remove(tmp, ec);
    Log(PrefNoticeKind::kInfo, "prefs: removed " + Quoted(tmp) + " left by an interrupted save" +
                                   (ec ? " (failed: " + ec.message() + ")" : std::string()) + "; " +
                                   (mainIsGood_ ? Quoted(target_)
                                    : dirty_    ? Quoted(bak_)
                                                : std::string("nothing")) +
                                   " holds the data");
  }
}

bool PrefStore::HasKey(std::string_view key) const {
  return entries_.find(key) != entries_.end();
}

std::int32_t PrefStore::GetInt(std::string_view key, std::int32_t def) const {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return def;
  const auto* value = std::get_if<std::int32_t>(&it->second);
  return value != nullptr ? *value : def;
}

float PrefStore::GetFloat(std::string_view key, float def) const {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return def;
  const auto* value = std::get_if<float>(&it->second);
  return value != nullptr ? *value : def;
}

std::string PrefStore::GetString(std::string_view key, std::string_view def) const {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::string(def);
  const auto* value = std::get_if<std::string>(&it->second);
  return value != nullptr ? *value : std::string(def);
}

void PrefStore::Put(std::string_view key, PrefValue value) {
  const auto it = entries_.find(key);
  if (it == entries_.end()) {
    entries_.emplace(std::string(key), std::move(value));
  } else if (SameValue(it->second, value)) {
    return;
  } else {
    it->second = std::move(value);
  }
  dirty_ = true;
  ++changes_;
}

void PrefStore::SetInt(std::string_view key, std::int32_t value) {
  Put(key, value);
}
void PrefStore::SetFloat(std::string_view key, float value) {
  Put(key, value);
}
void PrefStore::SetString(std::string_view key, std::string_view value) {
  Put(key, std::string(value));
}

void PrefStore::DeleteKey(std::string_view key) {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return;
  entries_.erase(it);
  dirty_ = true;
  ++changes_;
}

void PrefStore::DeleteAll() {
  if (entries_.empty()) return;
  entries_.clear();
  dirty_ = true;
  ++changes_;
}

std::vector<std::string> PrefStore::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(entries_.size());
  for (const auto& entry : entries_) keys.push_back(entry.first);
  return keys;
}

nlohmann::json PrefStore::ToJson() const {
  json out = json::object();
  for (const auto& entry : entries_) {
    std::visit([&out, &entry](const auto& v) { out[entry.first] = v; }, entry.second);
  }
  return out;
}

void PrefStore::setAutosaveInterval(double seconds) {
  autosaveInterval_ = seconds >= 0.0 ? seconds : 0.0;  // also maps NaN to 0
}

void PrefStore::Tick(double unscaledNow) {
  lastTickNow_ = unscaledNow;
  if (writer_ && writer_->HasDone()) CollectBackgroundWrites();
  if (!dirty_) return;
  if (!dirtySeen_ || unscaledNow < dirtySince_) {
    dirtySeen_ = true;
    dirtySince_ = unscaledNow;
  }
  if (anySaveAttempt_ && unscaledNow < lastSaveAttempt_) lastSaveAttempt_ = unscaledNow;
  const double since = anySaveAttempt_ ? std::max(dirtySince_, lastSaveAttempt_) : dirtySince_;
  if (unscaledNow - since >= autosaveInterval_) SaveInBackground();
}

bool PrefStore::Save() {
  WaitForBackgroundWrites();  // an older text must not land after this one
  anySaveAttempt_ = true;
  lastSaveAttempt_ = lastTickNow_;
  if (!file_.empty() && (dirty_ || (!mainIsGood_ && unusable_.empty()))) {
    std::string error = unusable_;
    if (error.empty()) {
      try {
        error = WriteAtomically(SaveText());
      } catch (const std::exception& e) {
        error = e.what();
      }
    }
    if (!NoteSaveOutcome(error)) return false;
  }
  dirty_ = false;
  dirtySeen_ = false;
  ++saveCount_;
  return true;
}

std::string PrefStore::SaveText() {
  bool replacedBytes = false;
  std::string text = Serialise(entries_, replacedBytes);
  if (replacedBytes && !reportedInvalidUtf8_) {
    reportedInvalidUtf8_ = true;
    Log(PrefNoticeKind::kInfo, "prefs: " + Quoted(target_) +
                                   ": a key or string value is not valid UTF-8; its "
                                   "invalid bytes are saved as U+FFFD");
  }
  return text;
}

bool PrefStore::NoteSaveOutcome(const std::string& error) {
  if (!error.empty()) {
    if (error != lastSaveError_) {
      Log(PrefNoticeKind::kSaveFailed,
          "prefs: cannot save " + Quoted(file_) + ": " + error +
              (unusable_.empty() ? "; will retry" : "; progress is not saved"));
      lastSaveError_ = error;
    }
    return false;
  }
  if (!lastSaveError_.empty()) {
    Log(PrefNoticeKind::kSaved, "prefs: saved " + Quoted(file_) + " after the earlier failure");
    lastSaveError_.clear();
  }
  mainIsGood_ = true;
  return true;
}

std::string PrefStore::WriteAtomically(const std::string& text) {
  const PrefWriteOutcome outcome = WriteFiles(text, mainIsGood_);
  NoteBackup(outcome);
  return outcome.error;
}

void PrefStore::NoteBackup(const PrefWriteOutcome& outcome) {
  if (!outcome.backupTried) return;
  if (!outcome.backupError.empty() && outcome.backupError != lastBackupError_) {
    Log(PrefNoticeKind::kInfo, "prefs: could not keep backup " + Quoted(bak_) + " (" +
                                   outcome.backupError + "); saving anyway");
  }
  lastBackupError_ = outcome.backupError;
}

PrefWriteOutcome PrefStore::WriteFiles(const std::string& text, bool mainIsGood) const {
  PrefWriteOutcome out;
  const fs::path dir = target_.parent_path();
  if (!dir.empty()) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
      out.error = "creating directory " + Quoted(dir) + ": " + ec.message();
      return out;
    }
  }

  {
    // O_NOFOLLOW: a link planted at the temp name must not redirect the write.
    FileDescriptor fd(
        ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid()) {
      out.error = "creating " + Quoted(tmp_) + ": " + OsError(errno);
      return out;
    }
    const char* step = "writing ";
    int err = WriteAll(fd.get(), text);
    if (err == 0 && ::fsync(fd.get()) != 0) {
      err = errno;
      step = "flushing ";
    }
    if (err == 0) {
      err = fd.Close();
      step = "closing ";
    }
    if (err != 0) {
      ::unlink(tmp_.c_str());
      out.error = step + Quoted(tmp_) + ": " + OsError(err);
      return out;
    }
  }

  // Keep the current good file as the backup. A hard link costs no copy and leaves the main
  // file in place; filesystems without links get a copy. Failing here must not block the save.
  if (mainIsGood && IsRegularFile(target_)) {
    out.backupTried = true;
    if (::unlink(bak_.c_str()) != 0 && errno != ENOENT) {
      out.backupError = "removing the old one: " + OsError(errno);
    } else if (::link(target_.c_str(), bak_.c_str()) != 0) {
      std::error_code ec;
      fs::copy_file(target_, bak_, fs::copy_options::overwrite_existing, ec);
      if (ec) out.backupError = "copying " + Quoted(target_) + ": " + ec.message();
    }
  }

  if (::rename(tmp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp_.c_str());
    out.error = "renaming " + Quoted(tmp_) + " over it: " + OsError(err);
    return out;
  }
  SyncDirectory(dir);
  return out;
}

void PrefStore::setBackgroundWrites(bool on) {
  if (!on && writer_) {
    WaitForBackgroundWrites();
    writer_.reset();
  }
  backgroundWrites_ = on;
}

void PrefStore::WaitForBackgroundWrites() {
  if (!writer_) return;
  writer_->Wait();
  CollectBackgroundWrites();
}

void PrefStore::SaveInBackground() {
  if (!backgroundWrites_ || file_.empty() || !unusable_.empty()) {
    Save();
    return;
  }
  if (writer_ && writer_->HasDone()) CollectBackgroundWrites();
  if (!dirty_ && mainIsGood_) return;
  std::string text;
  try {
    text = SaveText();
  } catch (const std::exception&) {
    Save();  // reports the failure the usual way
    return;
  }
  anySaveAttempt_ = true;
  lastSaveAttempt_ = lastTickNow_;
  if (!writer_) {
    writer_ = std::make_unique<PrefWriter>(
        [this](const std::string& t, bool good) { return WriteFiles(t, good); });
  }
  writer_->Submit(std::move(text), mainIsGood_);
  dirty_ = false;
  dirtySeen_ = false;
}

void PrefStore::CollectBackgroundWrites() {
  for (const PrefWriteOutcome& outcome : writer_->TakeDone()) {
    NoteBackup(outcome);
    if (NoteSaveOutcome(outcome.error)) {
      ++saveCount_;
    } else if (!dirty_) {
      // What that save held is not on disk: keep the store dirty so it is written again.
      dirty_ = true;
      dirtySeen_ = false;
    }
  }
}

}  // namespace sy
