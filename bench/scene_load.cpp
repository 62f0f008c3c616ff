// Scene data speed: loading and starting a scene, and copying a template.
// Uses the largest scene and template under assets/; when those are tiny, a
// generated 2000-object scene and a 200-object template stand in.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/scene_loader.h"
#include "engine/template_store.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace {

namespace fs = std::filesystem;

// Source tree of this file: bench/scene_load.cpp -> the repository root.
const fs::path kRoot = fs::path(__FILE__).parent_path().parent_path();

// Gives the loader references to resolve: a single path and a list of paths, beside a plain
// number. The strings in Describe are the JSON keys that Cell and GeneratedTemplate write, so a
// renamed field has to change there too.
class BenchLink : public sy::Component {
 public:
  float weight = 1;
  sy::Ref<sy::Node> target;
  std::vector<sy::Ref<sy::Node>> path;
  static void Describe(sy::TypeBuilder<BenchLink>& t) {
    t.Field("weight", &BenchLink::weight)
        .Field("target", &BenchLink::target)
        .Field("path", &BenchLink::path);
  }
};
SY_COMPONENT(BenchLink);

// A file that cannot be opened comes back as an empty string, with no error of its own. Binary
// mode keeps the bytes as they are on disk.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

size_t CountNodes(const sy::Node& n) {
  size_t count = 1;
  for (const sy::Node* c : n.children()) count += CountNodes(*c);
  return count;
}

// Each cell refers to the same column in the next row, and the modulo wraps the last row round:
// row 99, column 3 targets Row0/3. For rows 0 to 98 the target stands later in the text, so it
// does not exist yet when the cell is read. With the two entries of path that makes three
// references a cell.
std::string Cell(int row, int col) {
  return R"({"name": "Cell", "position": [)" + std::to_string(col) + ", 0, " + std::to_string(row) +
         R"(], "components": [{"type": "MeshRenderer", "color": "#AA8844", "offset": [0, 0.5, 0]},
         {"type": "BenchLink", "weight": 2.5, "target": "Row)" +
         std::to_string((row + 1) % 100) + "/" + std::to_string(col) +
         R"(", "path": ["./..", "Row0/0"]}]})";
}

// 100 rows of 1 + 19 objects: 2000 objects, 3800 components, 5700 references.
std::string GeneratedScene() {
  std::string s = R"({"format": 1, "objects": [)";
  for (int row = 0; row < 100; ++row) {
    if (row) s += ",";
    s += R"({"name": "Row)" + std::to_string(row) + R"(", "children": [)";
    for (int col = 0; col < 19; ++col) s += (col ? "," : "") + Cell(row, col);
    s += "]}";
  }
  return s + "]}";
}

// A 200-object template: a root with 199 descendants, four children each.
std::string GeneratedTemplate() {
  std::vector<std::string> nodes(200);
  std::vector<std::vector<int>> children(200);
  // The parent of i is (i - 1) / 4, so 1 to 4 hang under 0 and 5 to 8 under 1. That puts n5 under
  // n1, which the path n1/n5 written into each node relies on. Nodes 50 to 199 are leaves.
  for (int i = 1; i < 200; ++i) children[static_cast<size_t>((i - 1) / 4)].push_back(i);
  // A std::function because the lambda calls itself by name. It captures itself by reference, so
  // it must not outlive this scope.
  std::function<std::string(int)> write = [&](int i) {
    std::string s =
        R"({"name": "n)" + std::to_string(i) +
        R"(", "components": [{"type": "MeshRenderer"}, {"type": "BenchLink", "target": "n1/n5"}])";
    if (!children[static_cast<size_t>(i)].empty()) {
      s += R"(, "children": [)";
      bool first = true;
      for (int c : children[static_cast<size_t>(i)]) {
        s += (first ? "" : ",") + write(c);
        first = false;
      }
      s += "]";
    }
    return s + "}";
  };
  return R"({"format": 1, "template": )" + write(0) + "}";
}

struct SceneSource {
  std::string text;
  std::string name;
  fs::path templates;
};

