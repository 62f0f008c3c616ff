/*
 * Turns an input's boxes into Detour tile data, one grid square at a time. The grid says which
 * tiles a rectangle touches, and the site check rejects inputs no grid could hold before any tile
 * is built. A tile build gathers the boxes near its square into one triangle list, runs it through
 * the Recast stages in a fixed order, and packs the polygons for Detour. Each stage consumes the
 * result of the one before, and a failure at any of them ends the build with the stage's name and
 * Recast's own errors. Box corners, footprints and the radius in cells each come from one helper,
 * so the grid, the rasterizer and the obstacle marking agree on them.
 */
#include "engine/navmesh_tile.h"

#include "engine/navmesh.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace sy {
namespace {

struct BoxCorners {
  glm::vec3 p[8];  // index bits: x = bit 0, y = bit 1, z = bit 2
};

// The box turns about the y axis only, so y needs no rotation. Index 5 (binary 101) is the +x, -y,
// +z corner; at a yaw of 90 degrees, local +x ends up pointing along world -z.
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

// Flat arrays in the layout Recast reads: three floats per vertex, three indices per triangle, one
// area per triangle.
struct TriangleSoup {
  std::vector<float> verts;
  std::vector<int> tris;
  std::vector<unsigned char> areas;
};

// Recast takes a triangle's normal as cross(b - a, c - a); each face is wound so that normal
// points out of the box, which makes the top faces walkable and everything else a wall.
void AppendBox(const NavBox& box, bool walkable, float walkableCosine, TriangleSoup* soup) {
  const BoxCorners k = CornersOf(box);
  // Face indices count from 0 within a box, so they are shifted past the vertices already stored:
  // the second box starts at 8.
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
    // The skip also keeps the division by len below defined. The top of a zero-height box still
    // has an area, and since its centre is the box centre, the dot product is 0 and the upward
    // winding of the table stands.
    if (len < 1e-12f) continue;  // a side of a zero-height box: nothing to rasterize
    if (glm::dot(n, faceCenter - center) < 0.0f) {
      // Swapping the second and fourth corners reverses the loop but keeps the diagonal from q[0]
      // to q[2], so the two triangles below still cover the face.
      std::swap(q[1], q[3]);
      n = -n;
    }
    // This is the cosine of the angle between the normal and straight up: 1 for a top, 0 for a
    // side, -1 for a bottom. With a 45 degree limit the threshold is about 0.707, so only tops
    // pass.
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
    // A negative length cast to size_t would become huge, hence the clamp to 0.
    text_.append(msg, static_cast<size_t>(std::max(0, len)));
  }

 private:
  std::string text_;
};

// Recast objects must go back through their own free functions, not delete. These deleters let
// every early return in the tile build release what it holds.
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

// Returns false so that callers can report and leave in one statement; a null error drops the
// message.
bool Fail(std::string* error, const std::string& msg) {
  if (error) *error = msg;
  return false;
}

bool StepFailed(std::string* error, const char* step, const RecastLog& log) {
  std::string msg = std::string("navmesh build failed at ") + step;
  if (!log.Text().empty()) msg += ": " + log.Text();
  return Fail(error, msg);
}

// Rounded up so the agent never gets less clearance than its radius: 0.6 at a cell size of 0.25 is
// 2.4, so 3 cells. The grid border and the erosion both use this number and must stay in step.
int WalkableRadiusCells(const NavBuildInput& in) {
  return static_cast<int>(std::ceil(in.agent.radius / in.cellSize));
}

}  // namespace

