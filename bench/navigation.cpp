// Navigation costs on a 100 x 100 site with 50 obstacle boxes: building the mesh, one tile of it,
// and a crowd of 50 agents walking to random destinations (re-targeted on arrival) for 60 s of
// game time; a walker's velocity sampling and wall gathering, ours against Detour's. On the first
// site (assets/scenes/default.json): the first frame with and without the mesh on disk, and every
// frame after an unlock that adds obstacles.
#include <DetourAlloc.h>
#include <DetourLocalBoundary.h>
#include <DetourObstacleAvoidance.h>
#include <DetourPathCorridor.h>
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/nav_agent.h"
#include "engine/nav_crowd.h"
#include "engine/nav_crowd_boundary.h"
#include "engine/nav_crowd_corners.h"
#include "engine/nav_crowd_sampler.h"
#include "engine/navmesh.h"
#include "engine/scene_loader.h"
#include "engine/sim_runner.h"
#include "engine/world.h"
#include "progression/new_trigger.h"

// Every allocation in this program is counted, so the crowd run can show that a frame allocates
// nothing, neither through operator new nor through Detour's allocator.
namespace {
std::atomic<uint64_t> gAllocations{0};

void* DetourAlloc(size_t size, dtAllocHint) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size);
}
void DetourFree(void* p) {
  std::free(p);
}
}  // namespace

void* operator new(size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The replacement pair is malloc/free; g++ cannot tell that free here matches our new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

namespace {

// Small fixed generator so the layout is the same everywhere.
struct Lcg {
  uint32_t state;
  float Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
  }
  float Range(float lo, float hi) { return lo + (hi - lo) * Next(); }
};

sy::NavBuildInput Site() {
  sy::NavBuildInput in;
  in.walkable.push_back({{0, -0.05f, 0}, {100, 0.1f, 100}, 0});
  Lcg rng{12345};
  for (int i = 0; i < 50; ++i) {
    const float height = rng.Range(1.0f, 4.0f);
    in.obstacles.push_back({{rng.Range(-45, 45), height * 0.5f, rng.Range(-45, 45)},
                            {rng.Range(1, 6), height, rng.Range(1, 6)},
                            rng.Range(0, 90)});
  }
  return in;
}

void BM_NavMeshBuild(benchmark::State& state) {
  const sy::NavBuildInput site = Site();
  std::string error;
  int polygons = 0, vertices = 0;
  for (auto _ : state) {
    auto mesh = sy::NavMesh::Build(site, &error);
    if (!mesh) {
      state.SkipWithError(error.c_str());
      return;
    }
    polygons = mesh->Stats().polygons;
    vertices = mesh->Stats().vertices;
    benchmark::DoNotOptimize(mesh.get());
  }
  state.counters["polygons"] = polygons;
  state.counters["vertices"] = vertices;
}
BENCHMARK(BM_NavMeshBuild)->Unit(benchmark::kMillisecond);

// One tile in the middle of the site, rebuilt after one of its obstacles moved.
void BM_NavMeshTileRebuild(benchmark::State& state) {
  sy::NavBuildInput site = Site();
  std::string error;
  std::unique_ptr<sy::NavMesh> mesh = sy::NavMesh::Build(site, &error);
  if (!mesh) {
    state.SkipWithError(error.c_str());
    return;
  }
  site.obstacles.push_back({{12, 1, 12}, {1, 2, 1}, 0});
  int tiles = 0;
  for (auto _ : state) {
    site.obstacles.back().center.x = site.obstacles.back().center.x == 12 ? 12.5f : 12;
    mesh->Retarget(site);
    tiles = mesh->PendingTiles();
    mesh->BuildPendingTiles(1);
    state.PauseTiming();
    mesh->BuildPendingTiles(tiles);
    state.ResumeTiming();
  }
  state.counters["tiles_touched"] = tiles;
}
BENCHMARK(BM_NavMeshTileRebuild)->Unit(benchmark::kMillisecond);

namespace fs = std::filesystem;
const fs::path kRoot = fs::path(__FILE__).parent_path().parent_path();

struct FirstSite {
  sy::World w;
  std::string error;
  explicit FirstSite(int tilesPerFrame = 2) {
    sy::RunGameStartup(w);
    w.System<sy::NavigationSystem>().SetTilesPerFrame(tilesPerFrame);
    const sy::LoadResult r = sy::LoadScene(w, kRoot / "assets/scenes/default.json");
    if (!r) error = r.Message();
  }
};

// This thread's CPU time: on a shared machine a frame's wall time also counts other programs.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double TickMs(sy::World& w) {
  const auto start = std::chrono::steady_clock::now();
  w.Tick(1.f / 60);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The first frame of the first site builds its mesh (no disk cache), or reads it back.
void FirstFrame(benchmark::State& state, bool fromDisk) {
  const fs::path dir = fs::temp_directory_path() / ("sy-bench-nav-" + std::to_string(getpid()));
  fs::remove_all(dir);
  if (fromDisk) {
    sy::NavMesh::SetDiskCache(dir);
    FirstSite warm;
    warm.w.Tick(1.f / 60);  // fills the disk cache
  }
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sy::NavMesh::ClearCache();
    auto site = std::make_unique<FirstSite>();
    if (!site->error.empty()) {
      state.SkipWithError(site->error.c_str());
      break;
    }
    const uint64_t builds = sy::NavMesh::BuildCount();
    state.ResumeTiming();
    const double ms = TickMs(site->w);
    state.PauseTiming();
    worst = std::max(worst, ms);
    if (fromDisk && sy::NavMesh::BuildCount() != builds) state.SkipWithError("mesh was rebuilt");
    site.reset();
    state.ResumeTiming();
  }
  sy::NavMesh::SetDiskCache({});
  sy::NavMesh::ClearCache();
  fs::remove_all(dir);
  state.counters["worst_ms"] = worst;
}
void BM_FirstSiteFirstFrameBuild(benchmark::State& state) {
  FirstFrame(state, false);
}
void BM_FirstSiteFirstFrameFromDisk(benchmark::State& state) {
  FirstFrame(state, true);
}
BENCHMARK(BM_FirstSiteFirstFrameBuild)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FirstSiteFirstFrameFromDisk)->Unit(benchmark::kMillisecond)->Iterations(10);