// The asset scene with the most objects, if it has at least `minimum`.
bool LargestAssetScene(size_t minimum, SceneSource* out) {
  // With an error code the iterator does not throw: a missing directory gives an empty loop, and
  // best stays 0.
  std::error_code ec;
  size_t best = 0;
  for (const auto& e : fs::directory_iterator(kRoot / "assets" / "scenes", ec)) {
    if (e.path().extension() != ".json") continue;
    sy::World world;
    if (!sy::LoadScene(world, e.path())) continue;
    size_t count = 0;
    for (const sy::Node* r : world.roots()) count += CountNodes(*r);
    // Strictly greater, so among scenes of equal size the first one the directory yields is kept.
    // The output may be filled even when the count stays below the minimum and the function
    // returns false.
    if (count > best) {
      best = count;
      *out = {ReadFile(e.path()), e.path().string(), sy::DefaultTemplateDir(e.path())};
    }
  }
  return best >= minimum;
}

void LoadAndStart(benchmark::State& state, const SceneSource& source) {
  size_t objects = 0;
  for (auto _ : state) {
    // The world is built and destroyed inside the iteration, so the reported time covers
    // construction, loading, the first tick and teardown together.
    sy::World world;
    sy::LoadOptions options;
    options.templateDir = source.templates;
    const sy::LoadResult r = sy::LoadSceneFromString(world, source.text, source.name, options);
    if (!r) {
      state.SkipWithError(r.Message().c_str());
      return;
    }
    world.Tick(1.f / 60);  // Start()s
    objects = world.liveNodeCount();
  }
  state.counters["objects"] = static_cast<double>(objects);
}

void BM_LoadAssetScene(benchmark::State& state) {
  SceneSource source;
  if (!LargestAssetScene(1, &source)) return state.SkipWithError("no scene under assets/scenes");
  state.SetLabel(fs::path(source.name).filename().string());
  LoadAndStart(state, source);
}
BENCHMARK(BM_LoadAssetScene)->Unit(benchmark::kMicrosecond);

void BM_LoadGenerated2000(benchmark::State& state) {
  LoadAndStart(state, {GeneratedScene(), "generated.json", {}});
}
BENCHMARK(BM_LoadGenerated2000)->Unit(benchmark::kMillisecond);

// 100 copies of one template per iteration; "per_copy" is the time of one.
void CopyTemplate(benchmark::State& state, const fs::path& dir, const std::string& name) {
  sy::World world;
  sy::UseTemplateDir(world, dir);
  std::string error;
  sy::Node* t = world.templates().Get(name, &error);
  if (!t) return state.SkipWithError(error.c_str());
  state.SetLabel(name + " (" + std::to_string(CountNodes(*t)) + " objects)");
  std::vector<sy::Node*> copies(100);
  for (auto _ : state) {
    for (auto& c : copies) c = world.Instantiate(*t);
    // Clearing up is untimed. The tick releases the destroyed copies, which would otherwise pile
    // up from one iteration to the next.
    state.PauseTiming();
    for (sy::Node* c : copies) world.Destroy(c);
    world.Tick(1.f / 60);
    state.ResumeTiming();
  }
  // Rate and invert together give elapsed time over 100 * iterations: an iteration of 2 ms shows
  // as 20 us per copy.
  state.counters["per_copy"] = benchmark::Counter(
      100, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CopyLargestAssetTemplate(benchmark::State& state) {
  std::error_code ec;
  size_t best = 0;
  std::string bestName;
  const fs::path dir = kRoot / "assets" / "templates";
  sy::World world;
  sy::UseTemplateDir(world, dir);
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.path().extension() != ".json") continue;
    // A template that fails to load gives null and is passed over; the && keeps CountNodes from
    // seeing it.
    if (sy::Node* t = world.templates().Get(e.path().stem().string()); t && CountNodes(*t) > best) {
      best = CountNodes(*t);
      bestName = e.path().stem().string();
    }
  }
  if (bestName.empty()) return state.SkipWithError("no template under assets/templates");
  CopyTemplate(state, dir, bestName);
}
BENCHMARK(BM_CopyLargestAssetTemplate)->Unit(benchmark::kMicrosecond);

void BM_CopyGenerated200(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / "stackyard-bench-templates";
  fs::create_directories(dir);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before CopyTemplate reads it.
  std::ofstream(dir / "Big.json") << GeneratedTemplate();
  CopyTemplate(state, dir, "Big");
  fs::remove_all(dir);
}
BENCHMARK(BM_CopyGenerated200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
