/*
 * Turns boxes of ground and obstacles into a tiled Detour mesh and answers nearest-point and path
 * queries on it. Build checks the input, queues each tile that has ground under it and builds the
 * queue, on several threads if it is long enough. Retarget swaps the input of a live mesh and only
 * queues the tiles a change can touch, so the old ground stays until BuildPendingTiles runs.
 * RefreshStats follows every batch of tile changes, because the nearest-point search sizes its
 * widest box from those bounds. BuildCached puts a process-wide memory cache and an optional disk
 * cache, both under one mutex, in front of Build.
 */
#include "engine/navmesh.h"

#include "engine/navmesh_file.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

namespace sy {
namespace {

// One path's polygon limit. The search result and the steps ClosestReachable appends share this
// room.
constexpr int kMaxPathPolys = 4096;
constexpr int kMaxStraightPath = 512;
constexpr int kQueryNodes = 16384;  // enough for a full search over a 100 x 100 site
constexpr size_t kCacheCapacity = 8;

std::atomic<uint64_t> gBuildCount{0};

// ---- Hash ----

struct Fnv1a {
  uint64_t value = 1469598103934665603ull;
  // Continues from the current value, so the result depends on the order of the calls as well as
  // on the bytes.
  void Bytes(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
      value ^= p[i];
      value *= 1099511628211ull;
    }
  }
  void Float(float f) {
    if (f == 0.0f) f = 0.0f;  // -0 and +0 describe the same world
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    Bytes(&bits, sizeof bits);
  }
  void U64(uint64_t v) { Bytes(&v, sizeof v); }
  void Box(const NavBox& b) {
    for (int i = 0; i < 3; ++i) Float(b.center[i]);
    for (int i = 0; i < 3; ++i) Float(b.size[i]);
    Float(b.yawDeg);
  }
};

// ---- Validation ----

bool Finite(glm::vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Returns the first problem found, or an empty string. The finite checks must come before the size
// check: a NaN compares false with everything, so a NaN size would pass it. A flat box (size.y of
// 0) is accepted.
std::string BoxError(const char* list, size_t i, const NavBox& b) {
  const std::string name = std::string(list) + "[" + std::to_string(i) + "]";
  if (!Finite(b.center)) return name + ".center is not finite";
  if (!Finite(b.size)) return name + ".size is not finite";
  if (!std::isfinite(b.yawDeg)) return name + ".yawDeg is not finite";
  if (b.size.x <= 0.0f || b.size.z <= 0.0f || b.size.y < 0.0f) {
    return name + ".size must be positive in x and z and not negative in y (got " +
           std::to_string(b.size.x) + ", " + std::to_string(b.size.y) + ", " +
           std::to_string(b.size.z) + ")";
  }
  return {};
}

std::string ValidateInput(const NavBuildInput& in) {
  if (in.walkable.empty()) return "navmesh input has no walkable boxes";
  for (size_t i = 0; i < in.walkable.size(); ++i) {
    if (std::string e = BoxError("walkable", i, in.walkable[i]); !e.empty()) return e;
  }
  for (size_t i = 0; i < in.obstacles.size(); ++i) {
    if (std::string e = BoxError("obstacles", i, in.obstacles[i]); !e.empty()) return e;
  }
  auto positive = [](const char* field, float v) -> std::string {
    if (std::isfinite(v) && v > 0.0f) return {};
    return std::string(field) + " must be a positive number (got " + std::to_string(v) + ")";
  };
  if (std::string e = positive("cellSize", in.cellSize); !e.empty()) return e;
  if (std::string e = positive("cellHeight", in.cellHeight); !e.empty()) return e;
  if (std::string e = positive("agent.height", in.agent.height); !e.empty()) return e;
  const NavAgentSettings& a = in.agent;
  if (!std::isfinite(a.radius) || a.radius < 0.0f) {
    return "agent.radius must not be negative (got " + std::to_string(a.radius) + ")";
  }
  if (!std::isfinite(a.maxClimb) || a.maxClimb < 0.0f) {
    return "agent.maxClimb must not be negative (got " + std::to_string(a.maxClimb) + ")";
  }
  if (!std::isfinite(a.maxSlopeDeg) || a.maxSlopeDeg < 0.0f || a.maxSlopeDeg >= 90.0f) {
    return "agent.maxSlopeDeg must be in [0, 90) (got " + std::to_string(a.maxSlopeDeg) + ")";
  }
  // Counted in whole cells, rounded up: with a cellHeight of 0.25, a height of 0.5 gives 2 cells
  // and is refused, while 0.6 gives 2.4, rounded to 3, and passes.
  if (std::ceil(a.height / in.cellHeight) < 3.0f) {
    return "agent.height must span at least 3 cells of cellHeight (height " +
           std::to_string(a.height) + ", cellHeight " + std::to_string(in.cellHeight) + ")";
  }
  if (std::ceil(a.radius / in.cellSize) > 254.0f) {
    return "agent.radius is too large for cellSize (radius " + std::to_string(a.radius) +
           ", cellSize " + std::to_string(in.cellSize) + ")";
  }
  return {};
}

void SetError(std::string* error, std::string msg) {
  if (error) *error = std::move(msg);
}

}  // namespace

// Each list is preceded by its length, so a box that moves between lists changes the hash:
// walkable {A, B} with no obstacles feeds 2, A, B, 0, but {A} with obstacle {B} feeds 1, A, 1, B.
// Box order counts too. A new input field that affects the tiles must be added here, or meshes
// that differ in it would share a hash.
uint64_t NavBuildInput::Hash() const {
  Fnv1a h;
  h.U64(walkable.size());
  for (const NavBox& b : walkable) h.Box(b);
  h.U64(obstacles.size());
  for (const NavBox& b : obstacles) h.Box(b);
  h.Float(agent.radius);
  h.Float(agent.height);
  h.Float(agent.maxClimb);
  h.Float(agent.maxSlopeDeg);
  h.Float(cellSize);
  h.Float(cellHeight);
  return h.value;
}

void NavMesh::MeshDeleter::operator()(dtNavMesh* m) const {
  dtFreeNavMesh(m);
}
void NavMesh::QueryDeleter::operator()(dtNavMeshQuery* q) const {
  dtFreeNavMeshQuery(q);
}

// The path buffers are allocated once and reused by every search. FindPath writes to them although
// it is const, so two calls on the same mesh must not overlap.
NavMesh::NavMesh()
    : filter_(std::make_unique<dtQueryFilter>()),
      pathPolys_(kMaxPathPolys),
      straightPath_(kMaxStraightPath * 3) {
  filter_->setIncludeFlags(kNavWalkFlag);
  filter_->setExcludeFlags(0);
}

NavMesh::~NavMesh() = default;

namespace {

// Tile and polygon bits share a 32-bit polygon reference with the salt, which needs at least 10.
constexpr int kMaxTiles = 4096;
// 1024 polygons take 10 bits and 4096 tiles take 12, which leaves exactly 10 of the 32 for the
// salt. Doubling one limit means halving the other.
constexpr int kMaxPolysPerTile = 1024;
// A whole build spreads its tiles over up to this many threads, each with a few tiles at least.
constexpr size_t kBuildThreads = 8;
constexpr size_t kTilesPerThread = 4;

// Room for the tiles of the site's ground and as many again, so that ground added later
// rarely needs a new mesh.
int MaxTilesFor(const NavBuildInput& in, const NavTileGrid& grid) {
  // Neighbouring boxes often lie over the same tile, so the list is sorted to bring duplicates
  // together before unique counts them.
  std::vector<NavTileCoord> tiles;
  for (const NavBox& b : in.walkable) grid.TilesUnder(FootprintOf(b), 0.0f, &tiles);
  std::sort(tiles.begin(), tiles.end());
  const int used = static_cast<int>(std::unique(tiles.begin(), tiles.end()) - tiles.begin());
  // Powers of two from 64 up to kMaxTiles: 30 used tiles need 60 slots and get 64, 40 need 80 and
  // get 128.
  int capacity = 64;
  while (capacity < 2 * used && capacity < kMaxTiles) capacity *= 2;
  return capacity;
}

// Orders boxes so that two lists can be compared as sorted sequences.
bool BoxLess(const NavBox& a, const NavBox& b) {
  // Comparing the fields in order is a valid sort order only for finite numbers, so the boxes must
  // have passed ValidateInput first.
  const auto key = [](const NavBox& x) {
    return std::array<float, 7>{x.center.x, x.center.y, x.center.z, x.size.x,
                                x.size.y,   x.size.z,   x.yawDeg};
  };
  return key(a) < key(b);
}

// Boxes in one list and not the other (counted as multisets).
void ChangedBoxes(std::vector<NavBox> a, std::vector<NavBox> b, std::vector<NavBox>* out) {
  // Sorts its own copies, so a mere reordering of the list is no change. A moved box comes out
  // twice, at its old and its new place, and both places get rebuilt. Results are appended, which
  // lets the caller collect several lists in one vector.
  std::sort(a.begin(), a.end(), BoxLess);
  std::sort(b.begin(), b.end(), BoxLess);
  std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(*out),
                                BoxLess);
}

}  // namespace

