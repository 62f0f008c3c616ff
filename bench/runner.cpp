// The runner roads' layouts: entering a road (the old layout handed to the
// destruction queue, a fresh copy of a 100-item template placed), one step of
// the queue at its cap, and a whole 100-item layout destroyed in one frame.
// Physics runs as in the game, so the copy's colliders are registered.
// Then the default scene's item road: its entry, a frame after many entries,
// and the shipped item-road run with a cold and a warm navmesh cache.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/destroy_control.h"
#include "engine/colliders.h"
#include "engine/navmesh.h"
#include "engine/physics.h"
#include "engine/scene_loader.h"
#include "engine/sim_runner.h"
#include "engine/template_store.h"
#include "engine/world.h"
#include "items/item_control.h"
#include "runner/item_runner_road.h"

namespace {

constexpr int kItems = 100;

// An item as the default scene has it: 17 nodes (four kind looks of three
// stages each), a trigger collider.
void AddItem(sy::World& w, sy::Node* parent, float z) {
  sy::Node* n = w.CreateNode("Item", parent);
  n->SetTag("Item");
  n->SetLocalPosition({static_cast<float>(static_cast<int>(z) % 3 - 1) * 5, 0, z});
  for (int k = 0; k < game::kItemTypeCount; ++k) {
    sy::Node* look = w.CreateNode("Kind", n);
    look->SetActive(k == 0);
    for (int s = 0; s < game::ItemControl::kStageCount; ++s)
      w.CreateNode("Stage", look)->SetActive(s == 0);
  }
  auto* box = n->AddComponent<sy::BoxCollider>();
  box->isTrigger = true;
  n->AddComponent<game::ItemControl>();
}

struct RoadWorld {
  sy::World w;
  game::ItemRunnerRoad* road = nullptr;
  game::DestroyControl* queue = nullptr;

  RoadWorld() {
    w.System<sy::PhysicsWorld>();
    sy::Node* t = w.CreateNode("Layout", &w.templateRoot());
    for (int i = 0; i < kItems; ++i) AddItem(w, t, 20.f * i);
    w.templates().Add("Layout", t);
    queue = w.CreateNode("Queue")->AddComponent<game::DestroyControl>();
    sy::Node* n = w.CreateNode("Road");
    for (int i = 0; i < 3; ++i) w.CreateNode("Child", n);
    road = n->AddComponent<game::ItemRunnerRoad>();
    road->itemRoadsList = {{"Layout"}};
    road->RandomRoad();
    w.Tick(1.f / 60);
  }
};

void BM_EnterRoad(benchmark::State& state) {
  RoadWorld r;
  for (auto _ : state) {
    r.road->RandomRoad();
    state.PauseTiming();
    r.w.Tick(1.f / 60);  // the copy's colliders join the physics world
    for (int i = 0; i < 200 && r.queue->node().childCount() > 0; ++i) r.w.Tick(0.2f);
    state.ResumeTiming();
  }
  state.counters["nodes"] = 1 + kItems * 17;
}
BENCHMARK(BM_EnterRoad)->Unit(benchmark::kMillisecond);

// The most one destruction step does: kNodesPerStep nodes of queued layouts.
void BM_DestroyStep(benchmark::State& state) {
  RoadWorld r;
  for (auto _ : state) {
    state.PauseTiming();
    // Enough queued layouts that a step takes its cap.
    for (int i = 0; i < 12; ++i) r.road->RandomRoad();
    r.w.Tick(1.f / 60);
    state.ResumeTiming();
    r.queue->WaitDestroy();
    r.w.Tick(1.f / 60);  // released at the end of the frame
    state.PauseTiming();
    for (int i = 0; i < 200 && r.queue->node().childCount() > 0; ++i) r.w.Tick(0.2f);
    state.ResumeTiming();
  }
  state.counters["nodes"] = game::DestroyControl::kNodesPerStep;
}
BENCHMARK(BM_DestroyStep)->Unit(benchmark::kMillisecond);

// A whole 100-item layout destroyed in one frame, for comparison.
void BM_DestroyWholeLayout(benchmark::State& state) {
  RoadWorld r;
  for (auto _ : state) {
    state.PauseTiming();
    sy::Node* layout = r.w.Instantiate(*r.w.templates().Get("Layout"), &r.w.sceneRoot());
    layout->SetActive(true);
    r.w.Tick(1.f / 60);
    state.ResumeTiming();
    r.w.Destroy(layout);
    r.w.Tick(1.f / 60);
  }
  state.counters["nodes"] = 1 + kItems * 17;
}
BENCHMARK(BM_DestroyWholeLayout)->Unit(benchmark::kMillisecond);

// --- the default scene ---

namespace fs = std::filesystem;
const fs::path kRoot = fs::path(__FILE__).parent_path().parent_path();

struct SceneWorld {
  sy::World w;
  game::ItemRunnerRoad* road = nullptr;
  game::DestroyControl* queue = nullptr;
  std::string error;

