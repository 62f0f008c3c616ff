// Simultaneous position tweens (out-quad), per pass and per tween update, next
// to a header-only tween library doing the same interpolation on the same data
// with the same step: one peer tween of three floats per value.
//
// Two comparisons:
// - Pure: values only. Ours: Vec3 tweens with a setter writing into an array;
//   peer: step, then the same write.
// - NodeWrite: what the game does. Ours: Move tweens on real nodes; peer: step,
//   then node->SetPosition.
// Counters: ns_per_update (ours or peer, framework timing); on our runs also
// peer_ns_per_update and speedup (peer / ours), both timed in the same process
// right after ours on the same data.
#include <benchmark/benchmark.h>

#include <tweeny/tweeny.h>
#include <chrono>
#include <vector>

#include "engine/tween.h"
#include "engine/world.h"

namespace {

// The seconds and milliseconds constants must be changed in pairs, or the two engines no longer
// step through the same curve.
constexpr float kDt = 0.016f;  // 16 ms steps for both engines
constexpr int32_t kDtMs = 16;
constexpr float kDuration = 60;  // the peer stores durations as 16-bit milliseconds
constexpr uint16_t kDurationMs = 60000;
// The limit is 60000 / 16 = 3750 passes; a longer run would time tweens that have already
// finished.
constexpr int kPassesPerRun = 3000;  // 48 s of the 60 s: nothing completes mid-run

// Parallel arrays of equal length: index i in both belongs to tween i, and to node i where there
// are nodes.
struct Endpoints {
  std::vector<sy::Vec3> from, to;
};

// Each value travels by (10, 3, 20) from its own start, so no tween stands still. For i = 8 it
// goes from (4, 1, -8) to (14, 4, 12).
Endpoints MakeEndpoints(int n) {
  Endpoints e;
  for (int i = 0; i < n; ++i) {
    const float f = static_cast<float>(i);
    e.from.push_back({f * 0.5f, std::fmod(f, 7.f), -f});
    e.to.push_back({f * 0.5f + 10, std::fmod(f, 7.f) + 3, -f + 20});
  }
  return e;
}

using PeerTween = tweeny::tween<float, float, float>;

// The easing matches the OutQuad that StartValueTweens and StartMoves set, so both sides compute
// the same curve.
std::vector<PeerTween> MakePeers(const Endpoints& e) {
  std::vector<PeerTween> peers;
  peers.reserve(e.from.size());
  for (size_t i = 0; i < e.from.size(); ++i) {
    const sy::Vec3 a = e.from[i], b = e.to[i];
    peers.push_back(tweeny::from(a.x, a.y, a.z)
                        .to(b.x, b.y, b.z)
                        .during(kDurationMs)
                        .via(tweeny::easing::quadraticOut));
  }
  return peers;
}

// One peer pass; `write` stores the stepped value.
template <class Write>
void PeerPass(std::vector<PeerTween>& peers, Write&& write) {
  for (size_t i = 0; i < peers.size(); ++i) {
    // The integer argument selects the overload that steps by milliseconds; a float would be taken
    // as a fraction of the whole duration.
    const auto& v = peers[i].step(kDtMs);
    write(i, sy::Vec3(v[0], v[1], v[2]));
  }
}

// Runs the peer in blocks of at most kPassesPerRun and returns the mean time of one update in
// nanoseconds. 7000 passes become blocks of 3000, 3000 and 1000. Both passes and the number of
// endpoints must be above zero, as their product is the divisor.
template <class Write>
double PeerNsPerUpdate(const Endpoints& e, int passes, Write&& write) {
  std::vector<PeerTween> peers = MakePeers(e);
  double ns = 0;
  for (int done = 0; done < passes; done += kPassesPerRun) {
    // Rewinds to the start before the clock is read, so neither this nor building the peers
    // counts. The float overload takes progress, not milliseconds.
    for (auto& p : peers) p.seek(0.f);
    const int run = std::min(kPassesPerRun, passes - done);
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < run; ++k) PeerPass(peers, write);
    ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  }
  return ns / (static_cast<double>(passes) * static_cast<double>(peers.size()));
}