// Makes a mesh with no tiles in it, ready for adding and searching. The input goes in first
// because the mesh parameters take their tile width from the grid it sets up, and the mesh comes
// before the query, which keeps a pointer to it. Returns null on failure, with the partly built
// object released.
std::unique_ptr<NavMesh> NavMesh::Empty(const NavBuildInput& input, int maxTiles,
                                        std::string* error) {
  std::unique_ptr<NavMesh> nav(new NavMesh());
  nav->SetInput(input);
  nav->maxTiles_ = maxTiles;
  nav->mesh_.reset(dtAllocNavMesh());
  if (!nav->mesh_) {
    SetError(error, "navmesh build failed: out of memory");
    return nullptr;
  }
  dtNavMeshParams params{};
  params.tileWidth = params.tileHeight = nav->grid_.tileWidth;
  params.maxTiles = maxTiles;
  params.maxPolys = kMaxPolysPerTile;
  if (dtStatusFailed(nav->mesh_->init(&params))) {
    SetError(error, "navmesh build failed at Detour mesh init");
    return nullptr;
  }
  nav->query_.reset(dtAllocNavMeshQuery());
  if (!nav->query_ || dtStatusFailed(nav->query_->init(nav->mesh_.get(), kQueryNodes))) {
    SetError(error, "navmesh build failed at Detour query init");
    return nullptr;
  }
  return nav;
}