  SceneWorld() {
    sy::RunGameStartup(w);
    const sy::LoadResult r = sy::LoadScene(w, kRoot / "assets/scenes/default.json");
    if (!r) {
      error = r.Message();
      return;
    }
    for (int i = 0; i < 10; ++i) w.Tick(1.f / 60);  // navmesh built, broadphase settled
    sy::Node* n = w.Find("Roads/Items");
    road = n ? n->GetComponent<game::ItemRunnerRoad>() : nullptr;
    queue = game::DestroyControl::ins.get();
    if (!road || !queue) error = "the default scene has no item road or destruction queue";
  }
  // Until the replaced layouts are gone.
  void Drain() {
    for (int i = 0; i < 400 && queue->node().childCount() > 0; ++i) w.Tick(1.f / 60);
    for (int i = 0; i < 5; ++i) w.Tick(1.f / 60);
  }
};

// One entry into the item road: the old layout queued for destruction, a fresh copy placed,
// and the frame in which its colliders join the physics world. The navmesh stays as it is.
void BM_EnterItemRoad(benchmark::State& state) {
  SceneWorld s;
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  const uint64_t builds = sy::NavMesh::BuildCount();
  for (auto _ : state) {
    s.road->RandomRoad();
    s.w.Tick(1.f / 60);
    state.PauseTiming();
    s.Drain();
    state.ResumeTiming();
  }
  state.counters["navmesh_builds"] = static_cast<double>(sy::NavMesh::BuildCount() - builds);
}
BENCHMARK(BM_EnterItemRoad)->Unit(benchmark::kMillisecond);

// A frame of the idle site after N entries: the replaced layouts must leave nothing behind.
void BM_FrameAfterEntries(benchmark::State& state) {
  SceneWorld s;
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  for (int i = 0; i < state.range(0); ++i) {
    s.road->RandomRoad();
    s.w.Tick(1.f / 60);
  }
  s.Drain();
  for (auto _ : state) s.w.Tick(1.f / 60);
}
BENCHMARK(BM_FrameAfterEntries)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);

// The shipped item-road run: two runs from a fresh start, by input only, as
// `stackyard sim --seconds 96 --input assets/input/item-road-run.jsonl` plays it. Cold builds the
// navmesh in the first frame; warm takes it from the cache, as every run after the first does.
void RunItemRoad(benchmark::State& state, bool cold) {
  sy::SimOptions options;
  options.scene = kRoot / "assets/scenes/default.json";
  options.inputScript = kRoot / "assets/input/item-road-run.jsonl";
  options.seconds = 96;
  double wall = 0, simulated = 0;
  if (!cold) sy::RunSim(options);  // fills the cache
  for (auto _ : state) {
    if (cold) sy::NavMesh::ClearCache();
    const sy::SimResult run = sy::RunSim(options);
    if (run.exitCode != 0) {
      state.SkipWithError(run.error.c_str());
      break;
    }
    state.SetIterationTime(run.wallSeconds);
    wall += run.wallSeconds;
    simulated += run.simSeconds;
  }
  state.counters["x_real_time"] = wall > 0 ? simulated / wall : 0;
}
void BM_ItemRoadRunCold(benchmark::State& state) {
  RunItemRoad(state, true);
}
void BM_ItemRoadRunWarm(benchmark::State& state) {
  RunItemRoad(state, false);
}
BENCHMARK(BM_ItemRoadRunCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ItemRoadRunWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
