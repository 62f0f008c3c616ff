#include "engine/navmesh.h"

#include "engine/navmesh_file.h"

#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace sy {
namespace {

constexpr int kMaxPathPolys = 4096;
constexpr int kMaxStraightPath = 512;
constexpr int kQueryNodes = 16384;  // enough for a full search over a 100 x 100 site
constexpr int kMaxGridCells = 16 * 1024 * 1024;
constexpr int kMaxGridSide = 8192;
constexpr size_t kCacheCapacity = 8;
constexpr unsigned short kWalkFlag = 1;  // Detour's default filter drops polygons with no flags

std::atomic<uint64_t> gBuildCount{0};

// ---- Hash ----

struct Fnv1a {
  uint64_t value = 1469598103934665603ull;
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

// ---- Geometry ----

struct BoxCorners {
  glm::vec3 p[8];  // index bits: x = bit 0, y = bit 1, z = bit 2
};

BoxCorners CornersOf(const NavBox& b) {
  const float yaw = glm::radians(b.yawDeg);
  const float c = std::cos(yaw), s = std::sin(yaw);
  const glm::vec3 h = b.size * 0.5f;
  BoxCorners out{};
  for (int i = 0; i < 8; ++i) {
    const float lx = (i & 1) ? h.x : -h.x;
    const float ly = (i & 2) ? h.y : -h.y;
    const float lz = (i & 4) ? h.z : -h.z;
    out.p[i] = b.center + glm::vec3(lx * c + lz * s, ly, -lx * s + lz * c);
  }
  return out;
}

struct TriangleSoup {
  std::vector<float> verts;
  std::vector<int> tris;
  std::vector<unsigned char> areas;
};

// Recast takes a triangle's normal as cross(b - a, c - a); each face is wound so that normal
// points out of the box, which makes the top faces walkable and everything else a wall.
void AppendBox(const NavBox& box, bool walkable, float walkableCosine, TriangleSoup* soup) {
  const BoxCorners k = CornersOf(box);
  const int base = static_cast<int>(soup->verts.size() / 3);
  for (const glm::vec3& v : k.p) soup->verts.insert(soup->verts.end(), {v.x, v.y, v.z});
  struct Face {
    int a, b, c, d;
  };
  static constexpr Face kFaces[6] = {
      {2, 6, 7, 3},  // top (+y)
      {0, 1, 5, 4},  // bottom
      {0, 4, 6, 2},  // -x
      {1, 3, 7, 5},  // +x
      {0, 2, 3, 1},  // -z
      {4, 5, 7, 6},  // +z
  };
  const glm::vec3 center = box.center;
  for (const Face& f : kFaces) {
    int q[4] = {f.a, f.b, f.c, f.d};
    const glm::vec3 faceCenter = (k.p[q[0]] + k.p[q[1]] + k.p[q[2]] + k.p[q[3]]) * 0.25f;
    glm::vec3 n = glm::cross(k.p[q[1]] - k.p[q[0]], k.p[q[2]] - k.p[q[0]]);
    const float len = glm::length(n);
    if (len < 1e-12f) continue;  // a side of a zero-height box: nothing to rasterize
    if (glm::dot(n, faceCenter - center) < 0.0f) {
      std::swap(q[1], q[3]);
      n = -n;
    }
    const bool flatEnough = n.y / len >= walkableCosine;
    const unsigned char area = (walkable && flatEnough) ? RC_WALKABLE_AREA : RC_NULL_AREA;
    soup->tris.insert(soup->tris.end(), {base + q[0], base + q[1], base + q[2]});
    soup->tris.insert(soup->tris.end(), {base + q[0], base + q[2], base + q[3]});
    soup->areas.insert(soup->areas.end(), {area, area});
  }
}

// Keeps Recast's error log so a failed step can say why.
class RecastLog : public rcContext {
 public:
  RecastLog() : rcContext(true) {}
  const std::string& Text() const { return text_; }

 protected:
  void doLog(const rcLogCategory category, const char* msg, const int len) override {
    if (category != RC_LOG_ERROR) return;
    if (!text_.empty()) text_ += "; ";
    text_.append(msg, static_cast<size_t>(std::max(0, len)));
  }

