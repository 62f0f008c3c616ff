#pragma once
// The shipped site (assets/scenes/default.json) in process, drawn offscreen:
// for pixel checks of what a player sees at a given window size. Progress is
// in memory; coins and paid points are set on the store before the scene loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/prefs.h"
#include "engine/render_components.h"
#include "engine/scene_loader.h"
#include "engine/sim_runner.h"
#include "engine/world.h"
#include "render/offscreen.h"
#include "render/theme.h"
#include "sim/walk_pilot.h"

namespace sy::render::testing {

inline const std::filesystem::path kAssets = STACKYARD_SOURCE_DIR "/assets";

struct SiteView {
  std::unique_ptr<World> world;
  std::unique_ptr<Offscreen> screen;
  std::string error;

  // A fresh world of the site at width x height with `prefs` (key -> int) set
  // before loading; `error` says why not when `ok()` is false.
  SiteView(int width, int height, const std::map<std::string, int>& prefs = {}) {
    WorldOptions wo;
    wo.screenWidth = static_cast<float>(width);
    wo.screenHeight = static_cast<float>(height);
    world = std::make_unique<World>(wo);
    for (const auto& [key, value] : prefs) world->prefs().SetInt(key, value);
    RunGameStartup(*world);
    const LoadResult r = LoadScene(*world, kAssets / "scenes" / "default.json");
    if (!r) {
      error = r.Message();
      return;
    }
    RendererOptions ro;
    ro.assetDir = kAssets;
    if (const auto theme = Theme::LoadFile(kAssets / "theme.json"); theme) {
      ro.characters.defaultBody = theme.theme->Get("worker");
      ro.characters.skin = theme.theme->Get("skin");
      ro.characters.accent = theme.theme->Get("accent");
    }
    screen = Offscreen::Open(width, height, ro, &error);
  }
  bool ok() const { return screen != nullptr; }

  void Tick(int frames) {
    for (int i = 0; i < frames; ++i) world->Tick(1.f / 60);
  }
  // Walks the player there through the joystick; false (with a message) when stuck.
  bool WalkTo(Vec2 xz) {
    game::WalkPilot pilot;
    pilot.WalkTo(xz);
    for (int i = 0; i < 60 * 30 && pilot.BeforeFrame(*world); ++i) world->Tick(1.f / 60);
    if (!pilot.error().empty()) ADD_FAILURE() << pilot.error();
    return pilot.done();
  }
  Bitmap Draw() { return screen->Draw(*world); }
  Camera& camera() { return *Camera::Main(*world); }
  // Screen pixel of a world point (origin bottom-left).
  Vec2 OnScreen(Vec3 p) { return Vec2(camera().WorldToScreenPoint(p)); }
};

// The player's strong blue (#277DA1) under any lighting: blue well above red.
inline bool IsPlayerBlue(Bitmap::Rgba c) {
  return c.b > 90 && c.b > c.r + 60 && c.g > c.r + 20 && c.b > c.g + 10;
}

// Player-blue pixels in a box of half-size `half` pixels around a screen point.
inline int CountPlayerBlue(const Bitmap& img, Vec2 at, int half) {
  int n = 0;
  for (int dy = -half; dy <= half; ++dy)
    for (int dx = -half; dx <= half; ++dx) {
      const float x = at.x + static_cast<float>(dx), y = at.y + static_cast<float>(dy);
      if (x < 0 || y < 0 || x >= static_cast<float>(img.width) ||
          y >= static_cast<float>(img.height))
        continue;
      if (IsPlayerBlue(img.AtScreen(x, y))) ++n;
    }
  return n;
}

}  // namespace sy::render::testing