// Keeps the hash, grid and footprints in step with input_, so input_ should not be assigned
// anywhere else. It touches neither the tiles nor the queue: what has to be rebuilt is for the
// caller to decide.
void NavMesh::SetInput(const NavBuildInput& input) {
  input_ = input;
  inputHash_ = input.Hash();
  grid_ = NavTileGrid(input);
  walkRects_.clear();
  obstacleRects_.clear();
  for (const NavBox& b : input.walkable) walkRects_.push_back(FootprintOf(b));
  for (const NavBox& b : input.obstacles) obstacleRects_.push_back(FootprintOf(b));
}

std::unique_ptr<NavMesh> NavMesh::Build(const NavBuildInput& input, std::string* error) {
  if (std::string e = ValidateInput(input); !e.empty()) {
    SetError(error, std::move(e));
    return nullptr;
  }
  const NavTileGrid grid(input);
  if (std::string e = CheckNavSite(input, grid, kMaxTiles); !e.empty()) {
    SetError(error, std::move(e));
    return nullptr;
  }
  // Counted after the checks: a refused input does not count, a build that fails later does.
  gBuildCount.fetch_add(1, std::memory_order_relaxed);
  std::unique_ptr<NavMesh> nav = Empty(input, MaxTilesFor(input, grid), error);
  if (!nav) return nullptr;
  // No margin is needed here, unlike in Retarget: a tile without ground under it has nothing to
  // build, and each queued tile is built from the whole input anyway.
  for (const NavRect& r : nav->walkRects_) grid.TilesUnder(r, 0.0f, &nav->pending_);
  std::sort(nav->pending_.begin(), nav->pending_.end());
  nav->pending_.erase(std::unique(nav->pending_.begin(), nav->pending_.end()), nav->pending_.end());
  if (!nav->BuildAllPending(error)) return nullptr;
  if (nav->stats_.polygons == 0) {
    SetError(error,
             "navmesh has no walkable area left (is every walkable box narrower than twice the "
             "agent radius, covered by obstacles, or lower than the agent height allows?)");
    return nullptr;
  }
  return nav;
}

