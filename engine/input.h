#pragma once

// Per-frame input state. A platform (window or script) queues raw events
// between frames; BeginFrame() folds them into the state the game reads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace sy {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int id = 0;
  glm::vec2 position{0.0f};
  TouchPhase phase = TouchPhase::Began;
};

class Input {
 public:
  // Real devices report at most ten fingers; further touches are ignored.
  static constexpr std::size_t kMaxTouches = 10;
  // Number of named keys (the name table lives in input.cpp).
  static constexpr std::size_t kKeyCount = 80;

  Input();

  // --- Feeding (platform side) ---
  void QueuePointerDown(glm::vec2 position);
  void QueuePointerMove(glm::vec2 position);
  void QueuePointerUp(glm::vec2 position);
  // Returns false (and queues nothing) when the name is not a known key.
  bool QueueKeyDown(std::string_view name);
  bool QueueKeyUp(std::string_view name);
  void QueueTouch(int id, TouchPhase phase, glm::vec2 position);

  // Applies everything queued since the last call; first step of each tick.
  void BeginFrame();

  // --- Reading (game side) ---
  // Primary pointer: mouse left button or the first touch.
  bool GetPointerDown() const { return pointerDown_; }
  bool GetPointer() const { return pointerHeld_; }
  bool GetPointerUp() const { return pointerUp_; }
  // Screen pixels, origin bottom-left.
  glm::vec2 PointerPosition() const { return pointerPosition_; }

  std::size_t TouchCount() const { return touchCount_; }
  // Index in [0, TouchCount()); an index out of range reads as a default touch.
  Touch GetTouch(std::size_t index) const;

  // Unknown key names read as not pressed.
  bool GetKeyDown(std::string_view name) const;
  bool GetKey(std::string_view name) const;
  bool GetKeyUp(std::string_view name) const;

  void SetScreenSize(int width, int height) { screenSize_ = {width, height}; }
  glm::ivec2 ScreenSize() const { return screenSize_; }

  // Key names are case-sensitive: "A".."Z", "0".."9", "Space", "Escape",
  // "Enter", "F1".."F12", arrows "Up"/"Down"/"Left"/"Right", ...
  static bool IsKnownKey(std::string_view name) { return FindKey(name).has_value(); }
  static std::optional<std::size_t> FindKey(std::string_view name);

 private:
  enum class EventType : std::uint8_t {
    PointerDown,
    PointerMove,
    PointerUp,
    KeyDown,
    KeyUp,
    Touch
  };
  struct QueuedEvent {
    EventType type;
    TouchPhase phase;
    std::uint16_t key;
    int touchId;
    glm::vec2 position;
  };
  static constexpr std::uint8_t kKeyHeld = 1, kKeyDown = 2, kKeyUp = 4;

  void ApplyPointerPress(glm::vec2 position);
  void ApplyPointerRelease(glm::vec2 position);
  void ApplyTouch(const QueuedEvent& event);
  void PrepareTouchesForFrame();
  bool KeyFlag(std::string_view name, std::uint8_t flag) const;

  // Cleared (capacity kept) every frame, so steady state does not allocate.
  std::vector<QueuedEvent> queue_;

  bool pointerDown_ = false;
  bool pointerHeld_ = false;
  bool pointerUp_ = false;
  glm::vec2 pointerPosition_{0.0f};

  std::array<Touch, kMaxTouches> touches_{};
  std::size_t touchCount_ = 0;
  bool hasPrimaryTouch_ = false;
  int primaryTouchId_ = 0;

  std::array<std::uint8_t, kKeyCount> keys_{};
  glm::ivec2 screenSize_{1080, 1920};
};

}  // namespace sy
