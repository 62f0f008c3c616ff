// The walls near a walker, which its velocity sampling steers clear of: the nearest wall
// segments of the polygons around it, gathered when it moved far enough from where they were
// last gathered. Gives exactly what Detour's local boundary gives for the same calls; each
// polygon's walls are worked out once (NavCrowdWalls) and kept until a tile changes, and so are
// the last few searches for the polygons around from each start polygon.
#pragma once

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cfloat>
#include <cstdint>
#include <span>
#include <vector>

namespace sy {

class NavMesh;

// The squared distance from pt to the segment pq seen from above, with the library's float
// operations in its order (so the same bits); inline for the kept searches' replays, where the
// call was most of the cost.
inline float DistancePtSegSqr2D(const float* pt, const float* p, const float* q) {
  const float pqx = q[0] - p[0];
  const float pqz = q[2] - p[2];
  float dx = pt[0] - p[0];
  float dz = pt[2] - p[2];
  const float d = pqx * pqx + pqz * pqz;
  float t = pqx * dx + pqz * dz;
  if (d > 0) t /= d;
  if (t < 0) {
    t = 0;
  } else if (t > 1) {
    t = 1;
  }
  dx = p[0] + t * pqx - pt[0];
  dz = p[2] + t * pqz - pt[2];
  return dx * dx + dz * dz;
}

// Each polygon's wall segments (six floats each, in Detour's order), found on first use.
class NavCrowdWalls {
 public:
  static constexpr int kMaxPerPoly = DT_VERTS_PER_POLYGON * 3;
  // The walls of `ref`, valid until the next call.
  std::span<const float> Of(dtPolyRef ref, const NavMesh& mesh, const dtNavMeshQuery& query,
                            const dtQueryFilter& filter);
  // Sizes the cache for `mesh` as it is now, so that filling it does not allocate (called when
  // the crowd is made, and again after a tile change).
  void Prepare(const NavMesh& mesh);
  // Whether polygons a (outline pa, npa points) and b overlap seen from above, as
  // dtOverlapPolyPoly2D says; the same pairs come up again and again for walkers nearby.
  bool Overlap(dtPolyRef a, const float* pa, int npa, dtPolyRef b, const NavMesh& mesh);

  // The last search for the polygons around a walker from each start polygon: the portals it
  // measured against the walker's spot, in order, what each gave and the polygons it found.
  // The search depends on the spot only through those tests, so a search from the same polygon
  // whose tests all come out the same finds the same polygons in the same order.
  static constexpr int kMaxTests = 32;
  struct Around {
    dtPolyRef ref = 0;  // 0: nothing kept
    float range = 0.0f;
    unsigned short include = 0, exclude = 0;
    int testCount = 0;
    int polyCount = 0;
    uint32_t within = 0;  // bit k: test k's portal lay within range
    float portals[kMaxTests][6];
    dtPolyRef polys[16];
  };
  // The searches kept for `ref` (cleared after a tile change): a few per polygon, as walkers
  // pass it on different lines. The next to fill is FillFor's.
  std::span<Around> AroundOf(dtPolyRef ref, const NavMesh& mesh);
  Around& FillFor(dtPolyRef ref);
  uint64_t replays() const { return replays_; }  // searches answered from a kept one
  void CountReplay() { ++replays_; }

 private:
  static constexpr size_t kOverlapSlots = 4096;  // a power of two
  struct OverlapEntry {
    uint64_t key = 0;  // a << 32 | b; polygon references are never 0
    bool overlap = false;
  };
  std::vector<OverlapEntry> overlaps_;
  static constexpr size_t kAroundSets = 128;  // a power of two
  static constexpr size_t kAroundWays = 8;
  static size_t AroundSet(dtPolyRef ref) { return ((ref * 0x9E3779B1u) >> 24) & (kAroundSets - 1); }
  std::vector<Around> around_;
  std::vector<uint8_t> aroundNext_;  // per set: the way to fill next
  uint64_t replays_ = 0;
  uint64_t tileEdits_ = ~uint64_t{0};  // the mesh's tile edits the cache was filled under
  int polysPerTile_ = 0;
  std::vector<int32_t> start_;  // per polygon slot: offset into walls_, -1 not yet known
  std::vector<uint8_t> count_;
  std::vector<unsigned> salt_;  // the slot's polygon generation the walls belong to
  std::vector<float> walls_;
  std::vector<float> scratch_;
};

class NavCrowdBoundary {
 public:
  static constexpr int kMaxSegments = 8;
  static constexpr int kMaxPolys = 16;

  void Reset();
  // The walls within `range` of pos, from the polygons around `ref`, nearest first.
  void Update(dtPolyRef ref, const float* pos, float range, const NavMesh& mesh,
              const dtNavMeshQuery& query, const dtQueryFilter& filter, NavCrowdWalls& walls);
  // False once a polygon they came from was replaced (or none was found).
  bool IsValid(const dtNavMeshQuery& query, const dtQueryFilter& filter) const;

  const float* Center() const { return center_; }
  dtPolyRef Ref() const { return ref_; }
  int SegmentCount() const { return segmentCount_; }
  const float* Segment(int i) const { return segments_[i].s; }
  // The polygons the walls were gathered from.
  int PolyCount() const { return polyCount_; }
  dtPolyRef Poly(int i) const { return polys_[i]; }

 private:
  struct Wall {
    float s[6];
    float d;  // squared distance, for keeping the nearest
  };
  void Add(float dist, const float* s);
  void FindPolysAround(dtPolyRef ref, const float* pos, float range, const NavMesh& mesh,
                       const dtNavMeshQuery& query, const dtQueryFilter& filter,
                       NavCrowdWalls& walls);

  float center_[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
  dtPolyRef ref_ = 0;  // the polygon the last update started from
  Wall segments_[kMaxSegments];
  int segmentCount_ = 0;
  dtPolyRef polys_[kMaxPolys] = {};
  int polyCount_ = 0;
};

}  // namespace sy