 private:
  std::string text_;
};

struct HeightfieldFree {
  void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactFree {
  void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct ContourFree {
  void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
};
struct PolyMeshFree {
  void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
};
struct DetailFree {
  void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};

std::string StepFailed(const char* step, const RecastLog& log) {
  std::string msg = std::string("navmesh build failed at ") + step;
  if (!log.Text().empty()) msg += ": " + log.Text();
  return msg;
}

void SetError(std::string* error, std::string msg) {
  if (error) *error = std::move(msg);
}

}  // namespace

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

NavMesh::NavMesh()
    : filter_(std::make_unique<dtQueryFilter>()),
      pathPolys_(kMaxPathPolys),
      straightPath_(kMaxStraightPath * 3) {
  filter_->setIncludeFlags(kWalkFlag);
  filter_->setExcludeFlags(0);
}

NavMesh::~NavMesh() = default;

std::unique_ptr<NavMesh> NavMesh::Build(const NavBuildInput& input, std::string* error) {
  if (std::string e = ValidateInput(input); !e.empty()) {
    SetError(error, std::move(e));
    return nullptr;
  }
  gBuildCount.fetch_add(1, std::memory_order_relaxed);
  const NavAgentSettings& agent = input.agent;

  rcConfig cfg{};
  cfg.cs = input.cellSize;
  cfg.ch = input.cellHeight;
  cfg.walkableSlopeAngle = agent.maxSlopeDeg;
  cfg.walkableHeight = static_cast<int>(std::ceil(agent.height / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(agent.maxClimb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(agent.radius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  cfg.detailSampleDist = 6.0f * cfg.cs;
  cfg.detailSampleMaxError = cfg.ch;

  // Geometry: walkable boxes and obstacle volumes as one triangle soup with per-triangle areas.
  const float walkableCosine = std::cos(glm::radians(agent.maxSlopeDeg));
  TriangleSoup soup;
  soup.verts.reserve((input.walkable.size() + input.obstacles.size()) * 24);
  glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  for (const NavBox& b : input.walkable) {
    AppendBox(b, true, walkableCosine, &soup);
    for (const glm::vec3& p : CornersOf(b).p) {
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
  }
  // Only the walkable boxes bound the grid in x/z; obstacles matter in y as far as they rise.
  for (const NavBox& b : input.obstacles) {
    AppendBox(b, false, walkableCosine, &soup);
    hi.y = std::max(hi.y, b.center.y + b.size.y * 0.5f);
  }
  hi.y += agent.height;
  lo -= glm::vec3(cfg.cs, cfg.ch, cfg.cs);
  hi += glm::vec3(cfg.cs, cfg.ch, cfg.cs);
  std::memcpy(cfg.bmin, &lo[0], sizeof cfg.bmin);
  std::memcpy(cfg.bmax, &hi[0], sizeof cfg.bmax);

  const double gridW = std::ceil((hi.x - lo.x) / cfg.cs);
  const double gridH = std::ceil((hi.z - lo.z) / cfg.cs);
  if (gridW > kMaxGridSide || gridH > kMaxGridSide || gridW * gridH > kMaxGridCells) {
    SetError(error, "navmesh site is too large for cellSize " + std::to_string(cfg.cs) + " (" +
                        std::to_string(static_cast<long long>(gridW)) + " x " +
                        std::to_string(static_cast<long long>(gridH)) +
                        " cells); use a larger cellSize");
    return nullptr;
  }
  if ((hi.y - lo.y) / cfg.ch > static_cast<float>(RC_SPAN_MAX_HEIGHT)) {
    SetError(error, "navmesh site is too tall for cellHeight " + std::to_string(cfg.ch));
    return nullptr;
  }
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

  RecastLog log;
  std::unique_ptr<rcHeightfield, HeightfieldFree> solid(rcAllocHeightfield());
  if (!solid || !rcCreateHeightfield(&log, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                     cfg.cs, cfg.ch)) {
    SetError(error, StepFailed("heightfield creation", log));
    return nullptr;
  }
  if (!rcRasterizeTriangles(&log, soup.verts.data(), static_cast<int>(soup.verts.size() / 3),
                            soup.tris.data(), soup.areas.data(),
                            static_cast<int>(soup.areas.size()), *solid, cfg.walkableClimb)) {
    SetError(error, StepFailed("rasterization", log));
    return nullptr;
  }
  rcFilterLowHangingWalkableObstacles(&log, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&log, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&log, cfg.walkableHeight, *solid);

  std::unique_ptr<rcCompactHeightfield, CompactFree> chf(rcAllocCompactHeightfield());
  if (!chf ||
      !rcBuildCompactHeightfield(&log, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf)) {
    SetError(error, StepFailed("compact heightfield", log));
    return nullptr;
  }
  solid.reset();

  // Low obstacles would otherwise count as steps the agent can climb onto. Marking them before
  // erosion keeps the agent radius away from every obstacle, low or tall.
  for (const NavBox& b : input.obstacles) {
    const BoxCorners k = CornersOf(b);
    const float footprint[12] = {k.p[0].x, 0, k.p[0].z, k.p[4].x, 0, k.p[4].z,
                                 k.p[5].x, 0, k.p[5].z, k.p[1].x, 0, k.p[1].z};
    const float bottom = b.center.y - b.size.y * 0.5f;
    const float top = b.center.y + b.size.y * 0.5f;
    rcMarkConvexPolyArea(&log, footprint, 4, bottom - cfg.ch, top + cfg.ch, RC_NULL_AREA, *chf);
  }
  if (cfg.walkableRadius > 0 && !rcErodeWalkableArea(&log, cfg.walkableRadius, *chf)) {
    SetError(error, StepFailed("erosion", log));
    return nullptr;
  }
  if (!rcBuildDistanceField(&log, *chf) ||
      !rcBuildRegions(&log, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) {
    SetError(error, StepFailed("region partitioning", log));
    return nullptr;
  }
  std::unique_ptr<rcContourSet, ContourFree> contours(rcAllocContourSet());
  if (!contours ||
      !rcBuildContours(&log, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours)) {
    SetError(error, StepFailed("contours", log));
    return nullptr;
  }
  std::unique_ptr<rcPolyMesh, PolyMeshFree> poly(rcAllocPolyMesh());
  if (!poly || !rcBuildPolyMesh(&log, *contours, cfg.maxVertsPerPoly, *poly)) {
    SetError(error, StepFailed("polygon mesh", log));
    return nullptr;
  }
  std::unique_ptr<rcPolyMeshDetail, DetailFree> detail(rcAllocPolyMeshDetail());
  if (!detail || !rcBuildPolyMeshDetail(&log, *poly, *chf, cfg.detailSampleDist,
                                        cfg.detailSampleMaxError, *detail)) {
    SetError(error, StepFailed("detail mesh", log));
    return nullptr;
  }
  if (poly->npolys == 0) {
    SetError(error,
             "navmesh has no walkable area left (is every walkable box narrower than twice the "
             "agent radius, covered by obstacles, or lower than the agent height allows?)");
    return nullptr;
  }
  if (poly->nverts >= 0xffff) {
    SetError(error, "navmesh has too many vertices for one tile (" + std::to_string(poly->nverts) +
                        "); use a larger cellSize");
    return nullptr;
  }
  for (int i = 0; i < poly->npolys; ++i) {
    poly->flags[i] = poly->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;
  }

  dtNavMeshCreateParams params{};
  params.verts = poly->verts;
  params.vertCount = poly->nverts;
  params.polys = poly->polys;
  params.polyAreas = poly->areas;
  params.polyFlags = poly->flags;
  params.polyCount = poly->npolys;
  params.nvp = poly->nvp;
  params.detailMeshes = detail->meshes;
  params.detailVerts = detail->verts;
  params.detailVertsCount = detail->nverts;
  params.detailTris = detail->tris;
  params.detailTriCount = detail->ntris;
  params.walkableHeight = agent.height;
  params.walkableRadius = agent.radius;
  params.walkableClimb = agent.maxClimb;
  rcVcopy(params.bmin, poly->bmin);
  rcVcopy(params.bmax, poly->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;

  unsigned char* data = nullptr;
  int dataSize = 0;
  if (!dtCreateNavMeshData(&params, &data, &dataSize)) {
    SetError(error, "navmesh build failed at Detour tile data (" + std::to_string(poly->npolys) +
                        " polygons, " + std::to_string(poly->nverts) + " vertices)");
    return nullptr;
  }
  return Adopt(data, dataSize, input, error);
}

std::unique_ptr<NavMesh> NavMesh::Adopt(unsigned char* data, int size, const NavBuildInput& input,
                                        std::string* error) {
  std::unique_ptr<NavMesh> nav(new NavMesh());
  nav->mesh_.reset(dtAllocNavMesh());
  if (!nav->mesh_) {
    dtFree(data);
    SetError(error, "navmesh build failed: out of memory");
    return nullptr;
  }
  if (dtStatusFailed(nav->mesh_->init(data, size, DT_TILE_FREE_DATA))) {
    dtFree(data);  // init did not take ownership
    SetError(error, "navmesh build failed at Detour mesh init");
    return nullptr;
  }
  nav->query_.reset(dtAllocNavMeshQuery());
  if (!nav->query_ || dtStatusFailed(nav->query_->init(nav->mesh_.get(), kQueryNodes))) {
    SetError(error, "navmesh build failed at Detour query init");
    return nullptr;
  }
  // The tile header carries what Build knew, so a mesh read back from disk reports the same.
  const dtMeshHeader* header = static_cast<const dtNavMesh*>(nav->mesh_.get())->getTile(0)->header;
  nav->stats_.polygons = header->polyCount;
  nav->stats_.vertices = header->vertCount;
  nav->stats_.boundsMin = glm::vec3(header->bmin[0], header->bmin[1], header->bmin[2]);
  nav->stats_.boundsMax = glm::vec3(header->bmax[0], header->bmax[1], header->bmax[2]);
  nav->agent_ = input.agent;
  nav->inputHash_ = input.Hash();
  return nav;
}

std::unique_ptr<NavMesh> NavMesh::FromTileData(std::span<const unsigned char> tile,
                                               const NavBuildInput& input, std::string* error) {
  if (tile.size() < sizeof(dtMeshHeader) || tile.size() > std::numeric_limits<int>::max()) {
    SetError(error, "navmesh tile data has a wrong size (" + std::to_string(tile.size()) + ")");
    return nullptr;
  }
  dtMeshHeader header;
  std::memcpy(&header, tile.data(), sizeof header);
  if (header.magic != DT_NAVMESH_MAGIC || header.version != DT_NAVMESH_VERSION) {
    SetError(error, "navmesh tile data is not Detour tile data of this version");
    return nullptr;
  }
  auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(tile.size()), DT_ALLOC_PERM));
  if (!data) {
    SetError(error, "navmesh tile data: out of memory");
    return nullptr;
  }
  std::memcpy(data, tile.data(), tile.size());
  return Adopt(data, static_cast<int>(tile.size()), input, error);
}

std::span<const unsigned char> NavMesh::TileData() const {
  const dtMeshTile* tile = static_cast<const dtNavMesh*>(mesh_.get())->getTile(0);
  return {tile->data, static_cast<size_t>(tile->dataSize)};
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
    if (cache.entries[i].hash == hash && cache.entries[i].input == input) {
      std::rotate(cache.entries.begin() + static_cast<std::ptrdiff_t>(i),
                  cache.entries.begin() + static_cast<std::ptrdiff_t>(i) + 1, cache.entries.end());
      return cache.entries.back().mesh;
    }
  }
  std::shared_ptr<const NavMesh> mesh;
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
    if (!built) return nullptr;
    std::string why;
    if (!cache.diskDir.empty() && !SaveNavMeshFile(cache.diskDir, input, *built, &why)) log(why);
    mesh = std::move(built);
  }
  if (cache.entries.size() >= kCacheCapacity) cache.entries.erase(cache.entries.begin());
  cache.entries.push_back({hash, input, mesh});
  return mesh;
}

uint64_t NavMesh::BuildCount() {
  return gBuildCount.load(std::memory_order_relaxed);
}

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
  return {};
}

bool NavMesh::FindNearest(glm::vec3 p, glm::vec3* out, dtPolyRef* ref) const {
  if (!Finite(p)) return false;
  // Widening boxes: the common case (a point on or just above the ground) stays cheap, and a
  // point far off the mesh still finds the closest ground.
  const glm::vec3 boundsCenter = (stats_.boundsMin + stats_.boundsMax) * 0.5f;
  const glm::vec3 wholeMesh =
      glm::abs(p - boundsCenter) + (stats_.boundsMax - stats_.boundsMin) * 0.5f + 1.0f;
  const glm::vec3 extents[3] = {{1.0f, 2.0f, 1.0f}, {6.0f, 6.0f, 6.0f}, wholeMesh};
  for (const glm::vec3& e : extents) {
    dtPolyRef found = 0;
    float nearest[3] = {p.x, p.y, p.z};
    const dtStatus status = query_->findNearestPoly(&p[0], &e[0], filter_.get(), &found, nearest);
    if (dtStatusSucceed(status) && found != 0) {
      if (out) *out = glm::vec3(nearest[0], nearest[1], nearest[2]);
      if (ref) *ref = found;
      return true;
    }
  }
  return false;
}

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
  // A partial path ends in the polygon closest to the goal: aim at its closest point instead.
  if (pathPolys_[polyCount - 1] != endRef) {
    float closest[3];
    if (dtStatusFailed(
            query_->closestPointOnPoly(pathPolys_[polyCount - 1], &endPos[0], closest, nullptr))) {
      return false;
    }
    endPos = glm::vec3(closest[0], closest[1], closest[2]);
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

float NavMesh::PathLength(const std::vector<glm::vec3>& corners) {
  float length = 0.0f;
  for (size_t i = 1; i < corners.size(); ++i) length += glm::distance(corners[i - 1], corners[i]);
  return length;
}

}  // namespace sy