// The second (or third) desk of the first site unlocked (what paying its last coin does), then
// 30 frames: the worst of them, the first (the unlock's own), and the frames that rebuilt tiles.
// 1000 tiles a frame rebuilds every tile the unlock touches in its own frame.
void BM_FirstSiteUnlockFrames(benchmark::State& state) {
  double worst = 0, worstCpu = 0, first = 0, tileFrames = 0, median = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sy::NavMesh::ClearCache();
    FirstSite site(static_cast<int>(state.range(0)));
    if (!site.error.empty()) {
      state.SkipWithError(site.error.c_str());
      break;
    }
    for (int i = 0; i < 60; ++i) site.w.Tick(1.f / 60);
    // The third desk follows the second: unlock that first, untimed.
    game::NewTrigger* trigger = nullptr;
    for (const char* path : {"Site/Desk2Unlock", "Site/Desk3Unlock"}) {
      if (trigger) {
        trigger->Unlocked();
        for (int i = 0; i < 60; ++i) site.w.Tick(1.f / 60);
      }
      sy::Node* point = site.w.Find(path);
      trigger = point ? point->GetComponent<game::NewTrigger>() : nullptr;
      if (!trigger) break;
      point->SetActive(true);
      site.w.Tick(1.f / 60);
      if (state.range(1) == 2) break;
    }
    if (!trigger) {
      state.SkipWithError("the first site has no Site/Desk2Unlock or Site/Desk3Unlock");
      break;
    }
    auto& nav = site.w.System<sy::NavigationSystem>();
    const sy::NavMesh* before = nav.mesh();
    const uint64_t builds = sy::NavMesh::BuildCount();
    state.ResumeTiming();
    std::vector<double> frames;
    int framesWithTiles = 0;
    for (int f = 0; f < 30; ++f) {
      const bool rebuilding = f == 0 || nav.pendingTiles() > 0;
      const double cpuStart = ThreadCpuMs();
      const auto start = std::chrono::steady_clock::now();
      if (f == 0) trigger->Unlocked();
      site.w.Tick(1.f / 60);
      frames.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
      worstCpu = std::max(worstCpu, ThreadCpuMs() - cpuStart);
      if (rebuilding) ++framesWithTiles;
    }
    state.PauseTiming();
    if (nav.mesh() != before || sy::NavMesh::BuildCount() != builds) {
      state.SkipWithError("the unlock rebuilt the whole mesh");
      break;
    }
    first = frames[0];
    worst = std::max(worst, *std::max_element(frames.begin(), frames.end()));
    std::sort(frames.begin(), frames.end());
    median = frames[frames.size() / 2];
    tileFrames = framesWithTiles;
    state.ResumeTiming();
  }
  state.counters["worst_frame_ms"] = worst;
  state.counters["worst_frame_cpu_ms"] = worstCpu;
  state.counters["unlock_frame_ms"] = first;
  state.counters["median_frame_ms"] = median;
  state.counters["frames_rebuilding"] = tileFrames;
}
BENCHMARK(BM_FirstSiteUnlockFrames)
    ->ArgNames({"tiles_per_frame", "desk"})
    ->Args({1, 2})
    ->Args({2, 2})
    ->Args({1000, 2})
    ->Args({1, 3})
    ->Args({1000, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// For comparison: a whole build of the first site's mesh with the second desk in it, what the
// unlock frame cost before tiles.
void BM_FirstSiteWholeBuild(benchmark::State& state) {
  FirstSite site;
  if (!site.error.empty()) {
    state.SkipWithError(site.error.c_str());
    return;
  }
  site.w.Tick(1.f / 60);
  sy::Node* point = site.w.Find("Site/Desk2Unlock");
  if (point) {
    point->SetActive(true);
    point->GetComponent<game::NewTrigger>()->Unlocked();
  }
  auto& nav = site.w.System<sy::NavigationSystem>();
  nav.Rebuild();
  const sy::NavBuildInput in = nav.mesh()->Input();
  std::string error;
  for (auto _ : state) {
    auto mesh = sy::NavMesh::Build(in, &error);
    benchmark::DoNotOptimize(mesh.get());
  }
  state.counters["tiles"] = static_cast<double>(nav.mesh()->Tiles().size());
}
BENCHMARK(BM_FirstSiteWholeBuild)->Unit(benchmark::kMillisecond);

// How well a crowd keeps its agents apart: frames x pairs of agents closer than their summed
// radii (by more than a centimetre, by more than a tenth of the radii), and the deepest overlap.
struct Overlaps {
  uint64_t pairFrames = 0;
  uint64_t cmPairFrames = 0;
  uint64_t deepPairFrames = 0;
  double deepest = 0;
  void Add(const sy::NavCrowd& crowd, const std::vector<int>& ids) {
    for (size_t a = 0; a < ids.size(); ++a) {
      const glm::vec3 pa = crowd.Position(ids[a]);
      const float ra = crowd.Params(ids[a])->radius;
      for (size_t b = a + 1; b < ids.size(); ++b) {
        const glm::vec3 pb = crowd.Position(ids[b]);
        const float radii = ra + crowd.Params(ids[b])->radius;
        const float depth = radii - glm::length(glm::vec2(pa.x - pb.x, pa.z - pb.z));
        if (depth <= 0.0f) continue;
        ++pairFrames;
        if (depth > 0.01f) ++cmPairFrames;
        if (depth > 0.1f * radii) ++deepPairFrames;
        deepest = std::max(deepest, static_cast<double>(depth));
      }
    }
  }
  void Report(benchmark::State& state) const {
    state.counters["overlap_pair_frames"] = static_cast<double>(pairFrames);
    state.counters["overlap_cm_pair_frames"] = static_cast<double>(cmPairFrames);
    state.counters["overlap_deep_pair_frames"] = static_cast<double>(deepPairFrames);
    state.counters["overlap_deepest_m"] = deepest;
  }
};

void BM_Crowd50Agents60s(benchmark::State& state) {
  dtAllocSetCustom(DetourAlloc, DetourFree);
  std::string error;
  const std::shared_ptr<const sy::NavMesh> mesh = sy::NavMesh::Build(Site(), &error);
  if (!mesh) {
    state.SkipWithError(error.c_str());
    return;
  }
  constexpr int kAgents = 50;
  constexpr int kFrames = 60 * 60;
  constexpr float kDt = 1.0f / 60.0f;
  std::vector<double> frameMicros(kFrames);
  double meanUs = 0, p99Us = 0, maxUs = 0;
  uint64_t frameAllocations = 0, arrivals = 0;
  float longestTrip = 0;
  Overlaps overlaps;

  for (auto _ : state) {
    auto crowd = sy::NavCrowd::Create(mesh, {}, &error);
    if (!crowd) {
      state.SkipWithError(error.c_str());
      return;
    }
    Lcg rng{777};
    auto randomPoint = [&rng] { return glm::vec3(rng.Range(-48, 48), 0, rng.Range(-48, 48)); };
    std::vector<int> ids;
    sy::NavAgentParams params;
    params.stoppingDistance = 0.5f;
    // Each agent draws its next destinations from its own generator: one agent's timing does not
    // change where the others go next, so arrivals compare between versions of the crowd.
    std::vector<Lcg> next;
    for (int i = 0; i < kAgents; ++i) {
      ids.push_back(crowd->AddAgent(randomPoint(), params));
      crowd->SetDestination(ids.back(), randomPoint());
      next.push_back({static_cast<uint32_t>(1000 + i)});
    }
    frameAllocations = 0;
    arrivals = 0;
    overlaps = {};
    std::vector<int> tripStart(ids.size(), 0);  // the frame each agent's current trip began
    longestTrip = 0;
    double total = 0;
    for (int f = 0; f < kFrames; ++f) {
      const uint64_t allocsBefore = gAllocations.load(std::memory_order_relaxed);
      const auto start = std::chrono::steady_clock::now();
      crowd->Update(kDt);
      for (size_t k = 0; k < ids.size(); ++k) {
        const int id = ids[k];
        if (crowd->HasArrived(id)) {
          crowd->SetDestination(id, glm::vec3(next[k].Range(-48, 48), 0, next[k].Range(-48, 48)));
          ++arrivals;
          longestTrip = std::max(longestTrip, static_cast<float>(f - tripStart[k]) * kDt);
          tripStart[k] = f;
        }
      }
      const auto end = std::chrono::steady_clock::now();
      frameAllocations += gAllocations.load(std::memory_order_relaxed) - allocsBefore;
      frameMicros[f] = std::chrono::duration<double, std::micro>(end - start).count();
      total += frameMicros[f];
      overlaps.Add(*crowd, ids);
    }
    for (size_t k = 0; k < ids.size(); ++k)
      longestTrip = std::max(longestTrip, static_cast<float>(kFrames - tripStart[k]) * kDt);
    state.SetIterationTime(total * 1e-6);
    std::vector<double> sorted = frameMicros;
    std::sort(sorted.begin(), sorted.end());
    meanUs = total / kFrames;
    p99Us = sorted[static_cast<size_t>(kFrames * 0.99)];
    maxUs = sorted.back();
  }
  state.counters["frame_mean_us"] = meanUs;
  state.counters["frame_p99_us"] = p99Us;
  state.counters["frame_max_us"] = maxUs;
  state.counters["allocs_in_frames"] = static_cast<double>(frameAllocations);
  state.counters["arrivals"] = static_cast<double>(arrivals);
  state.counters["longest_trip_s"] = longestTrip;
  overlaps.Report(state);
  dtAllocSetCustom(nullptr, nullptr);
}
BENCHMARK(BM_Crowd50Agents60s)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Two groups of 12 walkers swapping the ends of a 4 m wide, 30 m long corridor for a minute, each
// sent back on arrival: every walker passes the whole other group head-on, again and again, at
// the busy site's 30 Hz crowd step. Arrivals and overlaps say how well they pass each other.
void BM_CrowdCorridorSwap(benchmark::State& state) {
  std::string error;
  sy::NavBuildInput in;
  in.walkable.push_back({{0, -0.05f, 0}, {30, 0.1f, 4}, 0});
  const std::shared_ptr<const sy::NavMesh> mesh = sy::NavMesh::Build(in, &error);
  if (!mesh) {
    state.SkipWithError(error.c_str());
    return;
  }
  constexpr int kPerSide = 12;
  constexpr int kSteps = 30 * 60;
  constexpr float kDt = 1.0f / 30.0f;
  uint64_t arrivals = 0;
  Overlaps overlaps;
  for (auto _ : state) {
    auto crowd = sy::NavCrowd::Create(mesh, {}, &error);
    if (!crowd) {
      state.SkipWithError(error.c_str());
      return;
    }
    std::vector<int> ids;
    std::vector<float> goalX;
    sy::NavAgentParams params;
    params.stoppingDistance = 0.5f;
    params.acceleration = 20.0f;
    params.speed = 4.0f;
    for (int i = 0; i < 2 * kPerSide; ++i) {
      const float side = i < kPerSide ? -1.0f : 1.0f;
      const float x = side * (11.0f + static_cast<float>((i % kPerSide) / 4) * 1.2f);
      const float z = -1.2f + static_cast<float>(i % 4) * 0.8f;
      ids.push_back(crowd->AddAgent({x, 0, z}, params));
      goalX.push_back(-side * 12.0f);
      crowd->SetDestination(ids.back(), {goalX.back(), 0, z});
    }
    arrivals = 0;
    overlaps = {};
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < kSteps; ++f) {
      crowd->Update(kDt);
      for (size_t i = 0; i < ids.size(); ++i) {
        if (!crowd->HasArrived(ids[i])) continue;
        ++arrivals;
        goalX[i] = -goalX[i];
        crowd->SetDestination(ids[i], {goalX[i], 0, crowd->Position(ids[i]).z});
      }
      overlaps.Add(*crowd, ids);
    }
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["arrivals"] = static_cast<double>(arrivals);
  overlaps.Report(state);
}
BENCHMARK(BM_CrowdCorridorSwap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One walker's velocity sampling among three neighbours and a wall, as on the busy site (the
// crowd's setting: 22 candidates). Arg 0 is Detour's sampler, 1 ours; both choose the same.
void BM_VelocitySampling(benchmark::State& state) {
  struct Scene {
    float pos[3], vel[3], dvel[3];
    float circles[3][9];  // position, velocity, desired velocity
    float wall[6];
  };
  Lcg rng{99};
  std::vector<Scene> scenes(256);
  for (Scene& sc : scenes) {
    sc = {{rng.Range(-2, 2), 0, rng.Range(-2, 2)},
          {rng.Range(-3, 3), 0, rng.Range(-3, 3)},
          {rng.Range(-3, 3), 0, rng.Range(-3, 3)},
          {},
          {}};
    for (auto& c : sc.circles) {
      for (int k : {0, 2}) {
        c[k] = sc.pos[k] + rng.Range(-2.5f, 2.5f);
        c[3 + k] = rng.Range(-2, 2);
        c[6 + k] = rng.Range(-2, 2);
      }
    }
    for (int k : {0, 2}) {
      sc.wall[k] = sc.pos[k] + rng.Range(-3, 3);
      sc.wall[3 + k] = sc.wall[k] + rng.Range(-3, 3);
    }
  }
  dtObstacleAvoidanceParams params{0.5f, 2.0f, 0.75f, 0.75f, 2.5f, 2.5f, 33, 5, 2, 2};
  dtObstacleAvoidanceQuery* detour = dtAllocObstacleAvoidanceQuery();
  detour->init(sy::NavCrowdSampler::kMaxCircles, sy::NavCrowdSampler::kMaxSegments);
  sy::NavCrowdSampler ours;
  const bool own = state.range(0) == 1;
  size_t i = 0;
  for (auto _ : state) {
    const Scene& sc = scenes[i++ % scenes.size()];
    float nvel[3];
    if (own) {
      ours.Reset();
      for (const auto& c : sc.circles) ours.AddCircle(c, 0.5f, c + 3, c + 6);
      ours.AddSegment(sc.wall, sc.wall + 3);
      ours.Sample(sc.pos, 0.5f, 3.5f, sc.vel, sc.dvel, nvel, params);
    } else {
      detour->reset();
      for (const auto& c : sc.circles) detour->addCircle(c, 0.5f, c + 3, c + 6);
      detour->addSegment(sc.wall, sc.wall + 3);
      detour->sampleVelocityAdaptive(sc.pos, 0.5f, 3.5f, sc.vel, sc.dvel, nvel, &params);
    }
    benchmark::DoNotOptimize(nvel);
  }
  dtFreeObstacleAvoidanceQuery(detour);
  state.SetLabel(own ? "ours" : "Detour's");
}
BENCHMARK(BM_VelocitySampling)->Arg(0)->Arg(1);

// Gathering the walls around a walker at spots all over the 50-obstacle site. Arg 0 is
// Detour's local boundary, 1 ours (each polygon's walls kept once found); both keep the same.
void BM_WallGathering(benchmark::State& state) {
  std::string error;
  const std::unique_ptr<sy::NavMesh> mesh = sy::NavMesh::Build(Site(), &error);
  if (!mesh) {
    state.SkipWithError(error.c_str());
    return;
  }
  struct Spot {
    glm::vec3 at;
    dtPolyRef ref;
  };
  std::vector<Spot> spots;
  Lcg rng{5};
  while (spots.size() < 256) {
    Spot s{};
    if (mesh->FindNearest({rng.Range(-48, 48), 0, rng.Range(-48, 48)}, &s.at, &s.ref))
      spots.push_back(s);
  }
  dtNavMeshQuery& query = *mesh->DetourQuery();
  const dtQueryFilter& filter = mesh->Filter();
  dtLocalBoundary detour;
  sy::NavCrowdBoundary ours;
  sy::NavCrowdWalls cache;
  cache.Prepare(*mesh);
  const bool own = state.range(0) == 1;
  size_t i = 0;
  for (auto _ : state) {
    const Spot& s = spots[i++ % spots.size()];
    if (own) {
      ours.Update(s.ref, &s.at[0], 4.0f, *mesh, query, filter, cache);
      benchmark::DoNotOptimize(ours.SegmentCount());
    } else {
      detour.update(s.ref, &s.at[0], 4.0f, &query, &filter);
      benchmark::DoNotOptimize(detour.getSegmentCount());
    }
  }
  state.SetLabel(own ? "ours" : "Detour's");
}
BENCHMARK(BM_WallGathering)->Arg(0)->Arg(1);

// The next four corners of walks across the 50-obstacle site, each corridor part of the way
// along. Arg 0 is the corridor's own corner search, 1 ours (portals kept per polygon pair); both
// give the same corners.
void BM_CornerFinding(benchmark::State& state) {
  std::string error;
  const std::unique_ptr<sy::NavMesh> mesh = sy::NavMesh::Build(Site(), &error);
  if (!mesh) {
    state.SkipWithError(error.c_str());
    return;
  }
  dtNavMeshQuery& query = *mesh->DetourQuery();
  const dtQueryFilter& filter = mesh->Filter();
  std::vector<std::unique_ptr<dtPathCorridor>> walks;
  Lcg rng{9};
  dtPolyRef path[256];
  while (walks.size() < 128) {
    glm::vec3 a, b;
    dtPolyRef ra = 0, rb = 0;
    if (!mesh->FindNearest({rng.Range(-48, 48), 0, rng.Range(-48, 48)}, &a, &ra) ||
        !mesh->FindNearest({rng.Range(-48, 48), 0, rng.Range(-48, 48)}, &b, &rb))
      continue;
    int n = 0;
    query.findPath(ra, rb, &a[0], &b[0], &filter, path, &n, 256);
    if (n < 2) continue;
    auto c = std::make_unique<dtPathCorridor>();
    c->init(256);
    c->reset(ra, &a[0]);
    c->setCorridor(&b[0], path, n);
    walks.push_back(std::move(c));
  }
  sy::NavCrowdCorners ours;
  const bool own = state.range(0) == 1;
  size_t i = 0;
  float verts[12];
  unsigned char flags[4];
  dtPolyRef polys[4];
  for (auto _ : state) {
    dtPathCorridor& c = *walks[i++ % walks.size()];
    const int n = own ? ours.Find(c, verts, flags, polys, 4, *mesh, query)
                      : c.findCorners(verts, flags, polys, 4, &query, &filter);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(verts);
  }
  state.SetLabel(own ? "ours" : "Detour's");
}
BENCHMARK(BM_CornerFinding)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
