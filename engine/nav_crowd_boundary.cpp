#include "engine/nav_crowd_boundary.h"

#include <DetourCommon.h>

#include <algorithm>
#include <cstring>

#include "engine/navmesh.h"

namespace sy {

std::span<const float> NavCrowdWalls::Of(dtPolyRef ref, const NavMesh& mesh,
                                         const dtNavMeshQuery& query, const dtQueryFilter& filter) {
  const dtNavMesh* nav = mesh.DetourMesh();
  // A tile changed: its polygons and the walls of its neighbours' borders may all differ.
  if (tileEdits_ != mesh.TileEdits()) Prepare(mesh);
  unsigned salt = 0, tile = 0, poly = 0;
  nav->decodePolyId(ref, salt, tile, poly);
  const size_t slot = static_cast<size_t>(tile) * static_cast<size_t>(polysPerTile_) + poly;
  if (slot < start_.size() && start_[slot] >= 0 && salt_[slot] == salt) {
    return {walls_.data() + start_[slot], static_cast<size_t>(count_[slot]) * 6};
  }
  float segs[kMaxPerPoly * 6];
  int n = 0;
  if (dtStatusFailed(query.getPolyWallSegments(ref, &filter, segs, nullptr, &n, kMaxPerPoly)))
    return {};
  if (slot >= start_.size()) {
    // Outside the mesh's tile table (cannot happen for a valid polygon): not kept.
    scratch_.assign(segs, segs + n * 6);
    return scratch_;
  }
  start_[slot] = static_cast<int32_t>(walls_.size());
  count_[slot] = static_cast<uint8_t>(n);
  salt_[slot] = salt;
  walls_.insert(walls_.end(), segs, segs + n * 6);
  return {walls_.data() + start_[slot], static_cast<size_t>(n) * 6};
}

bool NavCrowdWalls::Overlap(dtPolyRef a, const float* pa, int npa, dtPolyRef b,
                            const NavMesh& mesh) {
  if (tileEdits_ != mesh.TileEdits()) Prepare(mesh);
  const uint64_t key = static_cast<uint64_t>(a) << 32 | b;
  const uint64_t h = key * 0x9E3779B97F4A7C15ull;
  OverlapEntry& e = overlaps_[(h >> 32) & (kOverlapSlots - 1)];
  if (e.key == key) return e.overlap;
  const dtNavMesh* nav = mesh.DetourMesh();
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  nav->getTileAndPolyByRefUnsafe(b, &tile, &poly);
  float pb[DT_VERTS_PER_POLYGON * 3];
  const int npb = poly->vertCount;
  for (int k = 0; k < npb; ++k) dtVcopy(&pb[k * 3], &tile->verts[poly->verts[k] * 3]);
  e.key = key;
  e.overlap = dtOverlapPolyPoly2D(pa, npa, pb, npb);
  return e.overlap;
}

void NavCrowdWalls::Prepare(const NavMesh& mesh) {
  const dtNavMesh* nav = mesh.DetourMesh();
  tileEdits_ = mesh.TileEdits();
  polysPerTile_ = std::max(nav->getParams()->maxPolys, 0);
  const size_t slots =
      static_cast<size_t>(std::max(nav->getMaxTiles(), 0)) * static_cast<size_t>(polysPerTile_);
  start_.assign(slots, -1);
  count_.assign(slots, 0);
  salt_.assign(slots, 0);
  walls_.clear();
  // Room for every polygon's walls, each found at most once.
  walls_.reserve(static_cast<size_t>(mesh.Stats().polygons) * kMaxPerPoly * 6);
  scratch_.reserve(kMaxPerPoly * 6);
  overlaps_.assign(kOverlapSlots, {});
  around_.resize(kAroundSets * kAroundWays);
  for (Around& a : around_) a.ref = 0;
  aroundNext_.assign(kAroundSets, 0);
}

std::span<NavCrowdWalls::Around> NavCrowdWalls::AroundOf(dtPolyRef ref, const NavMesh& mesh) {
  if (tileEdits_ != mesh.TileEdits()) Prepare(mesh);
  return {around_.data() + AroundSet(ref) * kAroundWays, kAroundWays};
}

NavCrowdWalls::Around& NavCrowdWalls::FillFor(dtPolyRef ref) {
  const size_t set = AroundSet(ref);
  const size_t way = aroundNext_[set];
  aroundNext_[set] = static_cast<uint8_t>((way + 1) % kAroundWays);
  return around_[set * kAroundWays + way];
}

void NavCrowdBoundary::Reset() {
  dtVset(center_, FLT_MAX, FLT_MAX, FLT_MAX);
  ref_ = 0;
  segmentCount_ = 0;
  polyCount_ = 0;
}

void NavCrowdBoundary::Update(dtPolyRef ref, const float* pos, float range, const NavMesh& mesh,
                              const dtNavMeshQuery& query, const dtQueryFilter& filter,
                              NavCrowdWalls& walls) {
  if (!ref) {
    Reset();
    return;
  }
  dtVcopy(center_, pos);
  ref_ = ref;
  // The polygons around, not overlapping each other (a floor above or below stays out).
  FindPolysAround(ref, pos, range, mesh, query, filter, walls);
  segmentCount_ = 0;
  for (int j = 0; j < polyCount_; ++j) {
    const std::span<const float> segs = walls.Of(polys_[j], mesh, query, filter);
    for (size_t k = 0; k < segs.size(); k += 6) {
      const float* s = &segs[k];
      float t;
      const float distSqr = dtDistancePtSegSqr2D(pos, s, s + 3, t);
      if (distSqr > dtSqr(range)) continue;
      Add(distSqr, s);
    }
  }
}

namespace {

// The polygon on the other side of a link's portal, as its end points.
bool PortalPoints(dtPolyRef to, const dtPoly* from, const dtMeshTile* fromTile, float* left,
                  float* right) {
  const dtLink* link = nullptr;
  for (unsigned i = from->firstLink; i != DT_NULL_LINK; i = fromTile->links[i].next) {
    if (fromTile->links[i].ref == to) {
      link = &fromTile->links[i];
      break;
    }
  }
  if (!link) return false;
  const float* v0 = &fromTile->verts[from->verts[link->edge] * 3];
  const float* v1 = &fromTile->verts[from->verts[(link->edge + 1) % from->vertCount] * 3];
  dtVcopy(left, v0);
  dtVcopy(right, v1);
  // A link across a tile seam may cover only part of the edge.
  if (link->side != 0xff && (link->bmin != 0 || link->bmax != 255)) {
    const float s = 1.0f / 255.0f;
    dtVlerp(left, v0, v1, link->bmin * s);
    dtVlerp(right, v0, v1, link->bmax * s);
  }
  return true;
}

}  // namespace

// Breadth first over the links from `ref`, through portals within `range` of pos, leaving out
// polygons that overlap one already taken (a floor above or below). The same polygons in the
// same order as the navigation query's own local search, which it replaces here because that
// one keeps a hashed node pool for what is at most a few dozen polygons. Its limits are kept
// too: 64 polygons looked at, 48 waiting.
void NavCrowdBoundary::FindPolysAround(dtPolyRef ref, const float* pos, float range,
                                       const NavMesh& mesh, const dtNavMeshQuery& query,
                                       const dtQueryFilter& filter, NavCrowdWalls& walls) {
  const dtNavMesh& nav = *mesh.DetourMesh();
  polyCount_ = 0;
  if (!nav.isValidPolyRef(ref)) return;
  const dtMeshTile* startTile = nullptr;
  const dtPoly* startPoly = nullptr;
  nav.getTileAndPolyByRefUnsafe(ref, &startTile, &startPoly);
  if (startPoly->getType() != DT_POLYTYPE_GROUND) {
    // Starting on an off-mesh link: rare, and its portals differ; the query handles it.
    query.findLocalNeighbourhood(ref, pos, range, &filter, polys_, nullptr, &polyCount_, kMaxPolys);
    return;
  }
  static_assert(NavCrowdWalls::kMaxTests <= 32 && kMaxPolys == 16);
  const float rangeSqr = dtSqr(range);
  const unsigned short include = filter.getIncludeFlags(), exclude = filter.getExcludeFlags();
  for (const NavCrowdWalls::Around& kept : walls.AroundOf(ref, mesh)) {
    if (kept.ref != ref || kept.range != range || kept.include != include ||
        kept.exclude != exclude)
      continue;
    bool same = true;
    for (int k = 0; k < kept.testCount && same; ++k) {
      const float* s = kept.portals[k];
      const bool within = !(DistancePtSegSqr2D(pos, s, s + 3) > rangeSqr);
      same = within == (((kept.within >> k) & 1) != 0);
    }
    if (same) {
      polyCount_ = kept.polyCount;
      std::memcpy(polys_, kept.polys, sizeof(dtPolyRef) * static_cast<size_t>(polyCount_));
      walls.CountReplay();
      return;
    }
  }
  // Recorded as it goes; a search with more tests than fit is not kept.
  NavCrowdWalls::Around& kept = walls.FillFor(ref);
  kept.ref = 0;
  int testCount = 0;
  uint32_t withinBits = 0;
  constexpr int kMaxSeen = 64;
  constexpr int kMaxWaiting = 48;
  dtPolyRef seen[kMaxSeen];
  bool closed[kMaxSeen];
  int seenCount = 0;
  // Where each polygon looked at sits in seen[], hashed: walkers look at a few dozen each time.
  constexpr unsigned kSlots = 128;  // a power of two, twice kMaxSeen
  int8_t slotOf[kSlots];
  std::memset(slotOf, -1, sizeof slotOf);
  const auto slotFor = [&](dtPolyRef r) {
    unsigned h = (r * 0x9E3779B1u) >> 25;
    while (slotOf[h] >= 0 && seen[slotOf[h]] != r) h = (h + 1) & (kSlots - 1);
    return h;
  };
  slotOf[slotFor(ref)] = 0;
  dtPolyRef queue[kMaxSeen];
  int head = 0, tail = 0;
  seen[seenCount] = ref;
  closed[seenCount++] = true;
  queue[tail++] = ref;
  polys_[polyCount_++] = ref;
  float pa[DT_VERTS_PER_POLYGON * 3];
  while (head < tail) {
    const dtPolyRef cur = queue[head++];
    const dtMeshTile* curTile = nullptr;
    const dtPoly* curPoly = nullptr;
    nav.getTileAndPolyByRefUnsafe(cur, &curTile, &curPoly);
    // Polygons linked to the current one do not overlap it. Those taken while it is looked at
    // are all linked to it; those taken before are checked once here.
    const int before = polyCount_;
    bool linked[kMaxPolys];
    for (int j = 0; j < before; ++j) {
      linked[j] = false;
      for (unsigned k = curPoly->firstLink; k != DT_NULL_LINK; k = curTile->links[k].next) {
        if (curTile->links[k].ref == polys_[j]) {
          linked[j] = true;
          break;
        }
      }
    }
    for (unsigned i = curPoly->firstLink; i != DT_NULL_LINK; i = curTile->links[i].next) {
      const dtPolyRef next = curTile->links[i].ref;
      if (!next) continue;
      const unsigned h = slotFor(next);
      int at = slotOf[h];
      if (at < 0) {
        if (seenCount == kMaxSeen) continue;  // looked at as many as the query would
        at = seenCount++;
        slotOf[h] = static_cast<int8_t>(at);
        seen[at] = next;
        closed[at] = false;
      }
      if (closed[at]) continue;
      const dtMeshTile* nextTile = nullptr;
      const dtPoly* nextPoly = nullptr;
      nav.getTileAndPolyByRefUnsafe(next, &nextTile, &nextPoly);
      if (nextPoly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION) continue;
      // The query's filter test (the library keeps it to itself): some flag included, none
      // excluded.
      if ((nextPoly->flags & include) == 0 || (nextPoly->flags & exclude) != 0) continue;
      float va[3], vb[3];
      if (!PortalPoints(next, curPoly, curTile, va, vb)) continue;
      float t;
      const bool within = !(dtDistancePtSegSqr2D(pos, va, vb, t) > rangeSqr);
      if (testCount < NavCrowdWalls::kMaxTests) {
        dtVcopy(kept.portals[testCount], va);
        dtVcopy(kept.portals[testCount] + 3, vb);
        if (within) withinBits |= uint32_t{1} << testCount;
      }
      ++testCount;
      if (!within) continue;
      closed[at] = true;
      const int npa = nextPoly->vertCount;
      for (int k = 0; k < npa; ++k) dtVcopy(&pa[k * 3], &nextTile->verts[nextPoly->verts[k] * 3]);
      bool overlap = false;
      for (int j = 0; j < before && !overlap; ++j) {
        if (!linked[j]) overlap = walls.Overlap(next, pa, npa, polys_[j], mesh);
      }
      if (overlap) continue;
      if (polyCount_ < kMaxPolys) polys_[polyCount_++] = next;
      if (tail - head < kMaxWaiting) queue[tail++] = next;
    }
  }
  if (testCount > NavCrowdWalls::kMaxTests) return;
  kept.ref = ref;
  kept.range = range;
  kept.include = include;
  kept.exclude = exclude;
  kept.testCount = testCount;
  kept.within = withinBits;
  kept.polyCount = polyCount_;
  std::memcpy(kept.polys, polys_, sizeof(dtPolyRef) * static_cast<size_t>(polyCount_));
}

// Keeps the nearest kMaxSegments, nearest first; a wall as near as a kept one goes before it.
void NavCrowdBoundary::Add(float dist, const float* s) {
  Wall* wall = nullptr;
  if (segmentCount_ == 0) {
    wall = &segments_[0];
  } else if (dist >= segments_[segmentCount_ - 1].d) {
    if (segmentCount_ >= kMaxSegments) return;
    wall = &segments_[segmentCount_];
  } else {
    int i = 0;
    while (i < segmentCount_ && dist > segments_[i].d) ++i;
    const int to = i + 1;
    const int n = std::min(segmentCount_ - i, kMaxSegments - to);
    if (n > 0) std::memmove(&segments_[to], &segments_[i], sizeof(Wall) * static_cast<size_t>(n));
    wall = &segments_[i];
  }
  wall->d = dist;
  std::memcpy(wall->s, s, sizeof wall->s);
  if (segmentCount_ < kMaxSegments) ++segmentCount_;
}

bool NavCrowdBoundary::IsValid(const dtNavMeshQuery& query, const dtQueryFilter& filter) const {
  if (polyCount_ == 0) return false;
  for (int i = 0; i < polyCount_; ++i) {
    if (!query.isValidPolyRef(polys_[i], &filter)) return false;
  }
  return true;
}

}  // namespace sy
