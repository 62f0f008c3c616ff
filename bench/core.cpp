// Frame-loop overhead and Instantiate cost.
#include <benchmark/benchmark.h>

#include "engine/type_registry.h"
#include "engine/world.h"

namespace {

class Ticker : public sy::Component {
 public:
  int ticks = 0;
  void Update() override { ++ticks; }
};
SY_COMPONENT(Ticker);

class Payload : public sy::Component {
 public:
  float speed = 1;
  sy::Vec3 offset{0};
  sy::Ref<sy::Node> target;
  static void Describe(sy::TypeBuilder<Payload>& t) {
    t.Field("speed", &Payload::speed)
        .Field("offset", &Payload::offset)
        .Field("target", &Payload::target);
  }
};
SY_COMPONENT(Payload);

// 10000 objects with one updating component each; range(0) percent of them inactive.
void BM_FrameOverhead(benchmark::State& state) {
  sy::World world;
  const int inactivePercent = static_cast<int>(state.range(0));
  for (int i = 0; i < 10000; ++i) {
    sy::Node* n = world.CreateNode("N");
    n->AddComponent<Ticker>();
    if (i % 100 < inactivePercent) n->SetActive(false);
  }
  world.Tick(1.f / 60);
  for (auto _ : state) world.Tick(1.f / 60);
  state.counters["active"] = 10000.0 * (100 - inactivePercent) / 100;
}
BENCHMARK(BM_FrameOverhead)->Arg(0)->Arg(90)->Unit(benchmark::kMicrosecond);

// A 200-node template with 400 components, copied into the scene.
void BM_Instantiate200Nodes(benchmark::State& state) {
  sy::World world;
  sy::Node* root = world.CreateNode("T", &world.templateRoot());
  std::vector<sy::Node*> nodes{root};
  for (int i = 1; i < 200; ++i)
    nodes.push_back(world.CreateNode("n" + std::to_string(i), nodes[(i - 1) / 4]));
  for (int i = 0; i < 200; ++i) {
    auto* p = nodes[i]->AddComponent<Payload>();
    p->target = nodes[(i * 7) % 200];
    nodes[i]->AddComponent<Ticker>();
  }
  for (auto _ : state) {
    sy::Node* copy = world.Instantiate(*root);
    benchmark::DoNotOptimize(copy);
    state.PauseTiming();
    world.DestroyImmediate(copy);
    world.Tick(0);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Instantiate200Nodes)->Unit(benchmark::kMicrosecond);

// A good's life on a busy site: a 17-node template with 14 components copied, then destroyed and
// freed at the end of the frame, over and over (the memory of the last one is there to reuse).
void BM_SpawnAndDestroyGood(benchmark::State& state) {
  sy::World world;
  sy::Node* root = world.CreateNode("Item", &world.templateRoot());
  root->AddComponent<Payload>();
  root->AddComponent<Payload>();
  for (int look = 0; look < 4; ++look) {
    sy::Node* l = world.CreateNode("Look" + std::to_string(look), root);
    if (look > 0) l->SetActive(false);
    for (int stage = 0; stage < 3; ++stage) {
      sy::Node* s = world.CreateNode("Stage" + std::to_string(stage), l);
      s->AddComponent<Payload>()->target = l;
      if (stage > 0) s->SetActive(false);
    }
  }
  for (auto _ : state) {
    sy::Node* copy = world.Instantiate(*root);
    benchmark::DoNotOptimize(copy);
    world.Destroy(copy);
    world.Tick(0);
  }
  state.counters["nodes"] = 17;
}
BENCHMARK(BM_SpawnAndDestroyGood)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
