/*
 * Turns raw pointer, key and touch events into a per-frame snapshot for the game. The Queue
 * methods only append to queue_; BeginFrame clears the one-frame flags, ages the touches and then
 * replays the queue in arrival order, so readers see no change between two calls. The first finger
 * down also drives the pointer through the same press and release helpers as the mouse.
 */
#include "engine/input.h"

namespace sy {
namespace {

// Index in this table is the key's slot in the state array.
constexpr std::array<std::string_view, Input::kKeyCount> kKeyNames = {
    "A",
    "B",
    "C",
    "D",
    "E",
    "F",
    "G",
    "H",
    "I",
    "J",
    "K",
    "L",
    "M",
    "N",
    "O",
    "P",
    "Q",
    "R",
    "S",
    "T",
    "U",
    "V",
    "W",
    "X",
    "Y",
    "Z",
    "0",
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "8",
    "9",
    "F1",
    "F2",
    "F3",
    "F4",
    "F5",
    "F6",
    "F7",
    "F8",
    "F9",
    "F10",
    "F11",
    "F12",
    "Space",
    "Enter",
    "Escape",
    "Tab",
    "Backspace",
    "Delete",
    "Insert",
    "Home",
    "End",
    "PageUp",
    "PageDown",
    "Up",
    "Down",
    "Left",
    "Right",
    "LeftShift",
    "RightShift",
    "LeftControl",
    "RightControl",
    "LeftAlt",
    "RightAlt",
    "Minus",
    "Equals",
    "Comma",
    "Period",
    "Slash",
    "Backslash",
    "Semicolon",
    "Apostrophe",
    "LeftBracket",
    "RightBracket",
    "Backquote",
};
// Missing initializers would leave empty names at the end of the array, so a filled last entry
// shows that the table matches kKeyCount.
static_assert(!kKeyNames.back().empty(), "every key slot needs a name");

bool IsFinished(TouchPhase phase) {
  return phase == TouchPhase::Ended || phase == TouchPhase::Canceled;
}

}  // namespace

Input::Input() {
  // Enough for a busy frame; the queue only grows past this on bursts.
  queue_.reserve(64);
}

// Exact match by linear scan; the result indexes keys_. "A" gives 0 and "0" gives 26.
std::optional<std::size_t> Input::FindKey(std::string_view name) {
  for (std::size_t i = 0; i < kKeyNames.size(); ++i) {
    if (kKeyNames[i] == name) return i;
  }
  return std::nullopt;
}

void Input::QueuePointerDown(glm::vec2 position) {
  queue_.push_back({EventType::PointerDown, TouchPhase::Began, 0, 0, position});
}

void Input::QueuePointerMove(glm::vec2 position) {
  queue_.push_back({EventType::PointerMove, TouchPhase::Moved, 0, 0, position});
}

void Input::QueuePointerUp(glm::vec2 position) {
  queue_.push_back({EventType::PointerUp, TouchPhase::Ended, 0, 0, position});
}

bool Input::QueueKeyDown(std::string_view name) {
  const auto key = FindKey(name);
  if (!key) return false;
  queue_.push_back(
      {EventType::KeyDown, TouchPhase::Began, static_cast<std::uint16_t>(*key), 0, {}});
  return true;
}

bool Input::QueueKeyUp(std::string_view name) {
  const auto key = FindKey(name);
  if (!key) return false;
  queue_.push_back({EventType::KeyUp, TouchPhase::Ended, static_cast<std::uint16_t>(*key), 0, {}});
  return true;
}

// Queued without checks; ApplyTouch decides what to do with unknown ids or a full table.
void Input::QueueTouch(int id, TouchPhase phase, glm::vec2 position) {
  queue_.push_back({EventType::Touch, phase, 0, id, position});
}

void Input::BeginFrame() {
  pointerDown_ = false;
  pointerUp_ = false;
  // Drops last frame's down and up bits but keeps the held bit.
  for (auto& key : keys_) key &= kKeyHeld;
  // Must run before the replay: it frees the places of finished touches and would otherwise
  // overwrite phases set by this frame's events.
  PrepareTouchesForFrame();

  for (const QueuedEvent& event : queue_) {
    switch (event.type) {
      case EventType::PointerDown:
        ApplyPointerPress(event.position);
        break;
      case EventType::PointerMove:
        pointerPosition_ = event.position;
        break;
      case EventType::PointerUp:
        ApplyPointerRelease(event.position);
        break;
      case EventType::KeyDown: {
        auto& key = keys_[event.key];
        // Auto-repeat from the platform must not re-trigger "down".
        if (!(key & kKeyHeld)) key |= kKeyHeld | kKeyDown;
        break;
      }
      case EventType::KeyUp: {
        auto& key = keys_[event.key];
        // The down bit survives, so a key pressed and released within one frame goes 0, 3, 6 and
        // reports both down and up while not held. A release without a press changes nothing.
        if (key & kKeyHeld) key = static_cast<std::uint8_t>((key & ~kKeyHeld) | kKeyUp);
        break;
      }
      case EventType::Touch:
        ApplyTouch(event);
        break;
    }
  }
  queue_.clear();
}

// Mouse and primary touch share this state, so a second press while held moves the pointer but
// does not report another down.
void Input::ApplyPointerPress(glm::vec2 position) {
  pointerPosition_ = position;
  if (pointerHeld_) return;
  pointerHeld_ = true;
  pointerDown_ = true;
}

void Input::ApplyPointerRelease(glm::vec2 position) {
  pointerPosition_ = position;
  if (!pointerHeld_) return;
  pointerHeld_ = false;
  pointerUp_ = true;
}

// Compacts the array in place, keeping order. `kept` never passes `i`, so no unread entry is
// overwritten.
void Input::PrepareTouchesForFrame() {
  // Touches that finished last frame leave; the rest stand still until an
  // event says otherwise.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < touchCount_; ++i) {
    if (IsFinished(touches_[i].phase)) continue;
    touches_[kept] = touches_[i];
    touches_[kept].phase = TouchPhase::Stationary;
    ++kept;
  }
  touchCount_ = kept;
}

