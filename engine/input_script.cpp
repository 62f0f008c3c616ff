/*
 * Turns a text of JSON lines into input events and replays them into an Input as frames go by.
 * LoadFile reads the file and hands its text to Parse, which runs each line through ParseLine and
 * gives up at the first error, so a caller gets a whole script or none. Parse then builds two
 * sorted index lists, one by frame and one by time, and Feed walks both with cursors that move
 * forward until Rewind resets them. A key tap spans two calls: one Feed presses the key and the
 * next releases it.
 */
#include "engine/input_script.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "engine/file_read.h"
#include "engine/json_depth.h"
#include "engine/text_cut.h"

namespace sy {
namespace {

using nlohmann::json;

// Game times accumulate frame deltas, so an event at 0.5 s must not slip a
// frame because 30 steps of 1/60 s sum to a hair under 0.5.
constexpr double kTimeTolerance = 1e-9;

struct TypeName {
  std::string_view name;
  ScriptEventType type;
};
constexpr std::array<TypeName, 6> kTypeNames = {{
    {"down", ScriptEventType::Down},
    {"move", ScriptEventType::Move},
    {"up", ScriptEventType::Up},
    {"key", ScriptEventType::Key},
    {"keydown", ScriptEventType::KeyDown},
    {"keyup", ScriptEventType::KeyUp},
}};

// A field outside this list is an error for the whole line, so a misspelt name is reported rather
// than ignored. The check does not look at the event's type: a "move" may carry a "key", which is
// then not read.
constexpr std::array<std::string_view, 6> kKnownFields = {"frame", "time", "type", "x", "y", "key"};

bool IsPointerType(ScriptEventType type) {
  return type == ScriptEventType::Down || type == ScriptEventType::Move ||
         type == ScriptEventType::Up;
}

std::string Show(const json& value) {
  return CutDump(value);
}

// Scripts are short lists of events; a larger file is not one.
constexpr std::size_t kMaxScriptBytes = 64 * 1024 * 1024;

std::string_view Trim(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The library's message starts with its own id and a position we report
// ourselves; keep only the human part after "column N: ".
std::string JsonErrorDetail(const json::parse_error& error) {
  const std::string_view what = error.what();
  const auto column = what.find("column ");
  if (column == std::string_view::npos) return std::string(what);
  const auto colon = what.find(": ", column);
  if (colon == std::string_view::npos) return std::string(what);
  return std::string(what.substr(colon + 2));
}

// Parses one non-blank line into `event`; returns an error text or empty.
// `column0` is the number of characters trimmed off the line's start, so
// reported columns match what an editor shows.
std::string ParseLine(std::string_view text, std::size_t column0, ScriptEvent& event) {
  // The offset counts from 0 and editors count from 1: with 2 characters trimmed, a 1001st open
  // bracket at offset 1000 is reported at column 1003.
  if (const auto at = FindJsonNestingBeyond(text)) {
    return "bad JSON at column " + std::to_string(column0 + *at + 1) + ": " + JsonNestingMessage();
  }
  json value;
  try {
    value = json::parse(text);
  } catch (const json::parse_error& error) {
    // error.byte already counts from 1, so nothing is added: 4 trimmed characters and byte 3 give
    // column 7. This handler must precede the one for json::exception, its base class.
    return "bad JSON at column " + std::to_string(column0 + error.byte) + ": " +
           CutText(JsonErrorDetail(error));
  } catch (const json::exception& error) {
    // Numbers beyond a double ("1e999") fail without a position.
    std::string what = error.what();
    if (const auto tag = what.find("] "); what.starts_with("[json.") && tag != std::string::npos)
      what = what.substr(tag + 2);
    return "bad JSON: " + CutText(what);
  }
  if (!value.is_object()) return "expected a JSON object, got " + Show(value);

  for (const auto& [field, unused] : value.items()) {
    if (std::find(kKnownFields.begin(), kKnownFields.end(), field) == kKnownFields.end()) {
      return "unknown field " + CutQuoted(field);
    }
  }

  const auto type = value.find("type");
  if (type == value.end()) return "missing \"type\"";
  if (!type->is_string()) return "\"type\" must be a string, got " + Show(*type);
  const std::string& typeName = type->get_ref<const std::string&>();
  const auto known = std::find_if(kTypeNames.begin(), kTypeNames.end(),
                                  [&](const TypeName& t) { return t.name == typeName; });
  if (known == kTypeNames.end()) {
    return "unknown type " + CutQuoted(typeName) +
           " (expected down, move, up, key, keydown or keyup)";
  }
  event.type = known->type;

  const auto frame = value.find("frame");
  const auto time = value.find("time");
  if (frame != value.end() && time != value.end()) return "has both \"frame\" and \"time\"";
  if (frame == value.end() && time == value.end()) return "needs \"frame\" or \"time\"";
  if (frame != value.end()) {
    if (!frame->is_number_integer()) return "\"frame\" must be a whole number, got " + Show(*frame);
    // The parser keeps non-negative integers as unsigned, so each kind is compared in its own
    // type. Read as signed, 18446744073709551615 would become -1 and be reported as negative.
    if (frame->is_number_unsigned() ? frame->get<std::uint64_t>() > INT_MAX
                                    : frame->get<std::int64_t>() > INT_MAX) {
      return "\"frame\" is too large, got " + Show(*frame);
    }
    if (frame->get<std::int64_t>() < 0)
      return "\"frame\" must not be negative, got " + Show(*frame);
    event.byTime = false;
    event.frame = frame->get<int>();
  } else {
    if (!time->is_number()) return "\"time\" must be a number, got " + Show(*time);
    const double seconds = time->get<double>();
    if (seconds < 0.0) return "\"time\" must not be negative, got " + Show(*time);
    event.byTime = true;
    event.time = seconds;
  }

  if (IsPointerType(event.type)) {
    for (const char* axis : {"x", "y"}) {
      const auto coordinate = value.find(axis);
      if (coordinate == value.end()) {
        return std::string("missing \"") + axis + "\" for a \"" + typeName + "\" event";
      }
      if (!coordinate->is_number()) {
        return std::string("\"") + axis + "\" must be a number, got " + Show(*coordinate);
      }
      if (const double d = coordinate->get<double>(); !(std::abs(d) <= 1e7)) {
        return std::string("\"") + axis + "\" is off any screen: " + Show(*coordinate);
      }
    }
    // Both keys were found in the loop above. operator[] on a missing key would insert a null, and
    // get<float>() would then throw out of this function.
    event.position = {value["x"].get<float>(), value["y"].get<float>()};
  } else {
    const auto key = value.find("key");
    if (key == value.end()) return "missing \"key\" for a \"" + typeName + "\" event";
    if (!key->is_string()) return "\"key\" must be a string, got " + Show(*key);
    event.key = key->get<std::string>();
    if (!Input::IsKnownKey(event.key)) {
      return "unknown key " + CutQuoted(event.key) +
             " (names are case-sensitive, e.g. \"C\", \"Space\")";
    }
  }
  return {};
}

}  // namespace

InputScript::Result InputScript::Parse(std::string_view text, std::string_view sourceName) {
  InputScript script;
  int lineNumber = 0;
  std::size_t keyTaps = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view rawLine = text.substr(0, end);
    // Without a final newline `end` is npos: substr takes the rest and all of `text` is removed,
    // which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counted before the skip below, so blank and '#' lines keep the numbers in step with an
    // editor.
    ++lineNumber;

    // The JSON reader would take a NUL for the end of the text and ignore what follows.
    if (const auto nul = rawLine.find('\0'); nul != std::string_view::npos) {
      return {std::nullopt, std::string(sourceName) + ":" + std::to_string(lineNumber) +
                                ": a NUL byte at column " + std::to_string(nul + 1) +
                                " (input scripts are text)"};
    }
    const std::string_view line = Trim(rawLine);
    if (line.empty() || line.front() == '#') continue;

    ScriptEvent event;
    event.line = lineNumber;
    const auto column0 = static_cast<std::size_t>(line.data() - rawLine.data());
    if (std::string error = ParseLine(line, column0, event); !error.empty()) {
      return {std::nullopt,
              std::string(sourceName) + ":" + std::to_string(lineNumber) + ": " + error};
    }
    if (event.type == ScriptEventType::Key) ++keyTaps;
    script.events_.push_back(std::move(event));
  }

