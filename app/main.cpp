// stackyard-app: the desktop game window.
#include <cstdio>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "engine/navmesh.h"
#include "render/gl_context.h"

int main(int argc, char** argv) {
  // Starts at argv + 1 to leave out the program name, which the parser would reject as an unknown
  // option.
  const std::vector<std::string> args(argv + 1, argv + argc);
  const sy::app::ParseResult parsed = sy::app::ParseOptions(args);
  if (!parsed.options) {
    std::fprintf(stderr, "stackyard-app: %s\n", parsed.error.c_str());
    return sy::app::kExitUsage;
  }
  // Answered before the display test, so --help also works on a machine without a screen.
  if (parsed.options->help) {
    std::fputs(sy::app::UsageText().c_str(), stdout);
    return sy::app::kExitOk;
  }
  if (!sy::render::DisplayAvailable()) {
    std::fprintf(stderr,
                 "stackyard-app: no display (DISPLAY and WAYLAND_DISPLAY are unset); "
                 "run `stackyard sim` for a headless game\n");
    return sy::app::kExitNoDisplay;
  }
  // Later starts of the same scene read the navmesh back instead of building it.
  sy::NavMesh::SetDiskCache(sy::NavMesh::DefaultDiskCacheDir(), [](const std::string& line) {
    std::fprintf(stderr, "stackyard-app: %s\n", line.c_str());
  });
  std::string error;
  // Starts as a failure, so a Start that returns null without setting a code still does not exit
  // with 0.
  int exitCode = sy::app::kExitFailure;
  auto app = sy::app::GameApp::Start(*parsed.options, &error, &exitCode);
  if (!app) {
    std::fprintf(stderr, "stackyard-app: %s\n", error.c_str());
    return exitCode;
  }
  // app lives until Run has returned, and its destructor runs before main ends.
  return app->Run();
}