void Input::ApplyTouch(const QueuedEvent& event) {
  Touch* touch = nullptr;
  for (std::size_t i = 0; i < touchCount_; ++i) {
    // Finished entries are skipped, so an id that ends and begins again in one frame gets a new
    // entry beside the ended one.
    if (touches_[i].id == event.touchId && !IsFinished(touches_[i].phase)) touch = &touches_[i];
  }

  if (event.phase == TouchPhase::Began) {
    if (!touch) {
      // Touches that ended this frame still occupy places until the next BeginFrame.
      if (touchCount_ == touches_.size()) return;
      touch = &touches_[touchCount_++];
      touch->id = event.touchId;
    }
    touch->phase = TouchPhase::Began;
    touch->position = event.position;
    // Later fingers do not move the pointer. When the primary lifts, none of the remaining fingers
    // takes over; the next touch to begin does.
    if (!hasPrimaryTouch_) {
      hasPrimaryTouch_ = true;
      primaryTouchId_ = event.touchId;
      ApplyPointerPress(event.position);
    }
    return;
  }

  // A move or end for a finger we never saw begin carries no usable state.
  if (!touch) return;
  touch->position = event.position;
  const bool isPrimary = hasPrimaryTouch_ && primaryTouchId_ == touch->id;
  // Canceled counts as an end too, so canceling the primary touch also reports a pointer up.
  if (IsFinished(event.phase)) {
    // A touch that begins and ends in one frame reads only as finished here; if it was primary and
    // the pointer was free, the pointer flags still show both down and up.
    touch->phase = event.phase;
    if (isPrimary) {
      hasPrimaryTouch_ = false;
      ApplyPointerRelease(event.position);
    }
    return;
  }
  // A touch that began this frame still reads as Began after moving.
  if (touch->phase != TouchPhase::Began) touch->phase = event.phase;
  if (isPrimary) pointerPosition_ = event.position;
}

Touch Input::GetTouch(std::size_t index) const {
  if (index >= touchCount_) return Touch{};
  return touches_[index];
}

// Looks the name up on each call; an unknown name gives false before keys_ is indexed.
bool Input::KeyFlag(std::string_view name, std::uint8_t flag) const {
  const auto key = FindKey(name);
  return key && (keys_[*key] & flag) != 0;
}

bool Input::GetKeyDown(std::string_view name) const {
  return KeyFlag(name, kKeyDown);
}
bool Input::GetKey(std::string_view name) const {
  return KeyFlag(name, kKeyHeld);
}
bool Input::GetKeyUp(std::string_view name) const {
  return KeyFlag(name, kKeyUp);
}

}  // namespace sy
