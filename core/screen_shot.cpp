/*
 * Update polls the developer key, toggles the freeze, then calls Capture. Capture builds a folder
 * path from the screen size, picks a file name not yet taken there and hands the full path to the
 * installed captureScreen callback. Each failing step ends Capture with a log line, while the
 * freeze toggled before it stays in force.
 */
#include "core/screen_shot.h"

#include <cstdio>
#include <random>
#include <system_error>

#include "engine/input.h"
#include "engine/sinks.h"
#include "engine/world.h"

namespace game {
namespace fs = std::filesystem;

SY_COMPONENT(ScreenShot);

std::string ScreenShot::SizeName(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

std::string ScreenShot::NewGuid() {
  // Not the world's seeded generator: a replayed session must not reuse the
  // name of a screenshot taken in an earlier run.
  static std::mt19937_64 gen{(static_cast<uint64_t>(std::random_device{}()) << 32) ^
                             std::random_device{}()};
  const uint64_t hi = (gen() & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;  // version 4
  const uint64_t lo = (gen() & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;  // variant 1
  // 32 hexadecimal digits, 4 hyphens and the terminating zero make 37.
  char text[37];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                static_cast<unsigned>(lo >> 48),
                static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
  return text;
}

void ScreenShot::Update() {
  if (!world().options().devKeys || !world().input().GetKeyDown("P")) return;
  sy::Time& time = world().time();
  if (frozen_) {
    time.timeScale = resumeScale_;
  } else {
    // The running speed is kept so the next press can restore it: at scale 2, one press stores 2
    // and sets 0, the next sets 2 again. A scale set by other code during the freeze is
    // overwritten then.
    resumeScale_ = time.timeScale;
    time.timeScale = 0;
  }
  frozen_ = !frozen_;
  Capture();
}

void ScreenShot::Capture() {
  const glm::ivec2 screen = world().input().ScreenSize();
  const std::string size = SizeName(screen.x, screen.y);
  sy::DebugLog& log = world().log();
  if (!captureScreen) {
    log.Log("screenshot not saved: this run has no screen capture");
    return;
  }
  if (world().dataDir().empty()) {
    log.Log("screenshot not saved: no persistent data folder");
    return;
  }
  const fs::path folder = world().dataDir() / (std::string(kProductName) + "_Screenshot") / size;
  std::error_code ec;
  // The error code is tested, not the return value, which is also false when the folder already
  // exists.
  fs::create_directories(folder, ec);
  if (ec) {
    log.Log("screenshot not saved: cannot create " + folder.string() + " (" + ec.message() + ")");
    return;
  }
  // Counted before the capture, hence the + 1 in the final log line. A listing error merely ends
  // the count, because the number is only logged.
  int count = 0;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec)) ++count;

  std::string name = size + "_" + NewGuid() + ".png";
  while (fs::exists(folder / name, ec)) name = size + "_" + NewGuid() + ".png";
  if (!captureScreen(folder / name)) {
    log.Log("screenshot not saved: capturing to " + (folder / name).string() + " failed");
    return;
  }
  log.Log("***截图成功:" + name + "  |***存放路径" + folder.string() + "  |***该尺寸数量" +
          std::to_string(count + 1));
}

}  // namespace game
