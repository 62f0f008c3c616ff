// The runner roads' layouts: entering a road (the old layout handed to the
// destruction queue, a fresh copy of a 100-item template placed), one step of
// the queue at its cap, and a whole 100-item layout destroyed in one frame.
// Physics runs as in the game, so the copy's colliders are registered.
#include <benchmark/benchmark.h>

#include <string>

#include "core/destroy_control.h"
#include "engine/colliders.h"
#include "engine/physics.h"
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

}  // namespace

BENCHMARK_MAIN();
