#pragma once
// Developer key P: freezes the game and saves a screenshot into a folder per
// screen size inside the persistent data folder. Every press saves a shot;
// the presses take turns freezing the game and letting it run on at the speed
// it had.
#include <filesystem>
#include <functional>
#include <string>

#include "engine/component.h"
#include "engine/type_registry.h"

namespace game {

class ScreenShot : public sy::Component {
 public:
  static constexpr const char* kProductName = "Stackyard";

  // Saves the current frame as a picture at the given path; returns false when
  // it could not. Installed by the windowed app; a headless run has none, and
  // then no screenshot is written.
  static inline std::function<bool(const std::filesystem::path&)> captureScreen;

  void Update() override;

  bool frozen() const { return frozen_; }

  // "<width>x<height>", e.g. "1080x1920".
  static std::string SizeName(int width, int height);
  // A fresh random identifier in the 8-4-4-4-12 hexadecimal form.
  static std::string NewGuid();

  static void Describe(sy::TypeBuilder<ScreenShot>&) {}

 private:
  void Capture();

  bool frozen_ = false;
  float resumeScale_ = 1;
};

}  // namespace game
