/*
 * Collects log lines, haptic pulses and analytics events in memory, and can copy lines and events
 * to files. A file that fails is closed while its in-memory list goes on growing, so readers of
 * the lists lose nothing. The analytics calls all go through Append, which opens the event log on
 * first use.
 */
#include "engine/sinks.h"

#include <cerrno>
#include <cstring>
#include <iostream>

namespace sy {

// ---- DebugLog ----

void DebugLog::Log(std::string line) {
  if (echoToStderr_) std::cerr << line << '\n';
  if (mirror_.is_open()) {
    mirror_ << line << '\n';
    // Flushed per line so the mirror survives a crash mid-run.
    mirror_.flush();
    if (!mirror_) {
      // Once closed, is_open() is false and later lines skip this block. The notice is pushed
      // directly, so it lands just before the line whose write failed.
      mirror_.close();
      lines_.push_back("debug log: stopped mirroring to " + mirrorPath_.string() +
                       ": write failed");
    }
  }
  lines_.push_back(std::move(line));
}

std::span<const std::string> DebugLog::LinesSince(std::size_t index) const {
  if (index >= lines_.size()) return {};
  return std::span<const std::string>(lines_).subspan(index);
}

std::string DebugLog::MirrorToFile(const std::filesystem::path& path) {
  mirror_.close();
  // Closing a stream that has no file open sets its failbit, so the state is reset before the new
  // open is judged.
  mirror_.clear();
  mirror_.open(path, std::ios::out | std::ios::trunc);
  if (!mirror_) {
    return path.string() + ": cannot open debug log mirror: " + std::strerror(errno);
  }
  mirrorPath_ = path;
  return {};
}

// ---- HapticsSink ----

void HapticsSink::Pulse() {
  // The frame is the last one given to RecordFrame, 0 before the first. Two pulses in one frame
  // make two entries.
  pulseFrames_.push_back(frame_);
  if (onPulse_) onPulse_(frame_);
}

// ---- AnalyticsSink ----

AnalyticsSink::AnalyticsSink(std::filesystem::path eventLogPath, LogFunction log)
    : path_(std::move(eventLogPath)), log_(std::move(log)) {}

void AnalyticsSink::Initialize() {
  Append({{"event", "initialize"}});
}

void AnalyticsSink::SetCustomDimension01(std::string value) {
  Append({{"event", "custom_dimension_01"}, {"value", std::move(value)}});
}

void AnalyticsSink::Event(std::string_view name, nlohmann::json fields) {
  Append({{"event", std::string(name)}, {"fields", std::move(fields)}});
}

void AnalyticsSink::Append(nlohmann::json record) {
  if (!path_.empty() && !fileFailed_) {
    if (!file_.is_open()) {
      // Appending keeps the history of earlier runs in the same log.
      file_.open(path_, std::ios::out | std::ios::app);
      if (!file_) ReportFailure(std::string("cannot open: ") + std::strerror(errno));
    }
    // Tested again because the open just above may have failed; the record still reaches records_
    // below.
    if (!fileFailed_) {
      // Game strings may carry broken UTF-8; replace it rather than throw.
      file_ << record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
      file_.flush();
      if (!file_) ReportFailure("write failed");
    }
  }
  records_.push_back(std::move(record));
}

void AnalyticsSink::ReportFailure(const std::string& what) {
  fileFailed_ = true;
  file_.close();
  const std::string message =
      "analytics: event log " + path_.string() + ": " + what + "; keeping events in memory only";
  if (log_) {
    log_(message);
  } else {
    std::cerr << message << '\n';
  }
}

}  // namespace sy