  const auto& events = script.events_;
  // Indices, unlike pointers, stay valid when the script is moved or copied. They are pushed in
  // file order and sorted stably, so frames 5, 2, 5 give 1, 0, 2.
  for (std::size_t i = 0; i < events.size(); ++i) {
    (events[i].byTime ? script.byTime_ : script.byFrame_).push_back(i);
  }
  std::stable_sort(script.byFrame_.begin(), script.byFrame_.end(),
                   [&](std::size_t a, std::size_t b) { return events[a].frame < events[b].frame; });
  std::stable_sort(script.byTime_.begin(), script.byTime_.end(),
                   [&](std::size_t a, std::size_t b) { return events[a].time < events[b].time; });
  // At most this many taps can be pending at once, since a cursor passes each event once per
  // replay.
  script.pendingKeyUps_.reserve(keyTaps);
  return {std::move(script), {}};
}

InputScript::Result InputScript::LoadFile(const std::filesystem::path& path) {
  std::string contents;
  if (const FileRead read = ReadRegularFile(path, kMaxScriptBytes, contents); !read.ok()) {
    const std::string why = read.error != 0 ? std::strerror(read.error) : "it " + read.problem;
    return {std::nullopt, path.string() + ": cannot open input script: " + why};
  }
  return Parse(contents, path.string());
}

void InputScript::Queue(Input& input, const ScriptEvent& event) {
  // Key names were validated at parse time, so the queue calls cannot fail.
  switch (event.type) {
    case ScriptEventType::Down:
      input.QueuePointerDown(event.position);
      break;
    case ScriptEventType::Move:
      input.QueuePointerMove(event.position);
      break;
    case ScriptEventType::Up:
      input.QueuePointerUp(event.position);
      break;
    case ScriptEventType::Key:
    case ScriptEventType::KeyDown:
      input.QueueKeyDown(event.key);
      break;
    case ScriptEventType::KeyUp:
      input.QueueKeyUp(event.key);
      break;
  }
}

void InputScript::Feed(Input& input, int frame, double time) {
  // Releases go first, so a key tapped in two calls running is queued as down, up, down. The list
  // must be empty before the loop below adds this call's taps.
  for (const std::size_t index : pendingKeyUps_) input.QueueKeyUp(events_[index].key);
  pendingKeyUps_.clear();

  const auto frameDue = [&] {
    // Comparing with <= catches up after skipped frames: an event at frame 10 still goes out when
    // Feed is first called with 12.
    return frameCursor_ < byFrame_.size() && events_[byFrame_[frameCursor_]].frame <= frame;
  };
  const auto timeDue = [&] {
    return timeCursor_ < byTime_.size() &&
           events_[byTime_[timeCursor_]].time <= time + kTimeTolerance;
  };
  // Merge the two due streams; where both have an event due, file order decides.
  while (true) {
    const bool takeFrame = frameDue();
    const bool takeTime = timeDue();
    if (!takeFrame && !takeTime) break;
    std::size_t index;
    // An index is also a position in the file. Only the two heads are compared, so each stream
    // keeps its own order: with event 0 at frame 3, 1 at time 0.1 and 2 at frame 1 all due, the
    // heads are 2 and 1, and the order is 1, 2, 0.
    if (takeFrame && (!takeTime || byFrame_[frameCursor_] < byTime_[timeCursor_])) {
      index = byFrame_[frameCursor_++];
    } else {
      index = byTime_[timeCursor_++];
    }
    const ScriptEvent& event = events_[index];
    Queue(input, event);
    if (event.type == ScriptEventType::Key) pendingKeyUps_.push_back(index);
  }
}

void InputScript::Rewind() {
  frameCursor_ = 0;
  timeCursor_ = 0;
  pendingKeyUps_.clear();
}

// After a final tap this stays false until one more Feed has queued the release. A script without
// events is finished at once.
bool InputScript::Finished() const {
  return frameCursor_ == byFrame_.size() && timeCursor_ == byTime_.size() && pendingKeyUps_.empty();
}

}  // namespace sy