// Returns false with the mesh, its input and its queue unchanged when the new input is invalid or
// does not fit this mesh; the caller then needs a new one. Agent and cell sizes must match because
// the tiles that stay were built with them.
bool NavMesh::Retarget(const NavBuildInput& input) {
  if (input.agent != input_.agent || input.cellSize != input_.cellSize ||
      input.cellHeight != input_.cellHeight) {
    return false;
  }
  if (!ValidateInput(input).empty()) return false;
  if (!CheckNavSite(input, grid_, maxTiles_).empty()) return false;
  // The number of slots was fixed when the mesh was made: with 64 of them, ground on 33 tiles asks
  // for 128 and is refused, even though 33 would still fit.
  if (MaxTilesFor(input, grid_) > maxTiles_) return false;
  std::vector<NavBox> changed;
  ChangedBoxes(input_.walkable, input.walkable, &changed);
  ChangedBoxes(input_.obstacles, input.obstacles, &changed);
  // Widened by the grid's reach, because a box also affects tiles beside its footprint. Tiles
  // still queued from an earlier call stay in the list.
  for (const NavBox& b : changed) grid_.TilesUnder(FootprintOf(b), grid_.reach, &pending_);
  // Queued tiles keep their place; a tile queued twice is built once.
  std::set<NavTileCoord> seen;
  std::erase_if(pending_, [&seen](NavTileCoord t) { return !seen.insert(t).second; });
  // Must come after the comparison with the old input_. Queued tiles are built from the input
  // current at that time, not the one that queued them.
  SetInput(input);
  return true;
}

// Builds up to maxTiles tiles from the front of the queue, so the work can be spread over several
// calls. A failing tile does not stop the others: the first error is reported, and the failed tile
// leaves the queue with the rest.
bool NavMesh::BuildPendingTiles(int maxTiles, std::string* error) {
  const int count = std::min(maxTiles, static_cast<int>(pending_.size()));
  if (count <= 0) return true;
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    std::string why;
    if (!RebuildTile(pending_[static_cast<size_t>(i)], &why) && ok) {
      ok = false;
      SetError(error, why);
    }
  }
  pending_.erase(pending_.begin(), pending_.begin() + count);
  RefreshStats();
  return ok;
}

// Tiles depend on nothing but the input, so a whole build makes them on several threads and
// adds them in queue order: the mesh is the same as one built tile after tile.
bool NavMesh::BuildAllPending(std::string* error) {
  const size_t count = pending_.size();
  // For 20 tiles on a 16-thread machine this is min(16, 8, 5) = 5 threads. Fewer than 8 tiles give
  // at most 1 and are built on the calling thread. hardware_concurrency may return 0 when the
  // number is unknown, hence the max.
  const size_t threads =
      std::min<size_t>({static_cast<size_t>(std::max(1u, std::thread::hardware_concurrency())),
                        kBuildThreads, count / kTilesPerThread});
  if (threads <= 1) return BuildPendingTiles(static_cast<int>(count), error);
  struct Result {
    NavTileData data;
    std::string error;
    bool ok = false;
  };
  std::vector<Result> results(count);
  std::atomic<size_t> next{0};
  const auto work = [&] {
    // The shared counter hands each index to one thread, which writes only its own element of a
    // vector that no longer grows, so no lock is needed. The mesh itself is not touched here.
    for (size_t i; (i = next.fetch_add(1)) < count;) {
      results[i].ok = BuildNavTile(input_, walkRects_, obstacleRects_, grid_, pending_[i],
                                   kMaxPolysPerTile, &results[i].data, &results[i].error);
    }
  };
  {
    // The threads join when this block closes, so every result is complete before the loop below
    // reads it. The calling thread works too, which is why the pool holds one thread fewer.
    std::vector<std::jthread> pool;
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
  }
  bool ok = true;
  for (size_t i = 0; i < count; ++i) {
    Result& r = results[i];
    if (ok && !r.ok) {
      ok = false;
      SetError(error, r.error);
    }
    // A tile can succeed without data, when no ground is left in it. After the first failure
    // nothing more is added, and the remaining buffers are freed because no tile has taken them
    // over.
    if (!r.data.data) continue;
    if (ok) {
      ok = AddTile(pending_[i], r.data, error);
    } else {
      dtFree(r.data.data);
    }
  }
  pending_.clear();
  RefreshStats();
  return ok;
}

