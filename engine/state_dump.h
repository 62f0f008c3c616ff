#pragma once
// State dumps: a JSON record of the live world, for headless runs, tests and
// replays. Deterministic: objects are keyed by path (keys sorted), floats are
// rounded to a fixed number of decimals, so two dumps of equal worlds are equal
// text and dumps of a run diff cleanly line by line.
//
//   {"frame": 60, "time": 1.0,
//    "prefs": {"Coin": 120},
//    "log": ["lines logged since the previous record"],
//    "input": {"pointer": [540, 400], "pointerHeld": false, "touches": 0},
//    "objects": {
//      "Main Camera": {"position": [0, 5, -10], "rotation": [20, 0, 0], "scale": [1, 1, 1],
//                      "tag": "MainCamera",
//                      "components": [{"type": "Camera", "fieldOfView": 60, ...}]},
//      "Crates/Crate[0]": {...}, "Crates/Crate[1]": {...}}}
//
// "objects" holds every object active in hierarchy, by its path (names joined
// with "/", "[i]" appended where siblings share a name, i counting the
// same-named siblings), with its world position, rotation (Euler degrees),
// scale, tag (when not "Untagged") and components ("enabled": false only when
// disabled). References in fields are written as such paths too.
#include <cstddef>

#include "engine/fields.h"

namespace sy {

class World;

struct DumpOptions {
  int decimals = 5;
};

// Rounds every float in `value` to `decimals` places; -0 becomes 0.
Json RoundFloats(Json value, int decimals);

// The "objects" part of a record.
Json DumpObjects(World& world, const DumpOptions& options = {});

// Makes records; remembers how much of the debug log earlier records carried.
class StateRecorder {
 public:
  explicit StateRecorder(DumpOptions options = {}) : options_(options) {}
  Json Record(World& world);

 private:
  DumpOptions options_;
  size_t logCursor_ = 0;
};

}  // namespace sy
