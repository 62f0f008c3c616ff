#pragma once

// A scripted input source: JSON lines of pointer and key events, each due at a
// frame number or at a game time, replayed into an Input for tests and the CLI.
//
//   {"frame":10,"type":"down","x":540,"y":400}
//   {"time":0.5,"type":"key","key":"C"}      # down now, up on the next feed
//
// Types: down, move, up (need x, y), key, keydown, keyup (need key).
// Blank lines and lines starting with '#' are skipped.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/input.h"

namespace sy {

enum class ScriptEventType { Down, Move, Up, Key, KeyDown, KeyUp };

struct ScriptEvent {
  ScriptEventType type = ScriptEventType::Down;
  bool byTime = false;  // due at `time` when true, else at `frame`
  int frame = 0;
  double time = 0.0;
  glm::vec2 position{0.0f};  // pointer events
  std::string key;           // key events
  int line = 0;              // 1-based line in the source, for messages
};

class InputScript {
 public:
  struct Result;

  // Errors read "<sourceName>:<line>: <what is wrong>".
  static Result Parse(std::string_view text, std::string_view sourceName);
  static Result LoadFile(const std::filesystem::path& path);

  // Queues every event that is due (frame events with frame <= `frame`, time
  // events with time <= `time`) and not fed yet. Events of one kind go out in
  // due order, ties in file order; frame and time events due in the same call
  // interleave in file order. Call once per frame, before Input::BeginFrame();
  // a "key" event's release is queued by the following call.
  void Feed(Input& input, int frame, double time);

  // Starts the replay over.
  void Rewind();
  // True once every event, including pending key releases, has been queued.
  bool Finished() const;

  const std::vector<ScriptEvent>& Events() const { return events_; }

 private:
  void Queue(Input& input, const ScriptEvent& event);

  std::vector<ScriptEvent> events_;  // file order
  // Indices into events_, each sorted stably by due point.
  std::vector<std::size_t> byFrame_;
  std::vector<std::size_t> byTime_;
  std::size_t frameCursor_ = 0;
  std::size_t timeCursor_ = 0;
  // Keys tapped by the previous Feed, released by the next one. Sized at
  // parse time so feeding never allocates.
  std::vector<std::size_t> pendingKeyUps_;
};

struct InputScript::Result {
  std::optional<InputScript> script;
  std::string error;  // set when script is empty

  explicit operator bool() const { return script.has_value(); }
};

}  // namespace sy