// Takes over the buffer whatever happens: Detour frees it with the tile once added, and a refused
// one is freed here. Callers must not use or free it afterwards.
bool NavMesh::AddTile(NavTileCoord tile, const NavTileData& built, std::string* error) {
  if (dtStatusFailed(mesh_->addTile(built.data, built.size, DT_TILE_FREE_DATA, 0, nullptr))) {
    dtFree(built.data);
    SetError(error, "navmesh tile (" + std::to_string(tile.x) + ", " + std::to_string(tile.z) +
                        ") was refused by Detour");
    return false;
  }
  ++tileEdits_;
  return true;
}

// Builds the new tile before removing the old one, so a failed build leaves the old ground in
// place.
bool NavMesh::RebuildTile(NavTileCoord tile, std::string* error) {
  NavTileData built;
  if (!BuildNavTile(input_, walkRects_, obstacleRects_, grid_, tile, kMaxPolysPerTile, &built,
                    error)) {
    return false;
  }
  // The old tile has to go first, since Detour refuses a second one at the same place. Its removal
  // invalidates the polygon references into it, which tileRemovals_ lets their holders notice. A
  // replacement counts as one removal and two edits.
  if (const dtTileRef old = mesh_->getTileRefAt(tile.x, tile.z, 0)) {
    mesh_->removeTile(old, nullptr, nullptr);
    ++tileRemovals_;
    ++tileEdits_;
  }
  // No data means the tile has no ground any more, and removing the old one was all there was to
  // do.
  return !built.data || AddTile(tile, built, error);
}

// Counts afresh from the tiles instead of adjusting the old figures, because the bounds can shrink
// when a tile goes.
void NavMesh::RefreshStats() {
  stats_ = {};
  bool any = false;
  const dtNavMesh* mesh = mesh_.get();
  for (int i = 0; i < mesh->getMaxTiles(); ++i) {
    const dtMeshTile* tile = mesh->getTile(i);
    if (!tile || !tile->header) continue;
    const dtMeshHeader& h = *tile->header;
    stats_.polygons += h.polyCount;
    stats_.vertices += h.vertCount;
    const glm::vec3 lo(h.bmin[0], h.bmin[1], h.bmin[2]), hi(h.bmax[0], h.bmax[1], h.bmax[2]);
    // The first tile sets the bounds. Merging it into a box at zero would stretch them to the
    // origin: ground from x 10 to 20 would span 0 to 20.
    stats_.boundsMin = any ? glm::min(stats_.boundsMin, lo) : lo;
    stats_.boundsMax = any ? glm::max(stats_.boundsMax, hi) : hi;
    any = true;
  }
}

