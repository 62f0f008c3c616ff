// Navigation costs on a 100 x 100 site with 50 obstacle boxes: building the mesh, and a crowd of
// 50 agents walking to random destinations (re-targeted on arrival) for 60 s of game time.
#include <DetourAlloc.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/nav_crowd.h"
#include "engine/navmesh.h"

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
    for (int i = 0; i < kAgents; ++i) {
      ids.push_back(crowd->AddAgent(randomPoint(), params));
      crowd->SetDestination(ids.back(), randomPoint());
    }
    frameAllocations = 0;
    arrivals = 0;
    double total = 0;
    for (int f = 0; f < kFrames; ++f) {
      const uint64_t allocsBefore = gAllocations.load(std::memory_order_relaxed);
      const auto start = std::chrono::steady_clock::now();
      crowd->Update(kDt);
      for (int id : ids) {
        if (crowd->HasArrived(id)) {
          crowd->SetDestination(id, randomPoint());
          ++arrivals;
        }
      }
      const auto end = std::chrono::steady_clock::now();
      frameAllocations += gAllocations.load(std::memory_order_relaxed) - allocsBefore;
      frameMicros[f] = std::chrono::duration<double, std::micro>(end - start).count();
      total += frameMicros[f];
    }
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
  dtAllocSetCustom(nullptr, nullptr);
}
BENCHMARK(BM_Crowd50Agents60s)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