NavRect FootprintOf(const NavBox& box) {
  // Starts inside out, so the first corner sets all four sides. A box turned by 45 degrees gets
  // the larger rectangle around it: 2 x 2 becomes about 2.83 x 2.83.
  NavRect r{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
            -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
  for (const glm::vec3& p : CornersOf(box).p) {
    r.minX = std::min(r.minX, p.x);
    r.minZ = std::min(r.minZ, p.z);
    r.maxX = std::max(r.maxX, p.x);
    r.maxZ = std::max(r.maxZ, p.z);
  }
  return r;
}

// reach reads borderCells, so the members must stay declared in this order. With a cell size of
// 0.25 and a radius of 0.6: width 8, border 3 + 3 = 6 cells, reach 1.5.
NavTileGrid::NavTileGrid(const NavBuildInput& in)
    : tileWidth(static_cast<float>(kNavTileCells) * in.cellSize),
      borderCells(WalkableRadiusCells(in) + 3),
      reach(static_cast<float>(borderCells) * in.cellSize) {}

NavRect NavTileGrid::TileRect(NavTileCoord t) const {
  const float x = static_cast<float>(t.x) * tileWidth, z = static_cast<float>(t.z) * tileWidth;
  return {x, z, x + tileWidth, z + tileWidth};
}

void NavTileGrid::TilesUnder(const NavRect& r, float grow, std::vector<NavTileCoord>* out) const {
  // floor, not a cast, because a cast would put -0.5 into tile 0. For x from 1 to 7 grown by 1.5
  // at width 8, the range is -0.5 to 8.5, which gives tiles -1, 0 and 1.
  const int x0 = static_cast<int>(std::floor((r.minX - grow) / tileWidth));
  const int x1 = static_cast<int>(std::floor((r.maxX + grow) / tileWidth));
  const int z0 = static_cast<int>(std::floor((r.minZ - grow) / tileWidth));
  const int z1 = static_cast<int>(std::floor((r.maxZ + grow) / tileWidth));
  for (int z = z0; z <= z1; ++z)
    for (int x = x0; x <= x1; ++x) out->push_back({x, z});
}

std::string CheckNavSite(const NavBuildInput& in, const NavTileGrid& grid, int maxTiles) {
  // Needs at least one walkable box. An empty result means the site fits.
  NavRect all = FootprintOf(in.walkable.front());
  float lo = std::numeric_limits<float>::max(), hi = -lo;
  for (const NavBox& b : in.walkable) {
    const NavRect r = FootprintOf(b);
    all = {std::min(all.minX, r.minX), std::min(all.minZ, r.minZ), std::max(all.maxX, r.maxX),
           std::max(all.maxZ, r.maxZ)};
    lo = std::min(lo, b.center.y - b.size.y * 0.5f);
    hi = std::max(hi, b.center.y + b.size.y * 0.5f);
  }
  // Obstacles can raise the top but add no tiles, since a tile without ground yields no data.
  for (const NavBox& b : in.obstacles) hi = std::max(hi, b.center.y + b.size.y * 0.5f);
  // Counted in double so that a huge site cannot overflow an int before the comparison. From -1 to
  // 17 at width 8 is 2 - (-1) + 1 = 4 tiles.
  const double tilesX =
      std::floor(all.maxX / grid.tileWidth) - std::floor(all.minX / grid.tileWidth) + 1;
  const double tilesZ =
      std::floor(all.maxZ / grid.tileWidth) - std::floor(all.minZ / grid.tileWidth) + 1;
  if (tilesX * tilesZ > maxTiles) {
    return "navmesh site is too large for cellSize " + std::to_string(in.cellSize) + " (" +
           std::to_string(static_cast<long long>(tilesX)) + " x " +
           std::to_string(static_cast<long long>(tilesZ)) + " tiles of " +
           std::to_string(kNavTileCells) + " cells, at most " + std::to_string(maxTiles) +
           "); use a larger cellSize";
  }
  // Matches the vertical bounds a tile build uses: agent height on top plus one cell at each end,
  // the 2 here. No tile spans more height than the whole site, so passing once covers them all.
  if ((hi - lo + in.agent.height) / in.cellHeight + 2.0f > static_cast<float>(RC_SPAN_MAX_HEIGHT)) {
    return "navmesh site is too tall for cellHeight " + std::to_string(in.cellHeight);
  }
  return {};
}

bool BuildNavTile(const NavBuildInput& in, std::span<const NavRect> walkRects,
                  std::span<const NavRect> obstacleRects, const NavTileGrid& grid,
                  NavTileCoord tile, int maxPolys, NavTileData* out, std::string* error) {
  *out = {};
  const NavAgentSettings& agent = in.agent;
  rcConfig cfg{};
  cfg.cs = in.cellSize;
  cfg.ch = in.cellHeight;
  cfg.walkableSlopeAngle = agent.maxSlopeDeg;
  // Height rounds up and climb rounds down, both against the agent: at a cell height of 0.25, 1.8
  // becomes 8 cells and a climb of 0.4 becomes 1.
  cfg.walkableHeight = static_cast<int>(std::ceil(agent.height / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(agent.maxClimb / cfg.ch));
  cfg.walkableRadius = WalkableRadiusCells(in);
  cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  // Region sizes count cells, not world units: 64 cells at a cell size of 0.25 is 4 square units.
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  cfg.detailSampleDist = 6.0f * cfg.cs;
  cfg.detailSampleMaxError = cfg.ch;
  cfg.tileSize = kNavTileCells;
  cfg.borderSize = grid.borderCells;
  cfg.width = cfg.height = cfg.tileSize + 2 * cfg.borderSize;

  // Only the boxes that reach the tile and its border go in, so the tile depends on nothing else.
  const NavRect own = grid.TileRect(tile);
  // Has to span exactly cfg.width cells, because it becomes the heightfield's horizontal bounds: 8
  // + 2 * 1.5 = 11 units is 44 cells of 0.25, or 32 + 2 * 6.
  const NavRect near{own.minX - grid.reach, own.minZ - grid.reach, own.maxX + grid.reach,
                     own.maxZ + grid.reach};
  const float walkableCosine = std::cos(glm::radians(agent.maxSlopeDeg));
  TriangleSoup soup;
  float lo = std::numeric_limits<float>::max(), hi = -lo;
  for (size_t i = 0; i < in.walkable.size(); ++i) {
    if (!walkRects[i].Overlaps(near)) continue;
    const NavBox& b = in.walkable[i];
    AppendBox(b, true, walkableCosine, &soup);
    lo = std::min(lo, b.center.y - b.size.y * 0.5f);
    hi = std::max(hi, b.center.y + b.size.y * 0.5f);
  }
  // Tested before obstacles are added, as they would fill the soup without providing ground.
  // Success with null data is how an empty tile is reported.
  if (soup.tris.empty()) return true;  // no ground here
  std::vector<size_t> obstacles;
  for (size_t i = 0; i < in.obstacles.size(); ++i) {
    if (!obstacleRects[i].Overlaps(near)) continue;
    const NavBox& b = in.obstacles[i];
    AppendBox(b, false, walkableCosine, &soup);
    hi = std::max(hi, b.center.y + b.size.y * 0.5f);
    obstacles.push_back(i);
  }
  cfg.bmin[0] = near.minX;
  cfg.bmin[1] = lo - cfg.ch;
  cfg.bmin[2] = near.minZ;
  cfg.bmax[0] = near.maxX;
  cfg.bmax[1] = hi + agent.height + cfg.ch;
  cfg.bmax[2] = near.maxZ;

  RecastLog log;
  std::unique_ptr<rcHeightfield, HeightfieldFree> solid(rcAllocHeightfield());
  if (!solid || !rcCreateHeightfield(&log, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                     cfg.cs, cfg.ch)) {
    return StepFailed(error, "heightfield creation", log);
  }
  if (!rcRasterizeTriangles(&log, soup.verts.data(), static_cast<int>(soup.verts.size() / 3),
                            soup.tris.data(), soup.areas.data(),
                            static_cast<int>(soup.areas.size()), *solid, cfg.walkableClimb)) {
    return StepFailed(error, "rasterization", log);
  }
  // The order matters: this filter can make low spans walkable again and would undo the ledge
  // filter if it ran after it.
  rcFilterLowHangingWalkableObstacles(&log, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&log, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&log, cfg.walkableHeight, *solid);

  std::unique_ptr<rcCompactHeightfield, CompactFree> chf(rcAllocCompactHeightfield());
  if (!chf ||
      !rcBuildCompactHeightfield(&log, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf)) {
    return StepFailed(error, "compact heightfield", log);
  }
  solid.reset();

  // Low obstacles would otherwise count as steps the agent can climb onto. Marking them before
  // erosion keeps the agent radius away from every obstacle, low or tall.
  for (const size_t i : obstacles) {
    const NavBox& b = in.obstacles[i];
    const BoxCorners k = CornersOf(b);
    // Corners 0, 4, 5, 1 go around the bottom face in a loop, as a convex outline needs. The y
    // values are unused; the height range is passed separately.
    const float footprint[12] = {k.p[0].x, 0, k.p[0].z, k.p[4].x, 0, k.p[4].z,
                                 k.p[5].x, 0, k.p[5].z, k.p[1].x, 0, k.p[1].z};
    const float bottom = b.center.y - b.size.y * 0.5f;
    const float top = b.center.y + b.size.y * 0.5f;
    // Only surfaces within the obstacle's height, plus a cell either way for rounding, are
    // cleared. For an obstacle from 0 to 1 with cells of 0.25 that is -0.25 to 1.25, so a floor at
    // 3 above it stays walkable.
    rcMarkConvexPolyArea(&log, footprint, 4, bottom - cfg.ch, top + cfg.ch, RC_NULL_AREA, *chf);
  }
  if (cfg.walkableRadius > 0 && !rcErodeWalkableArea(&log, cfg.walkableRadius, *chf)) {
    return StepFailed(error, "erosion", log);
  }
  // Regions grow from the distance field, so it comes first. Passing the border size keeps the
  // border cells out of the regions, so polygons end at the tile's edge.
  if (!rcBuildDistanceField(&log, *chf) ||
      !rcBuildRegions(&log, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) {
    return StepFailed(error, "region partitioning", log);
  }
  std::unique_ptr<rcContourSet, ContourFree> contours(rcAllocContourSet());
  if (!contours ||
      !rcBuildContours(&log, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours)) {
    return StepFailed(error, "contours", log);
  }
  if (contours->nconts == 0) return true;  // all of it eroded or covered
  std::unique_ptr<rcPolyMesh, PolyMeshFree> poly(rcAllocPolyMesh());
  if (!poly || !rcBuildPolyMesh(&log, *contours, cfg.maxVertsPerPoly, *poly)) {
    return StepFailed(error, "polygon mesh", log);
  }
  std::unique_ptr<rcPolyMeshDetail, DetailFree> detail(rcAllocPolyMeshDetail());
  if (!detail || !rcBuildPolyMeshDetail(&log, *poly, *chf, cfg.detailSampleDist,
                                        cfg.detailSampleMaxError, *detail)) {
    return StepFailed(error, "detail mesh", log);
  }
  if (poly->npolys == 0) return true;
  // Detour indexes vertices with 16 bits and refuses this many; checking here gives a message that
  // says what to change.
  if (poly->nverts >= 0xffff || poly->npolys > maxPolys) {
    return Fail(error, "navmesh tile (" + std::to_string(tile.x) + ", " + std::to_string(tile.z) +
                           ") has too many polygons (" + std::to_string(poly->npolys) +
                           ") or vertices (" + std::to_string(poly->nverts) +
                           "); use a larger cellSize");
  }
  for (int i = 0; i < poly->npolys; ++i) {
    poly->flags[i] = poly->areas[i] == RC_WALKABLE_AREA ? kNavWalkFlag : 0;
  }

  dtNavMeshCreateParams params{};
  // The params only borrow these arrays, so poly and detail must outlive the dtCreateNavMeshData
  // call.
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
  // Agent sizes go to Detour in world units, unlike the cell counts in cfg.
  params.walkableHeight = agent.height;
  params.walkableRadius = agent.radius;
  params.walkableClimb = agent.maxClimb;
  params.tileX = tile.x;
  // Detour's second tile axis is y, which is z in this grid.
  params.tileY = tile.z;
  params.tileLayer = 0;
  // These bounds no longer include the border, which Recast removed while building the contours,
  // so they are the tile's own square.
  rcVcopy(params.bmin, poly->bmin);
  rcVcopy(params.bmax, poly->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;

  if (!dtCreateNavMeshData(&params, &out->data, &out->size)) {
    *out = {};
    return Fail(error, "navmesh build failed at Detour tile data (" + std::to_string(poly->npolys) +
                           " polygons, " + std::to_string(poly->nverts) + " vertices)");
  }
  out->polygons = poly->npolys;
  return true;
}

}  // namespace sy