// The framework counter is elapsed time over iterations * n, held in seconds, while peerNs and
// oursNs are plain nanosecond numbers from the explicit clock. The speedup uses only the latter
// two: 12 ns for the peer against 4 ns for ours gives 3.
void ReportOurs(benchmark::State& state, int n, double oursNs, double peerNs) {
  state.counters["ns_per_update"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peer_ns_per_update"] = peerNs;
  state.counters["ours_ns_per_update"] = oursNs;
  state.counters["speedup"] = peerNs / oursNs;
}

// ---- pure interpolation

void StartValueTweens(sy::TweenEngine& tweens, const Endpoints& e, std::vector<sy::Vec3>& out) {
  for (size_t i = 0; i < e.from.size(); ++i) {
    // The setter keeps a raw pointer into the output, so the vector must have its full size
    // beforehand and must not reallocate while the tweens live.
    sy::Vec3* slot = &out[i];
    tweens
        .To(
            e.from[i], [slot](sy::Vec3 v) { *slot = v; }, e.to[i], kDuration)
        .SetEase(sy::Ease::OutQuad);
  }
}

void BM_Pure_Ours(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Endpoints e = MakeEndpoints(n);
  std::vector<sy::Vec3> out(static_cast<size_t>(n));
  auto world = std::make_unique<sy::World>();
  StartValueTweens(world->tweens(), e, out);
  // A pass of zero length right after starting, so that the first pass over new tweens falls
  // outside the timing.
  world->tweens().Advance(0, 0);
  int passes = 0;
  double ns = 0;
  for (auto _ : state) {
    if (passes > 0 && passes % kPassesPerRun == 0) {
      state.PauseTiming();
      // These tweens belong to no node that KillAll could be given, so a restart drops the whole
      // world and starts them again in a new one. The output vector stays, and the new setters
      // point into the same slots.
      world.reset();
      world = std::make_unique<sy::World>();
      StartValueTweens(world->tweens(), e, out);
      world->tweens().Advance(0, 0);
      state.ResumeTiming();
    }
    // A clock of its own around Advance alone leaves out the cost of pausing and resuming, and
    // matches the way the peer is timed.
    const auto t0 = std::chrono::steady_clock::now();
    world->tweens().Advance(kDt, kDt);
    ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(out.data());
    ++passes;
  }
  // The peer needs no more than 600 passes for a mean. Both figures are per update, so they
  // compare even when the pass counts differ.
  const double peerNs =
      PeerNsPerUpdate(e, std::min(passes, 600), [&](size_t i, sy::Vec3 v) { out[i] = v; });
  ReportOurs(state, n, ns / (static_cast<double>(passes) * n), peerNs);
}
BENCHMARK(BM_Pure_Ours)->Arg(3000)->Arg(30000)->Unit(benchmark::kMicrosecond);

void BM_Pure_Peer(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Endpoints e = MakeEndpoints(n);
  std::vector<sy::Vec3> out(static_cast<size_t>(n));
  std::vector<PeerTween> peers = MakePeers(e);
  int passes = 0;
  for (auto _ : state) {
    if (passes > 0 && passes % kPassesPerRun == 0) {
      state.PauseTiming();
      // Rewinding is enough here, since the peers hold their own endpoints and need not be
      // rebuilt.
      for (auto& p : peers) p.seek(0.f);
      state.ResumeTiming();
    }
    PeerPass(peers, [&](size_t i, sy::Vec3 v) { out[i] = v; });
    benchmark::DoNotOptimize(out.data());
    ++passes;
  }
  state.counters["ns_per_update"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Pure_Peer)->Arg(3000)->Arg(30000)->Unit(benchmark::kMicrosecond);

// ---- writing into real nodes

struct Scene {
  std::unique_ptr<sy::World> world = std::make_unique<sy::World>();
  // Plain pointers to nodes owned by the world above, valid only as long as it lives.
  std::vector<sy::Node*> nodes;
  explicit Scene(const Endpoints& e) {
    for (size_t i = 0; i < e.from.size(); ++i) {
      nodes.push_back(world->CreateNode("item"));
      nodes.back()->SetPosition(e.from[i]);
    }
  }
};

// Move is given only the end point, so the node has to be put back at its start first. On a
// restart the caller must kill the earlier moves beforehand, or two tweens would write to one
// node.
void StartMoves(Scene& s, const Endpoints& e) {
  for (size_t i = 0; i < s.nodes.size(); ++i) {
    s.nodes[i]->SetPosition(e.from[i]);
    s.world->tweens().Move(s.nodes[i], e.to[i], kDuration).SetEase(sy::Ease::OutQuad);
  }
  s.world->tweens().Advance(0, 0);
}

void BM_NodeWrite_Ours(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Endpoints e = MakeEndpoints(n);
  Scene s(e);
  StartMoves(s, e);
  int passes = 0;
  double ns = 0;
  for (auto _ : state) {
    if (passes > 0 && passes % kPassesPerRun == 0) {
      state.PauseTiming();
      for (sy::Node* node : s.nodes) s.world->tweens().KillAll(node);
      StartMoves(s, e);
      state.ResumeTiming();
    }
    const auto t0 = std::chrono::steady_clock::now();
    s.world->tweens().Advance(kDt, kDt);
    ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    ++passes;
  }
  benchmark::DoNotOptimize(s.nodes.back()->localPosition());
  // The peer writes into the same nodes. Our moves are still alive but no longer advanced, so they
  // do not interfere.
  const double peerNs = PeerNsPerUpdate(e, std::min(passes, 600),
                                        [&](size_t i, sy::Vec3 v) { s.nodes[i]->SetPosition(v); });
  ReportOurs(state, n, ns / (static_cast<double>(passes) * n), peerNs);
}
BENCHMARK(BM_NodeWrite_Ours)->Arg(3000)->Arg(30000)->Unit(benchmark::kMicrosecond);

void BM_NodeWrite_Peer(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Endpoints e = MakeEndpoints(n);
  Scene s(e);
  std::vector<PeerTween> peers = MakePeers(e);
  int passes = 0;
  for (auto _ : state) {
    if (passes > 0 && passes % kPassesPerRun == 0) {
      state.PauseTiming();
      for (auto& p : peers) p.seek(0.f);
      state.ResumeTiming();
    }
    PeerPass(peers, [&](size_t i, sy::Vec3 v) { s.nodes[i]->SetPosition(v); });
    ++passes;
  }
  benchmark::DoNotOptimize(s.nodes.back()->localPosition());
  state.counters["ns_per_update"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NodeWrite_Peer)->Arg(3000)->Arg(30000)->Unit(benchmark::kMicrosecond);

}  // namespace

// ---- the game's rotation tweens: items, carriers and workers turning back upright (local, to
// the identity, linear) and workers turning to their seats (world yaw, out-quad)

void StartTurns(Scene& s) {
  for (size_t i = 0; i < s.nodes.size(); ++i) {
    sy::Node* node = s.nodes[i];
    const float yaw = static_cast<float>(i % 360);
    node->SetLocalRotation(sy::EulerToQuat({0, yaw, 0}));
    // Even nodes turn back to the identity in local space, odd ones to a world yaw: node 1 from 1
    // to 90 degrees, node 3 from 3 to -90. Quat takes w first, so (1, 0, 0, 0) is no rotation.
    // Rotate is left with the engine's default ease.
    if (i % 2 == 0)
      s.world->tweens()
          .LocalRotate(node, sy::Quat(1, 0, 0, 0), kDuration)
          .SetEase(sy::Ease::Linear);
    else
      s.world->tweens().Rotate(node, sy::Vec3(0, i % 4 == 1 ? 90.f : -90.f, 0), kDuration);
  }
  s.world->tweens().Advance(0, 0);
}

void BM_Rotate_Ours(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // The endpoints only place the nodes; the turns do not depend on them. This benchmark has no
  // peer and reports the framework's time alone.
  const Endpoints e = MakeEndpoints(n);
  Scene s(e);
  StartTurns(s);
  int passes = 0;
  for (auto _ : state) {
    if (passes > 0 && passes % kPassesPerRun == 0) {
      state.PauseTiming();
      for (sy::Node* node : s.nodes) s.world->tweens().KillAll(node);
      StartTurns(s);
      state.ResumeTiming();
    }
    s.world->tweens().Advance(kDt, kDt);
    ++passes;
  }
  benchmark::DoNotOptimize(s.nodes.back()->localRotation());
  state.counters["ns_per_update"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Rotate_Ours)->Arg(3000)->Arg(30000)->Unit(benchmark::kMicrosecond);

// Turns in world space of nodes riding a turned parent (items on a carrier's stack, ten a stack):
// each write takes the parent's rotation out.
void BM_RotateUnderParent_Ours(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  sy::World world;
  std::vector<sy::Node*> nodes;
  sy::Node* parent = nullptr;
  for (int i = 0; i < n; ++i) {
    // Every tenth item opens a new carrier, so 3000 items make 300. The carrier's yaw is a
    // multiple of 10 degrees, and one in 36 stands unturned.
    if (i % 10 == 0) {
      parent = world.CreateNode("carrier");
      parent->SetEulerAngles({0, static_cast<float>(i % 360), 0});
    }
    nodes.push_back(world.CreateNode("item", parent));
  }
  // Shared by the first start and the restarts. It resets the world yaw before each turn,
  // spreading the starts by 7 degrees: node 100 begins at 700 % 360 = 340. Earlier turns must be
  // killed before it runs again.
  const auto start = [&] {
    for (size_t i = 0; i < nodes.size(); ++i) {
      nodes[i]->SetEulerAngles({0, static_cast<float>((i * 7) % 360), 0});
      world.tweens().Rotate(nodes[i], sy::Vec3(0, i % 2 ? 90.f : -90.f, 0), kDuration);
    }
    world.tweens().Advance(0, 0);
  };
  start();
  int passes = 0;
  for (auto _ : state) {
    if (passes > 0 && passes % kPassesPerRun == 0) {
      state.PauseTiming();
      for (sy::Node* node : nodes) world.tweens().KillAll(node);
      start();
      state.ResumeTiming();
    }
    world.tweens().Advance(kDt, kDt);
    ++passes;
  }
  benchmark::DoNotOptimize(nodes.back()->localRotation());
  state.counters["ns_per_update"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RotateUnderParent_Ours)->Arg(3000)->Unit(benchmark::kMicrosecond);

// Walkers placed in world space under containers that stand still (a crowd's agents): each
// write takes the parent's placement out, which the parent keeps until it moves.
void BM_PlaceUnderStillParent(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  sy::World world;
  std::vector<sy::Node*> nodes;
  sy::Node* parent = nullptr;
  for (int i = 0; i < n; ++i) {
    if (i % 10 == 0) {
      parent = world.CreateNode("container");
      // Offset, yaw and a scale other than 1 give the parent a full placement to take out. It is
      // set here only, and the timed loop never touches the parents.
      parent->SetPosition({static_cast<float>(i), 0, 2});
      parent->SetEulerAngles({0, static_cast<float>(i % 360), 0});
      parent->SetLocalScale({1.5f, 1.5f, 1.5f});
    }
    nodes.push_back(world.CreateNode("walker", parent));
  }
  float t = 0;
  for (auto _ : state) {
    // Time moves on with each pass, so the nodes get a new pose every time instead of the one they
    // already have.
    t += kDt;
    for (size_t i = 0; i < nodes.size(); ++i) {
      const float f = static_cast<float>(i);
      nodes[i]->SetPosition({f + t, 0, f * 0.5f - t});
      nodes[i]->SetRotation(glm::angleAxis(t + f, sy::kUp));
    }
  }
  benchmark::DoNotOptimize(nodes.back()->localPosition());
  // One node here means a position write and a rotation write together.
  state.counters["ns_per_node"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlaceUnderStillParent)->Arg(3000)->Unit(benchmark::kMicrosecond);

// ---- killing the tweens of many nodes (a layout replaced, a pile cleared)

void BM_KillAllOfNodes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Endpoints e = MakeEndpoints(n);
  Scene s(e);
  for (auto _ : state) {
    state.PauseTiming();
    // Every iteration needs fresh moves, since the timed loop below kills them. Starting them is
    // untimed, so the result is the cost of KillAll on a node with one live tween.
    StartMoves(s, e);
    state.ResumeTiming();
    for (sy::Node* node : s.nodes) s.world->tweens().KillAll(node);
  }
  state.counters["ns_per_node"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KillAllOfNodes)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