std::unique_ptr<NavMesh> NavMesh::FromTiles(std::span<const std::span<const unsigned char>> tiles,
                                            const NavBuildInput& input, std::string* error) {
  if (std::string e = ValidateInput(input); !e.empty()) {
    SetError(error, std::move(e));
    return nullptr;
  }
  const NavTileGrid grid(input);
  // At least one slot for each given tile, even when there are more of them than the input alone
  // would ask for.
  std::unique_ptr<NavMesh> nav =
      Empty(input, std::max(MaxTilesFor(input, grid), static_cast<int>(tiles.size())), error);
  if (!nav) return nullptr;
  for (const std::span<const unsigned char> tile : tiles) {
    if (tile.size() < sizeof(dtMeshHeader) || tile.size() > std::numeric_limits<int>::max()) {
      SetError(error, "navmesh tile data has a wrong size (" + std::to_string(tile.size()) + ")");
      return nullptr;
    }
    dtMeshHeader header;
    // Copied out because the bytes may not be aligned for the struct. The size check above keeps
    // this read within the data.
    std::memcpy(&header, tile.data(), sizeof header);
    if (header.magic != DT_NAVMESH_MAGIC || header.version != DT_NAVMESH_VERSION) {
      SetError(error, "navmesh tile data is not Detour tile data of this version");
      return nullptr;
    }
    // Detour will free this buffer with its own allocator, so it must come from dtAlloc; the
    // caller's bytes are only read.
    auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(tile.size()), DT_ALLOC_PERM));
    if (!data) {
      SetError(error, "navmesh tile data: out of memory");
      return nullptr;
    }
    std::memcpy(data, tile.data(), tile.size());
    if (dtStatusFailed(nav->mesh_->addTile(data, static_cast<int>(tile.size()), DT_TILE_FREE_DATA,
                                           0, nullptr))) {
      dtFree(data);
      SetError(error, "navmesh tile data was refused by Detour (a tile twice, or damaged)");
      return nullptr;
    }
  }
  nav->RefreshStats();
  return nav;
}

// The spans point into the mesh's own memory: they are valid until their tile is replaced or the
// mesh is destroyed.
std::vector<std::span<const unsigned char>> NavMesh::Tiles() const {
  std::vector<std::span<const unsigned char>> out;
  const dtNavMesh* mesh = mesh_.get();
  for (int i = 0; i < mesh->getMaxTiles(); ++i) {
    const dtMeshTile* tile = mesh->getTile(i);
    if (tile && tile->header && tile->data) {
      out.emplace_back(tile->data, static_cast<size_t>(tile->dataSize));
    }
  }
  return out;
}

std::unique_ptr<NavMesh> NavMesh::Clone(std::string* error) const {
  const std::vector<std::span<const unsigned char>> tiles = Tiles();
  std::unique_ptr<NavMesh> copy = FromTiles(tiles, input_, error);
  if (!copy) return nullptr;
  // The copied tiles may still show the ground from before the last Retarget while input_ is
  // already the new one. Without the queue the copy would not catch up.
  copy->pending_ = pending_;
  return copy;
}

namespace {

struct CacheEntry {
  uint64_t hash = 0;
  NavBuildInput input;
  std::shared_ptr<const NavMesh> mesh;
};

struct BuildCache {
  std::mutex mutex;
  std::vector<CacheEntry> entries;  // least recently used first
  std::filesystem::path diskDir;    // empty: no disk cache
  std::function<void(const std::string&)> diskLog;
};

BuildCache& Cache() {
  static BuildCache cache;
  return cache;
}

}  // namespace

