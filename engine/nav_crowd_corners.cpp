/*
 * Turns a path corridor into the next few points to steer for by pulling a funnel through the
 * portals between consecutive polygons. Find first empties both caches if the mesh's tile edits
 * changed, then clamps the ends (the target through TargetOn), takes portals from PortalOf and
 * hands corners to Append, which tells it when to stop. Last, it drops corners already reached and
 * cuts the list after an off-mesh connection. The caches are fixed tables in which a colliding key
 * simply overwrites the older entry, so a collision costs a recomputation and not a wrong answer.
 */
#include "engine/nav_crowd_corners.h"

#include <DetourCommon.h>
#include <DetourNavMeshQuery.h>

#include <cstring>

namespace sy {
namespace {

// Appends pos unless it repeats the last corner, whose flags and polygon it then takes over.
// Returns false once the corners are full or the end was reached.
bool Append(const float* pos, unsigned char flag, dtPolyRef ref, float* verts, unsigned char* flags,
            dtPolyRef* polys, int* count, int maxCorners) {
  // A repeat returns true whatever its flag is, since no slot was used up.
  if (*count > 0 && dtVequal(&verts[(*count - 1) * 3], pos)) {
    flags[*count - 1] = flag;
    polys[*count - 1] = ref;
    return true;
  }
  dtVcopy(&verts[*count * 3], pos);
  flags[*count] = flag;
  polys[*count] = ref;
  ++*count;
  // The count is already raised here, so a caller that stops on false never writes past
  // maxCorners.
  return *count < maxCorners && flag != DT_STRAIGHTPATH_END;
}

// The funnel stores reference 0 for the side set by the target itself, which is why 0 means the
// end here.
unsigned char FlagsFor(dtPolyRef ref, unsigned char type) {
  if (!ref) return DT_STRAIGHTPATH_END;
  return type == DT_POLYTYPE_OFFMESH_CONNECTION ? DT_STRAIGHTPATH_OFFMESH_CONNECTION : 0;
}

}  // namespace

NavCrowdCorners::NavCrowdCorners() : portals_(kSlots), targets_(kTargetSlots) {}

bool NavCrowdCorners::TargetOn(dtPolyRef ref, const float* pos, float* closest,
                               const dtNavMeshQuery& query) {
  uint32_t bits[3];
  std::memcpy(bits, pos, sizeof bits);
  const uint64_t key = (static_cast<uint64_t>(ref) * 0x9E3779B97F4A7C15ull) ^
                       (bits[0] * 0x85EBCA6Bull) ^ (bits[2] * 0xC2B2AE35ull) ^ bits[1];
  // The top 8 bits of the product pick one of the 256 slots.
  Target& slot = targets_[(key * 0x9E3779B97F4A7C15ull) >> 56 & (kTargetSlots - 1)];
  // The position is compared bit for bit, so a hit returns what the query gave for exactly this
  // input.
  if (slot.ref == ref && std::memcmp(slot.pos, pos, sizeof slot.pos) == 0) {
    dtVcopy(closest, slot.closest);
    return true;
  }
  if (dtStatusFailed(query.closestPointOnPolyBoundary(ref, pos, closest))) return false;
  slot.ref = ref;
  dtVcopy(slot.pos, pos);
  dtVcopy(slot.closest, closest);
  return true;
}

// The returned pointer aims into the cache: a later call that lands on the same slot overwrites
// what it shows.
const NavCrowdCorners::Portal* NavCrowdCorners::PortalOf(dtPolyRef from, dtPolyRef to,
                                                         const dtNavMesh& nav) {
  const uint64_t key = static_cast<uint64_t>(from) << 32 | to;
  Portal& slot = portals_[(key * 0x9E3779B97F4A7C15ull) >> 53 & (kSlots - 1)];
  if (slot.key == key) return &slot;
  const dtMeshTile* fromTile = nullptr;
  const dtPoly* fromPoly = nullptr;
  const dtMeshTile* toTile = nullptr;
  const dtPoly* toPoly = nullptr;
  if (dtStatusFailed(nav.getTileAndPolyByRef(from, &fromTile, &fromPoly)) ||
      dtStatusFailed(nav.getTileAndPolyByRef(to, &toTile, &toPoly)))
    return nullptr;
  const dtLink* link = nullptr;
  for (unsigned i = fromPoly->firstLink; i != DT_NULL_LINK; i = fromTile->links[i].next) {
    if (fromTile->links[i].ref == to) {
      link = &fromTile->links[i];
      break;
    }
  }
  if (!link) return nullptr;
  Portal found;
  found.key = key;
  found.toType = toPoly->getType();
  if (fromPoly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION) {
    // The connection's end the link leaves from.
    const float* v = &fromTile->verts[fromPoly->verts[link->edge] * 3];
    dtVcopy(found.left, v);
    dtVcopy(found.right, v);
  } else if (toPoly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION) {
    // The end of the connection that touches `from` is recorded in the connection's own link, so
    // the link back is looked up. Both sides of the portal become that single point.
    const dtLink* back = nullptr;
    for (unsigned i = toPoly->firstLink; i != DT_NULL_LINK; i = toTile->links[i].next) {
      if (toTile->links[i].ref == from) {
        back = &toTile->links[i];
        break;
      }
    }
    if (!back) return nullptr;
    const float* v = &toTile->verts[toPoly->verts[back->edge] * 3];
    dtVcopy(found.left, v);
    dtVcopy(found.right, v);
  } else {
    const float* v0 = &fromTile->verts[fromPoly->verts[link->edge] * 3];
    const float* v1 = &fromTile->verts[fromPoly->verts[(link->edge + 1) % fromPoly->vertCount] * 3];
    dtVcopy(found.left, v0);
    dtVcopy(found.right, v1);
    // A link across a tile border covers only part of the edge.
    if (link->side != 0xff && (link->bmin != 0 || link->bmax != 255)) {
      const float s = 1.0f / 255.0f;
      dtVlerp(found.left, v0, v1, link->bmin * s);
      dtVlerp(found.right, v0, v1, link->bmax * s);
    }
  }
  // The slot is written only once the portal is complete, so a failed lookup leaves the older
  // entry intact.
  slot = found;
  return &slot;
}

int NavCrowdCorners::Find(const dtPathCorridor& corridor, float* verts, unsigned char* flags,
                          dtPolyRef* polys, int maxCorners, const NavMesh& mesh,
                          const dtNavMeshQuery& query) {
  // This must come before any lookup, as cached portals and targets hold positions from the old
  // tiles.
  if (tileEdits_ != mesh.TileEdits()) {
    tileEdits_ = mesh.TileEdits();
    for (Portal& p : portals_) p.key = 0;
    for (Target& t : targets_) t.ref = 0;
  }
  const dtNavMesh& nav = *mesh.DetourMesh();
  const dtPolyRef* path = corridor.getPath();
  const int pathSize = corridor.getPathCount();
  const float* startPos = corridor.getPos();
  const float* endPos = corridor.getTarget();
  int count = 0;
  if (pathSize <= 0 || !path[0] || maxCorners <= 0 || !dtVisfinite(startPos) ||
      !dtVisfinite(endPos))
    return 0;
  float start[3], end[3];
  if (dtStatusFailed(query.closestPointOnPolyBoundary(path[0], startPos, start)) ||
      !TargetOn(path[pathSize - 1], endPos, end, query))
    return 0;

  // The start takes one of the maxCorners places, even though the trimming below usually removes
  // it again.
  bool more =
      Append(start, DT_STRAIGHTPATH_START, path[0], verts, flags, polys, &count, maxCorners);
  if (more && pathSize > 1) {
    float apex[3], portalLeft[3], portalRight[3];
    dtVcopy(apex, start);
    dtVcopy(portalLeft, apex);
    dtVcopy(portalRight, apex);
    int apexIndex = 0, leftIndex = 0, rightIndex = 0;
    unsigned char leftType = 0, rightType = 0;
    dtPolyRef leftRef = path[0], rightRef = path[0];
    bool partial = false;
    for (int i = 0; i < pathSize; ++i) {
      const float* left;
      const float* right;
      unsigned char toType;
      if (i + 1 < pathSize) {
        const Portal* portal = PortalOf(path[i], path[i + 1], nav);
        // The end is recomputed from the original target, and gets flag 0 because it is not the
        // real destination. `partial` then keeps the closing end corner from being added.
        if (!portal) {
          // The corridor runs into a polygon no longer there: end at the last one still linked.
          if (dtStatusSucceed(query.closestPointOnPolyBoundary(path[i], endPos, end)))
            Append(end, 0, path[i], verts, flags, polys, &count, maxCorners);
          partial = true;
          break;
        }
        left = portal->left;
        right = portal->right;
        toType = portal->toType;
        float t;
        // Standing within a millimetre of the first portal, the walker would open the funnel with
        // a degenerate side, so that portal is skipped.
        if (i == 0 && dtDistancePtSegSqr2D(apex, left, right, t) < dtSqr(0.001f)) continue;
      } else {
        // The last step treats the target as a portal of zero width, which closes the funnel on
        // it.
        left = end;
        right = end;
        toType = DT_POLYTYPE_GROUND;
      }
      // A value of zero or less means the right side moves inwards. With the apex at the origin,
      // portalLeft (-1, 1) and portalRight (1, 1) in x and z, a new right of (0.5, 1) gives -0.5
      // and narrows the funnel. A right of (-2, 1) also passes, but gives -1 against portalLeft:
      // it has crossed over, so portalLeft becomes a corner and the new apex.
      if (dtTriArea2D(apex, portalRight, right) <= 0.0f) {
        if (dtVequal(apex, portalRight) || dtTriArea2D(apex, portalLeft, right) > 0.0f) {
          dtVcopy(portalRight, right);
          rightRef = i + 1 < pathSize ? path[i + 1] : 0;
          rightType = toType;
          rightIndex = i;
        } else {
          dtVcopy(apex, portalLeft);
          apexIndex = leftIndex;
          if (!Append(apex, FlagsFor(leftRef, leftType), leftRef, verts, flags, polys, &count,
                      maxCorners)) {
            more = false;
            break;
          }
          dtVcopy(portalLeft, apex);
          dtVcopy(portalRight, apex);
          leftIndex = rightIndex = apexIndex;
          // The scan restarts from the portal that set the corner: if that was 2 and the crossing
          // showed at 5, the loop's increment resumes at 3.
          i = apexIndex;
          continue;
        }
      }
      // The mirror image for the left side, tested against a right side this same step may just
      // have narrowed.
      if (dtTriArea2D(apex, portalLeft, left) >= 0.0f) {
        if (dtVequal(apex, portalLeft) || dtTriArea2D(apex, portalRight, left) < 0.0f) {
          dtVcopy(portalLeft, left);
          leftRef = i + 1 < pathSize ? path[i + 1] : 0;
          leftType = toType;
          leftIndex = i;
        } else {
          dtVcopy(apex, portalRight);
          apexIndex = rightIndex;
          if (!Append(apex, FlagsFor(rightRef, rightType), rightRef, verts, flags, polys, &count,
                      maxCorners)) {
            more = false;
            break;
          }
          dtVcopy(portalLeft, apex);
          dtVcopy(portalRight, apex);
          leftIndex = rightIndex = apexIndex;
          i = apexIndex;
          continue;
        }
      }
    }
    if (partial) more = false;
  }
  if (more) Append(end, DT_STRAIGHTPATH_END, 0, verts, flags, polys, &count, maxCorners);

  // Corners within a centimetre of the walker are passed already, and nothing after an
  // off-mesh connection is steered for.
  constexpr float kMinTargetDist = 0.01f;
  // Height is ignored in this distance. A walker already at its target loses the end corner too,
  // and gets 0 corners.
  while (count > 0 && !(flags[0] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) &&
         dtVdist2DSqr(verts, startPos) <= dtSqr(kMinTargetDist)) {
    --count;
    std::memmove(flags, flags + 1, static_cast<size_t>(count));
    std::memmove(polys, polys + 1, sizeof(dtPolyRef) * static_cast<size_t>(count));
    std::memmove(verts, verts + 3, sizeof(float) * 3 * static_cast<size_t>(count));
  }
  for (int i = 0; i < count; ++i) {
    // The connection's own corner stays: flagged at index 1 of 4, the result is 2.
    if (flags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) return i + 1;
  }
  return count;
}

}  // namespace sy
