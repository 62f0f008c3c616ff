// The runner roads' layouts: entering a road (the old layout handed to the
// destruction queue, a fresh copy of a 100-item template placed), one step of
// the queue at its cap, and a whole 100-item layout destroyed in one frame;
// the selling road's sell-out clean-up after 20 segments.
// Physics runs as in the game, so the copy's colliders are registered.
// Then the default scene's item road: its entry, a frame after many entries,
// and the shipped item-road run with a cold and a warm navmesh cache.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "core/destroy_control.h"
#include "engine/colliders.h"
#include "engine/navmesh.h"
#include "engine/physics.h"
#include "engine/physics_body.h"
#include "engine/render_components.h"
#include "engine/scene_loader.h"
#include "engine/sim_runner.h"
#include "engine/template_store.h"
#include "engine/ui_graphics.h"
#include "engine/world.h"
#include "items/car_control.h"
#include "items/item_control.h"
#include "items/item_get_and_put.h"
#include "items/money_control.h"
#include "runner/ai_buy_item.h"
#include "runner/ai_buy_item_change.h"
#include "runner/far_scale.h"
#include "runner/item_runner_road.h"
#include "runner/road_control.h"
#include "runner/runner_player_move.h"
#include "runner/water_scale.h"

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

constexpr int kSegmentsPassed = 20;
constexpr int kBuyersPerSegment = 6;
constexpr int kBundles = 150;  // the money of a long run

// A buyer as the scene has one: three body models, a sign of four parts,
// the wish renewal, a trigger volume.
void AddBuyer(sy::World& w, sy::Node* segment, float z) {
  sy::Node* n = w.CreateNode("Buyer", segment);
  n->SetLocalPosition({0, 0, z});
  sy::Node* bodies = w.CreateNode("Bodies", n);
  for (int i = 0; i < 3; ++i) w.CreateNode("Model", bodies)->AddComponent<sy::Animator>();
  sy::Node* sign = w.CreateNode("Sign", n);
  sy::Node* panel = w.CreateNode("Panel", sign);
  auto* bg = w.CreateNode("Bg", panel)->AddComponent<sy::Image>();
  w.CreateNode("Frame", panel);
  auto* price = w.CreateNode("Price", panel)->AddComponent<sy::Text>();
  w.CreateNode("Picture", panel)->AddComponent<sy::Image>();
  w.CreateNode("Change", n)->AddComponent<game::AIBuyItemChange>();
  auto* box = n->AddComponent<sy::BoxCollider>();
  box->isTrigger = true;
  box->size = {3, 4, 3};
  n->AddComponent<game::AIBuyItem>()->itemSprite = {"a", "b", "c"};
  auto* far = sign->AddComponent<game::FarScale>();
  far->tmp = price;
  far->bgImg = bg;
}

// The selling road after a long run: one scene segment (also the template)
// and the copies of 20 segments passed, the car holding the buyers' money,
// the money station far off.
struct SellingWorld {
  sy::World w;
  sy::Node* segments = nullptr;
  sy::Collider* runner = nullptr;
  game::CarControl* car = nullptr;

  SellingWorld() {
    w.System<sy::PhysicsWorld>();
    sy::Node* root = w.CreateNode("PlayerRoot");
    root->SetTag("Player");
    root->SetPosition({0, 0, -5000});
    root->AddComponent<sy::Rigidbody>()->isKinematic = true;
    runner = root->AddComponent<sy::BoxCollider>();
    w.CreateNode("render", root);
    auto* move = root->AddComponent<game::RunnerPlayerMove>();
    move->runnerMove = true;
    move->type = 2;
    w.CreateNode("Water")->AddComponent<game::WaterScale>();
    segments = w.CreateNode("Segments");
    sy::Node* seg = w.CreateNode("Segment", segments);
    auto* box = seg->AddComponent<sy::BoxCollider>();
    box->isTrigger = true;
    box->size = {20.4f, 4, 10};
    sy::Node* marks = w.CreateNode("LaneMarks", seg);
    for (int i = 0; i < 30; ++i) w.CreateNode("Mark", marks);
    for (int i = 0; i < kBuyersPerSegment; ++i) AddBuyer(w, seg, 60.f + 100.f * i);
    seg->AddComponent<game::RoadControl>();

    sy::Node* station = w.CreateNode("MoneyStation");
    station->SetPosition({300, 0, -300});
    w.CreateNode("Pile", station);
    sy::Node* slots = w.CreateNode("Slots", station);
    for (int i = 0; i < 6; ++i) w.CreateNode("Slot", slots)->SetLocalPosition({1.f * i, 0, 0});
    auto* money = station->AddComponent<game::ItemGetAndPut>();
    money->isMoney = true;
    money->runnerTrigger = w.CreateNode("Entrance")->AddComponent<sy::BoxCollider>();

    sy::Node* body = w.CreateNode("Body", w.CreateNode("Car"));
    w.CreateNode("Shell", body);
    sy::Node* area = w.CreateNode("Cargo", body);
    w.CreateNode("Load", area);
    sy::Node* carSlots = w.CreateNode("Slots", area);
    for (int i = 0; i < 6; ++i) w.CreateNode("Slot", carSlots)->SetLocalPosition({1.f * i, 0, 0});
    car = body->AddComponent<game::CarControl>();
    car->unload = money;
    w.Tick(1.f / 60);
  }

  // Runs 20 segments and fills the car with bundles that have landed.
  void Run() {
    sy::Node* last = segments->GetChild(0);
    for (int i = 0; i < kSegmentsPassed; ++i) {
      last->GetComponent<game::RoadControl>()->OnTriggerEnter(*runner);
      last = game::RoadControl::addRoad->back();
    }
    for (int i = 0; i < kBundles; ++i) {
      sy::Node* b = w.CreateNode("Bundle");
      b->AddComponent<sy::BoxCollider>()->isTrigger = true;
      car->GetItem(b->AddComponent<game::MoneyControl>());
    }
    for (int i = 0; i < 40; ++i) w.Tick(1.f / 60);
  }
};

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The frame of the clean-up (added segments hidden and queued, the scene
// segment refreshed, the water reset, the money unloaded) as the iteration
// time; the worst later frame (the segments going one a second, the bundles'
// hops and landings) as a counter. Both must stay under 2 ms.
void BM_SellOutCleanUp(benchmark::State& state) {
  double worstLater = 0;
  for (auto _ : state) {
    SellingWorld s;
    s.Run();
    const auto start = Clock::now();
    game::RoadControl::DestoryAdd();
    s.car->Unload(false);
    s.w.Tick(1.f / 60);
    state.SetIterationTime(Ms(Clock::now() - start) / 1000);
    for (int i = 0; i < 60 * (kSegmentsPassed + 1); ++i) {
      const auto t = Clock::now();
      s.w.Tick(1.f / 60);
      worstLater = std::max(worstLater, Ms(Clock::now() - t));
    }
  }
  state.counters["worst_later_frame_ms"] = worstLater;
  state.counters["segments"] = kSegmentsPassed;
  state.counters["bundles"] = kBundles;
}
BENCHMARK(BM_SellOutCleanUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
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