std::shared_ptr<const NavMesh> NavMesh::BuildCached(const NavBuildInput& input,
                                                    std::string* error) {
  BuildCache& cache = Cache();
  const uint64_t hash = input.Hash();
  // Held through the build so two callers asking for the same mesh do not both build it.
  std::lock_guard<std::mutex> lock(cache.mutex);
  for (size_t i = 0; i < cache.entries.size(); ++i) {
    // The hash only rules out most entries cheaply; comparing the inputs decides, so two inputs
    // with the same hash cannot get each other's mesh.
    if (cache.entries[i].hash == hash && cache.entries[i].input == input) {
      // Moves the hit to the back, as the most recently used: with A, B, C in the list, a hit on A
      // leaves B, C, A.
      std::rotate(cache.entries.begin() + static_cast<std::ptrdiff_t>(i),
                  cache.entries.begin() + static_cast<std::ptrdiff_t>(i) + 1, cache.entries.end());
      return cache.entries.back().mesh;
    }
  }
  std::shared_ptr<const NavMesh> mesh;
  // Runs while the cache mutex is held, so a log callback must not call back into the cache
  // functions: it would lock the mutex a second time.
  const auto log = [&cache](const std::string& line) {
    if (cache.diskLog) {
      cache.diskLog(line);
    } else {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  };
  if (!cache.diskDir.empty()) mesh = LoadNavMeshFile(cache.diskDir, input, log);
  if (!mesh) {
    std::unique_ptr<NavMesh> built = Build(input, error);
    // Failures are not cached: the same input is tried again on the next call.
    if (!built) return nullptr;
    std::string why;
    // A failed save is only logged, since the mesh in memory is good to use without it.
    if (!cache.diskDir.empty() && !SaveNavMeshFile(cache.diskDir, input, *built, &why)) log(why);
    mesh = std::move(built);
  }
  // Drops the least recently used entry. Whoever still holds that mesh keeps it alive through the
  // shared pointer.
  if (cache.entries.size() >= kCacheCapacity) cache.entries.erase(cache.entries.begin());
  cache.entries.push_back({hash, input, mesh});
  return mesh;
}

uint64_t NavMesh::BuildCount() {
  return gBuildCount.load(std::memory_order_relaxed);
}

// Empties the memory cache only: with a disk cache set, the next request may still load its mesh
// from a file.
void NavMesh::ClearCache() {
  BuildCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.entries.clear();
}

void NavMesh::SetDiskCache(std::filesystem::path dir, std::function<void(const std::string&)> log) {
  BuildCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.diskDir = std::move(dir);
  cache.diskLog = std::move(log);
}

std::filesystem::path NavMesh::DiskCacheDir() {
  BuildCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  return cache.diskDir;
}

std::filesystem::path NavMesh::DefaultDiskCacheDir() {
  const auto set = [](const char* name) -> const char* {
    const char* v = std::getenv(name);
    // A relative path in these variables is invalid and ignored.
    return v && std::filesystem::path(v).is_absolute() ? v : nullptr;
  };
  if (const char* xdg = set("XDG_CACHE_HOME"))
    return std::filesystem::path(xdg) / "stackyard" / "navmesh";
  if (const char* home = set("HOME"))
    return std::filesystem::path(home) / ".cache" / "stackyard" / "navmesh";
  // An empty path, which as the disk cache directory means no disk cache.
  return {};
}

bool NavMesh::FindNearest(glm::vec3 p, glm::vec3* out, dtPolyRef* ref) const {
  if (!Finite(p)) return false;
  // Widening boxes: the common case (a point on or just above the ground) stays cheap, and a
  // point far off the mesh still finds the closest ground.
  const glm::vec3 boundsCenter = (stats_.boundsMin + stats_.boundsMax) * 0.5f;
  // Half extents that reach over the whole mesh from p. On one axis, with ground from 0 to 100 and
  // p at 150: |150 - 50| + 50 + 1 = 151, so the box covers -1 to 301. This relies on stats_ being
  // current.
  const glm::vec3 wholeMesh =
      glm::abs(p - boundsCenter) + (stats_.boundsMax - stats_.boundsMin) * 0.5f + 1.0f;
  const glm::vec3 extents[3] = {{1.0f, 2.0f, 1.0f}, {6.0f, 6.0f, 6.0f}, wholeMesh};
  for (const glm::vec3& e : extents) {
    dtPolyRef found = 0;
    float nearest[3] = {p.x, p.y, p.z};
    const dtStatus status = query_->findNearestPoly(&p[0], &e[0], filter_.get(), &found, nearest);
    // The search also succeeds when the box holds no polygon, leaving the reference at 0, so both
    // are checked before the next wider box is tried.
    if (dtStatusSucceed(status) && found != 0) {
      if (out) *out = glm::vec3(nearest[0], nearest[1], nearest[2]);
      if (ref) *ref = found;
      return true;
    }
  }
  return false;
}

// True does not mean that end itself is reached: both points are first snapped to the mesh, and a
// partial path leads to the closest ground found. The corners are cleared even when it fails, and
// may be null when only the answer matters.
bool NavMesh::FindPath(glm::vec3 start, glm::vec3 end, std::vector<glm::vec3>* corners) const {
  if (corners) corners->clear();
  dtPolyRef startRef = 0, endRef = 0;
  glm::vec3 startPos, endPos;
  if (!FindNearest(start, &startPos, &startRef) || !FindNearest(end, &endPos, &endRef)) {
    return false;
  }
  int polyCount = 0;
  const dtStatus status =
      query_->findPath(startRef, endRef, &startPos[0], &endPos[0], filter_.get(), pathPolys_.data(),
                       &polyCount, static_cast<int>(pathPolys_.size()));
  if (dtStatusFailed(status) || polyCount == 0) return false;
  // A partial path ends in the polygon the search judged closest to the goal (by the edge it
  // entered through): aim at the closest point of it or of the polygons around it.
  if (pathPolys_[polyCount - 1] != endRef) {
    // The steps are written straight behind the path in the same buffer, so they continue it.
    // endPos moves to a point on the last polygon, where the straight path has to end.
    const int more =
        ClosestReachable(pathPolys_[static_cast<size_t>(polyCount - 1)], &endPos,
                         std::span(pathPolys_).subspan(static_cast<size_t>(polyCount)));
    if (more < 0) return false;
    polyCount += more;
  }
  int count = 0;
  if (dtStatusFailed(query_->findStraightPath(&startPos[0], &endPos[0], pathPolys_.data(),
                                              polyCount, straightPath_.data(), nullptr, nullptr,
                                              &count, kMaxStraightPath))) {
    return false;
  }
  if (corners) {
    corners->reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      corners->emplace_back(straightPath_[i * 3], straightPath_[i * 3 + 1],
                            straightPath_[i * 3 + 2]);
    }
  }
  return count > 0;
}

