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
  polyCount_ = 0;
  query.findLocalNeighbourhood(ref, pos, range, &filter, polys_, nullptr, &polyCount_, kMaxPolys);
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
