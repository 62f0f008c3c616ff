// The whole first site through the same runner as `stackyard sim`, four minutes of game time a
// run: fresh (nothing paid), complete but idle (every point paid, nothing delivered) and busy
// (complete and fed by SiteFeed, as `stackyard sim --prefs-from assets/prefs/full-site.json
// --feed` does: every desk working, every carrier active). x_real_time is game seconds per wall
// second of ticking; loading is reported apart.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/navmesh.h"
#include "engine/sim_runner.h"
#include "engine/world.h"
#include "sim/site_feed.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = fs::path(__FILE__).parent_path().parent_path();
constexpr double kGameSeconds = 240;

enum class Site { Fresh, Idle, Busy };

void RunSite(benchmark::State& state, Site site, double frameDelta = 1.0 / 60.0) {
  const fs::path dir =
      fs::temp_directory_path() / ("stackyard-bench-site-" + std::to_string(getpid()));
  double wall = 0, simulated = 0, loadMs = 0;
  int64_t frames = 0;
  int taken = 0;
  for (auto _ : state) {
    // Every run builds its navmesh, as one `stackyard sim` does.
    sy::NavMesh::ClearCache();
    fs::remove_all(dir);
    fs::create_directories(dir);
    sy::SimOptions options;
    options.scene = kRoot / "assets/scenes/default.json";
    options.seconds = kGameSeconds;
    options.frameDelta = frameDelta;
    if (site != Site::Fresh) {
      fs::copy_file(kRoot / "assets/prefs/full-site.json", dir / "prefs.json");
      options.prefsPath = dir / "prefs.json";
    }
    game::SiteFeed feed;
    std::string feedError;
    sy::SimHooks hooks;
    if (site == Site::Busy) {
      hooks.sceneLoaded = [&](sy::World& w) { feedError = feed.Attach(w); };
      hooks.afterFrame = [&](sy::World& w) { feed.AfterFrame(w); };
    }
    const sy::SimResult run = sy::RunSim(options, hooks);
    if (run.exitCode != 0 || !feedError.empty()) {
      state.SkipWithError((run.error + feedError).c_str());
      break;
    }
    state.SetIterationTime(run.wallSeconds);
    wall += run.wallSeconds;
    simulated += run.simSeconds;
    frames += run.frames;
    loadMs = run.loadSeconds * 1e3;
    taken = feed.takenTotal();
  }
  fs::remove_all(dir);
  // Over all runs: game seconds per wall second, and the mean wall time of a frame.
  state.counters["x_real_time"] = wall > 0 ? simulated / wall : 0;
  state.counters["frame_us"] = frames > 0 ? wall / static_cast<double>(frames) * 1e6 : 0;
  state.counters["load_ms"] = loadMs;
  if (site == Site::Busy) state.counters["goods_taken"] = taken;
}

void BM_SiteFresh(benchmark::State& state) {
  RunSite(state, Site::Fresh);
}
void BM_SiteCompleteIdle(benchmark::State& state) {
  RunSite(state, Site::Idle);
}
void BM_SiteBusy(benchmark::State& state) {
  RunSite(state, Site::Busy);
}
// The busy site at frame deltas that do not divide the crowd step; x_real_time should stay
// within a few percent of the 1/60 s run. The argument is the delta in microseconds.
void BM_SiteBusyFrameDelta(benchmark::State& state) {
  RunSite(state, Site::Busy, static_cast<double>(state.range(0)) * 1e-6);
}
BENCHMARK(BM_SiteFresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SiteCompleteIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SiteBusy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SiteBusyFrameDelta)
    ->Arg(16000)
    ->Arg(16700)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