// Returns how many polygons it wrote to steps, 0 when from is already the closest, or -1 with the
// goal unchanged when from gives no closest point.
int NavMesh::ClosestReachable(dtPolyRef from, glm::vec3* goal, std::span<dtPolyRef> steps) const {
  float best[3];
  if (dtStatusFailed(query_->closestPointOnPoly(from, &(*goal)[0], best, nullptr))) return -1;
  // Measures against the caller's goal, which therefore must not be overwritten until the walk is
  // over.
  const auto far = [&](const float* p) {
    return glm::distance(glm::vec3(p[0], p[1], p[2]), *goal);
  };
  float bestDistance = far(best);
  const dtNavMesh* mesh = mesh_.get();
  // Downhill over neighbours: tile seams cut the ground into more polygons than the search's
  // choice of a closest one can see. Each step gets strictly closer, so it ends.
  int count = 0;
  for (dtPolyRef at = from; count < static_cast<int>(steps.size());) {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (dtStatusFailed(mesh->getTileAndPolyByRef(at, &tile, &poly))) break;
    dtPolyRef next = 0;
    // The list holds links within the tile and across its borders alike, so the walk crosses
    // seams.
    for (unsigned l = poly->firstLink; l != DT_NULL_LINK; l = tile->links[l].next) {
      const dtPolyRef n = tile->links[l].ref;
      const dtMeshTile* nTile = nullptr;
      const dtPoly* nPoly = nullptr;
      if (!n || dtStatusFailed(mesh->getTileAndPolyByRef(n, &nTile, &nPoly)) ||
          (nPoly->flags & filter_->getIncludeFlags()) == 0) {
        continue;
      }
      float p[3];
      if (dtStatusFailed(query_->closestPointOnPoly(n, &(*goal)[0], p, nullptr))) continue;
      // The margin keeps rounding noise from counting as progress: 1.99995 does not beat 2.0, but
      // 1.9 does. bestDistance drops within the loop, so the closest of all the neighbours is
      // taken.
      if (const float d = far(p); d < bestDistance - 1e-4f) {
        bestDistance = d;
        dtVcopy(best, p);
        next = n;
      }
    }
    if (!next) break;
    // Each polygon added is linked to the one before it, which keeps the path connected for
    // findStraightPath.
    steps[static_cast<size_t>(count++)] = at = next;
  }
  *goal = glm::vec3(best[0], best[1], best[2]);
  return count;
}

// Measured in 3D, so climbs count: (0,0,0), (3,0,4), (3,6,4) gives 5 + 6 = 11. Fewer than two
// corners give 0.
float NavMesh::PathLength(const std::vector<glm::vec3>& corners) {
  float length = 0.0f;
  for (size_t i = 1; i < corners.size(); ++i) length += glm::distance(corners[i - 1], corners[i]);
  return length;
}

}  // namespace sy
