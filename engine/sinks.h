#pragma once

// Output sinks for services the game calls but a headless run only records:
// the debug log, haptic pulses and analytics events.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace sy {

// Plain line sink that tests can read back.
class DebugLog {
 public:
  void Log(std::string line);

  const std::vector<std::string>& Lines() const { return lines_; }
  // Lines logged after the first `index` ones; empty when index >= Count().
  // The view is invalidated by the next Log().
  std::span<const std::string> LinesSince(std::size_t index) const;
  std::size_t Count() const { return lines_.size(); }

  void SetEchoToStderr(bool echo) { echoToStderr_ = echo; }
  // Starts copying every later line to `path` (truncated first). Returns an
  // error message naming the file, or an empty string on success. A later
  // write failure is logged once and ends the mirror.
  std::string MirrorToFile(const std::filesystem::path& path);

 private:
  std::vector<std::string> lines_;
  bool echoToStderr_ = false;
  std::filesystem::path mirrorPath_;
  std::ofstream mirror_;
};

// Records haptic pulse requests; the desktop app may also react via the hook.
class HapticsSink {
 public:
  // The world tells the sink which frame is running, once per frame.
  void RecordFrame(int frame) { frame_ = frame; }
  void Pulse();

  std::size_t PulseCount() const { return pulseFrames_.size(); }
  const std::vector<int>& PulseFrames() const { return pulseFrames_; }

  void SetOnPulse(std::function<void(int frame)> onPulse) { onPulse_ = std::move(onPulse); }

 private:
  int frame_ = 0;
  std::vector<int> pulseFrames_;
  std::function<void(int)> onPulse_;
};

// Appends each analytics call as one JSON line to a local event log and keeps
// the records in memory. Records look like
//   {"event":"initialize"}
//   {"event":"custom_dimension_01","value":"..."}
//   {"event":"<name>","fields":{...}}
class AnalyticsSink {
 public:
  using LogFunction = std::function<void(const std::string&)>;

  // An empty path keeps records in memory only. Failures to write the file are
  // reported once through `log` (stderr when none is given); they never throw.
  explicit AnalyticsSink(std::filesystem::path eventLogPath = {}, LogFunction log = {});

  void Initialize();
  void SetCustomDimension01(std::string value);
  void Event(std::string_view name, nlohmann::json fields = nlohmann::json::object());

  const std::vector<nlohmann::json>& Records() const { return records_; }

 private:
  void Append(nlohmann::json record);
  void ReportFailure(const std::string& what);

  std::filesystem::path path_;
  LogFunction log_;
  std::ofstream file_;
  bool fileFailed_ = false;
  std::vector<nlohmann::json> records_;
};

}  // namespace sy
