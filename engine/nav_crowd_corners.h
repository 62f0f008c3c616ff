// The next corners along a walker's corridor: the funnel over the corridor's portals, with each
// polygon pair's portal kept until a tile changes. Gives the same corners, flags and polygons as
// the corridor's own corner search; walkers ask for them many times along the same polygons.
#pragma once

#include <DetourNavMesh.h>
#include <DetourPathCorridor.h>

#include <cstdint>
#include <vector>

#include "engine/navmesh.h"

namespace sy {

class NavCrowdCorners {
 public:
  NavCrowdCorners();
  // Up to maxCorners corners (x, y, z each) ahead of the corridor's position; the count.
  int Find(const dtPathCorridor& corridor, float* verts, unsigned char* flags, dtPolyRef* polys,
           int maxCorners, const NavMesh& mesh, const dtNavMeshQuery& query);

 private:
  static constexpr size_t kSlots = 2048;  // a power of two
  struct Portal {
    uint64_t key = 0;  // from << 32 | to; polygon references are never 0
    float left[3];
    float right[3];
    unsigned char toType;
  };
  // The portal from `from` to `to`; nullptr when either is no polygon or they are not linked.
  const Portal* PortalOf(dtPolyRef from, dtPolyRef to, const dtNavMesh& nav);
  // The point of polygon `ref` nearest to `pos` (the query's closest point on its boundary, or
  // pos inside it); false when ref is no polygon. A walker's target stays put for its whole walk.
  bool TargetOn(dtPolyRef ref, const float* pos, float* closest, const dtNavMeshQuery& query);
  static constexpr size_t kTargetSlots = 256;  // a power of two
  struct Target {
    dtPolyRef ref = 0;
    float pos[3];
    float closest[3];
  };
  std::vector<Portal> portals_;
  std::vector<Target> targets_;
  uint64_t tileEdits_ = ~uint64_t{0};  // the mesh's tile edits the portals were found under
};

}  // namespace sy
