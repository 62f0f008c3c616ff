// The crowd's step. Detour's own crowd step does every walker's full work each step: corners
// through the whole corridor, the wall boundary, path validity, a neighbour grid. Here it only
// runs (for those agents alone) while some agent waits for a path, since it owns the path
// queue. Walkers that have a path take our own step: the same steering, avoidance, collision
// and corridor moves, with the corners kept between steps while the corridor stays the same
// and the agent is not near its next corner, the walls gathered only for avoidance, and the
// corridor checked every few steps.
#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/nav_crowd.h"

namespace sy {
namespace {

constexpr unsigned kEvery = 4;             // steps between visibility shortcuts, corridor checks
constexpr int kCheckLookAhead = 10;        // corridor polygons checked for validity
constexpr float kTopologyEvery = 0.5f;     // seconds between topology fixes of one walker
constexpr float kCollisionResolve = 0.7f;  // share of an overlap resolved per iteration
constexpr int kCollisionIterations = 4;

// The corners go straight to the target: the corridor holds the shortest way there, and no
// shortcut or better route can be found.
bool StraightToTarget(const dtCrowdAgent& ag) {
  return ag.ncorners == 1 && (ag.cornerFlags[0] & DT_STRAIGHTPATH_END) != 0;
}

bool VisibilityStep(unsigned steps, int index) {
  return (steps + static_cast<unsigned>(index)) % kEvery == 0;
}

// The neighbour grid's cell of coordinate v, given the inverse cell size. Any rule that never
// falls as v grows keeps every agent within range inside the cells a query looks at; truncating
// past an offset is one (the floor of v * inv within a quarter of a million cells of the origin)
// at a fraction of floor's cost, taken for every agent every step.
int Cell(float v, float inv) {
  constexpr float kBias = 32768.0f;
  return static_cast<int>(v * inv + kBias) - static_cast<int>(kBias);
}

size_t Bucket(int cx, int cz, size_t buckets) {
  const auto h = static_cast<uint32_t>(cx) * 73856093u ^ static_cast<uint32_t>(cz) * 19349663u;
  return h & (buckets - 1);
}

// Keeps the nearest neighbours, sorted by distance.
int AddNeighbour(int idx, float dist, dtCrowdNeighbour* neis, int n, int max) {
  int at = 0;
  while (at < n && neis[at].dist <= dist) ++at;
  if (at >= max) return n;
  const int keep = std::min(n, max - 1);
  for (int k = keep; k > at; --k) neis[k] = neis[k - 1];
  neis[at] = {idx, dist};
  return std::min(n + 1, max);
}

// Walking on at the planned velocity passes every neighbour (moving on as it moves now) by at
// least half a radius more than touching, over the avoidance horizon or until the next corner,
// where the walker turns and looks again: nothing to avoid, so the sampling (the dearest part of
// a step) is skipped. Neighbours are near most walkers on a busy site (seated workers along the
// aisles) without being in the way.
bool PassesAll(const dtCrowdAgent& ag, const dtCrowdAgent* agents, float horizon) {
  for (int j = 0; j < ag.nneis; ++j) {
    const dtCrowdAgent& nei = agents[ag.neis[j].idx];
    const float dx = nei.npos[0] - ag.npos[0], dz = nei.npos[2] - ag.npos[2];
    const float vx = ag.dvel[0] - nei.vel[0], vz = ag.dvel[2] - nei.vel[2];
    const float vv = vx * vx + vz * vz;
    const float t = vv > 1e-6f ? std::clamp((dx * vx + dz * vz) / vv, 0.0f, horizon) : 0.0f;
    const float cx = dx - vx * t, cz = dz - vz * t;
    const float clear = ag.params.radius * 1.5f + nei.params.radius;
    if (cx * cx + cz * cz < clear * clear) return false;
  }
  return true;
}

// The library's even-odd test of a point against a polygon's outline, with the same comparisons
// and arithmetic (so the same answer), inline: it runs for every walker every step.
bool InsideOutline(const float* pt, const float* verts, int count) {
  bool inside = false;
  for (int i = 0, j = count - 1; i < count; j = i++) {
    const float* vi = &verts[i * 3];
    const float* vj = &verts[j * 3];
    if (((vi[2] > pt[2]) != (vj[2] > pt[2])) &&
        (pt[0] < (vj[0] - vi[0]) * (pt[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]))
      inside = !inside;
  }
  return inside;
}

}  // namespace

bool NavCrowd::WayClear(const dtCrowdAgent& ag, float horizon) const {
  const float speed = dtVlen(ag.dvel);
  if (ag.ncorners > 0 && speed > 0.0f) {
    horizon = std::min(horizon, dtVdist2D(ag.npos, ag.cornerVerts) / speed);
  }
  return PassesAll(ag, agents_, horizon);
}

void NavCrowd::CrowdDeleter::operator()(dtNavMeshQuery* q) const {
  dtFreeNavMeshQuery(q);
}

// Walkers with a path sit out (parked for that call, so Detour still sees them as obstacles)
// while Detour plans and steps the agents that wait for a path.
void NavCrowd::DetourStep(float dt) {
  for (const int i : walking_) {
    Slot& slot = slots_[static_cast<size_t>(i)];
    dtCrowdAgent* ag = Agent(i);
    if (ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
      slot.hidden = true;
      ag->state = DT_CROWDAGENT_STATE_INVALID;
      continue;
    }
    unsigned char flags = ag->params.updateFlags;
    if (VisibilityStep(steps_, i)) {
      flags |= DT_CROWD_OPTIMIZE_VIS;
    } else {
      flags &= static_cast<unsigned char>(~DT_CROWD_OPTIMIZE_VIS);
    }
    // Sampling only with someone in range (the previous step's list).
    if (ag->nneis > 0) {
      flags |= DT_CROWD_OBSTACLE_AVOIDANCE;
    } else {
      flags &= static_cast<unsigned char>(~DT_CROWD_OBSTACLE_AVOIDANCE);
    }
    ag->params.updateFlags = flags;
    if (!slot.detourWalls) {
      // Detour's step gathers the walls afresh where the walker stands. Handing it the walls
      // ours gathered last cost as much, and it rebuilt them in the same step anyway.
      ag->boundary.reset();
      slot.detourWalls = true;
    }
    slot.cornersStale = true;  // Detour finds them this step; ours start afresh
    ++slot.cornersRevision;
    slot.corridorValidAt = kUnchecked;  // and the path it plans may be new
  }
  crowd_->update(dt, nullptr);
  for (const int i : walking_) {
    Slot& slot = slots_[static_cast<size_t>(i)];
    if (!slot.hidden) continue;
    slot.hidden = false;
    Agent(i)->state = DT_CROWDAGENT_STATE_WALKING;
  }
}

void NavCrowd::WalkStep(float dt) {
  if (walkers_.empty()) return;
  std::erase_if(walkers_, [&](int i) { return !CheckCorridor(i, dt); });
  OptimizeOneTopology(dt);
  // Sampling only with another agent in range on the previous step: at walking speeds an agent
  // closes less than a tenth of the range in one step, so avoidance starts in time.
  for (const int i : walkers_) {
    Slot& slot = slots_[static_cast<size_t>(i)];
    slot.avoid = Agent(i)->nneis > 0;
    // Looked for every other step, on the steps the walker samples: at walking speeds an agent
    // closes a few centimetres on a 4 m range in a step, and the list's positions are read
    // afresh. Every step after an agent was placed, warped or removed, and for a walker without
    // last step's list.
    if (slot.neighboursStep + 1 == steps_ && slot.neighboursPlacements == placements_ &&
        (steps_ + static_cast<unsigned>(i)) % 2 == 0)
      continue;
    FindNeighbours(i);
    slot.neighboursStep = steps_;
    slot.neighboursPlacements = placements_;
  }
  for (const int i : walkers_) RefreshCorners(i, VisibilityStep(steps_, i), dt);
  for (const int i : walkers_) Steer(i);
  for (const int i : walkers_) Avoid(i);
  for (const int i : walkers_) {
    // Acceleration-limited turn towards the planned velocity, then move.
    dtCrowdAgent* ag = Agent(i);
    const float maxDelta = ag->params.maxAcceleration * dt;
    float dv[3];
    dtVsub(dv, ag->nvel, ag->vel);
    const float ds = dtVlen(dv);
    if (ds > maxDelta) dtVscale(dv, dv, maxDelta / ds);
    dtVadd(ag->vel, ag->vel, dv);
    if (dtVlen(ag->vel) > 0.0001f) {
      dtVmad(ag->npos, ag->npos, ag->vel, dt);
    } else {
      dtVset(ag->vel, 0, 0, 0);
    }
  }
  ResolveCollisions();
  const dtQueryFilter* filter = crowd_->getFilter(0);
  for (const int i : walkers_) {
    dtCrowdAgent* ag = Agent(i);
    if (!MoveWithinFirstPoly(i)) ag->corridor.movePosition(ag->npos, query_.get(), filter);
    dtVcopy(ag->npos, ag->corridor.getPos());
  }
}

// Tiles are rebuilt in place (a changed obstacle), which leaves references into them invalid.
bool NavCrowd::NoticeTileChanges() {
  const uint64_t removals = mesh_->TileRemovals();
  const bool changed = !tilesSeen_ || removals != tileRemovalsSeen_;
  tilesSeen_ = true;
  tileRemovalsSeen_ = removals;
  return changed;
}

// Most steps end inside the walker's first corridor polygon. The corridor's move would then
// stop its search at once, keep its path and take the point at the polygon's height, which is
// done here from the polygon's cached outline.
bool NavCrowd::MoveWithinFirstPoly(int index) {
  dtCrowdAgent* ag = Agent(index);
  Slot& slot = slots_[static_cast<size_t>(index)];
  const dtPolyRef ref = ag->corridor.getFirstPoly();
  if (ref != slot.outlineRef || slot.outlineStep < tilesChangedStep_) {
    slot.outlineRef = ref;
    slot.outlineStep = steps_;
    slot.outlineCount = 0;
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (dtStatusFailed(mesh_->DetourMesh()->getTileAndPolyByRef(ref, &tile, &poly)) ||
        poly->getType() != DT_POLYTYPE_GROUND)
      return false;
    slot.outlineCount = poly->vertCount;
    slot.outlineY = tile->verts[poly->verts[0] * 3 + 1];
    slot.outlineFlat = true;
    for (int v = 0; v < poly->vertCount; ++v) {
      const float* at = &tile->verts[poly->verts[v] * 3];
      std::copy_n(at, 3, &slot.outline[v * 3]);
      slot.outlineFlat = slot.outlineFlat && at[1] == slot.outlineY;
    }
    const dtPolyDetail& detail = tile->detailMeshes[poly - tile->polys];
    for (unsigned v = 0; v < detail.vertCount; ++v)
      slot.outlineFlat =
          slot.outlineFlat && tile->detailVerts[(detail.vertBase + v) * 3 + 1] == slot.outlineY;
  }
  if (slot.outlineCount == 0 || !InsideOutline(ag->npos, slot.outline, slot.outlineCount))
    return false;
  // The corridor's position is all such a move changes.
  float* pos = const_cast<float*>(ag->corridor.getPos());
  float height = pos[1];
  if (slot.outlineFlat) {
    height = slot.outlineY;
  } else {
    query_->getPolyHeight(ref, ag->npos, &height);
  }
  pos[0] = ag->npos[0];
  pos[1] = height;
  pos[2] = ag->npos[2];
  return true;
}

// The walker's polygon is checked every step; the corridor ahead and the destination's polygon
// after a tile changed (and every fourth step anyway), and the walker plans again if they broke.
bool NavCrowd::CheckCorridor(int index, float dt) {
  dtCrowdAgent* ag = Agent(index);
  Slot& slot = slots_[static_cast<size_t>(index)];
  const dtQueryFilter* filter = crowd_->getFilter(0);
  bool replan = false;
  // Polygons turn invalid only when their tile is replaced, and every polygon a corridor takes
  // on while walking is a current one: with no tile replaced since the whole corridor was seen
  // valid, the checks below would all pass.
  const uint64_t removals = mesh_->TileRemovals();
  const bool knownValid = slot.corridorValidAt == removals;
  if (!knownValid && !query_->isValidPolyRef(ag->corridor.getFirstPoly(), filter)) {
    float nearest[3];
    dtPolyRef ref = 0;
    query_->findNearestPoly(ag->npos, crowd_->getQueryHalfExtents(), filter, &ref, nearest);
    if (!ref) {
      // Off the mesh: it stands until sent again.
      Halt(index);
      return false;
    }
    ag->corridor.fixPathStart(ref, nearest);
    ag->boundary.reset();
    slot.detourWalls = true;
    dtVcopy(ag->npos, nearest);
    replan = true;
  } else if (!knownValid &&
             (meshChanged_ || (steps_ + static_cast<unsigned>(index)) % kEvery == 1)) {
    replan = !ag->corridor.isValid(kCheckLookAhead, query_.get(), filter);
    if (!replan && ag->corridor.isValid(ag->corridor.getPathCount(), query_.get(), filter))
      slot.corridorValidAt = removals;
  }
  if ((meshChanged_ || replan) && !query_->isValidPolyRef(slot.destinationRef, filter)) {
    glm::vec3 snapped;
    dtPolyRef ref = 0;
    if (mesh_->FindNearest(slot.destination, &snapped, &ref)) {
      slot.destination = snapped;
      slot.destinationRef = ref;
      replan = true;
    }
  }
  ag->targetReplanTime += dt;
  if (ag->targetReplanTime > 1.0f && ag->corridor.getPathCount() < kCheckLookAhead &&
      ag->corridor.getLastPoly() != ag->targetRef)
    replan = true;
  if (!replan) return true;
  crowd_->requestMoveTarget(index, slot.destinationRef, &slot.destination[0]);
  slot.cornersStale = true;
  slot.corridorValidAt = kUnchecked;
  return false;
}

// One walker a step, the one that waited longest, as Detour's own step does.
void NavCrowd::OptimizeOneTopology(float dt) {
  int best = -1;
  float bestTime = kTopologyEvery;
  for (const int i : walkers_) {
    dtCrowdAgent* ag = Agent(i);
    if ((ag->params.updateFlags & DT_CROWD_OPTIMIZE_TOPO) == 0) continue;
    ag->topologyOptTime += dt;
    if (StraightToTarget(*ag)) {
      ag->topologyOptTime = 0.0f;
      continue;
    }
    if (ag->topologyOptTime >= bestTime && (best < 0 || ag->topologyOptTime > bestTime)) {
      best = i;
      bestTime = ag->topologyOptTime;
    }
  }
  if (best < 0) return;
  dtCrowdAgent* ag = Agent(best);
  if (ag->corridor.optimizePathTopology(query_.get(), crowd_->getFilter(0))) {
    slots_[static_cast<size_t>(best)].cornersStale = true;
  }
  ag->topologyOptTime = 0.0f;
}

void NavCrowd::GridLink(int index, std::pair<int, int> cell) {
  const auto i = static_cast<size_t>(index);
  const size_t b = Bucket(cell.first, cell.second, gridHead_.size());
  gridAt_[i] = cell;
  gridPrev_[i] = -1;
  gridNext_[i] = gridHead_[b];
  if (gridHead_[b] >= 0) gridPrev_[static_cast<size_t>(gridHead_[b])] = index;
  gridHead_[b] = index;
  slots_[i].inGrid = true;
}

void NavCrowd::GridUnlink(int index) {
  const auto i = static_cast<size_t>(index);
  const int prev = gridPrev_[i], next = gridNext_[i];
  if (prev >= 0) {
    gridNext_[static_cast<size_t>(prev)] = next;
  } else {
    gridHead_[Bucket(gridAt_[i].first, gridAt_[i].second, gridHead_.size())] = next;
  }
  if (next >= 0) gridPrev_[static_cast<size_t>(next)] = prev;
  slots_[i].inGrid = false;
}

// Only walking agents move in a step, and agents placed or halted since the last one (a halting
// walker may have moved in the step it halted in).
void NavCrowd::KeepGrid() {
  for (const int i : gridMovers_) {
    Slot& slot = slots_[static_cast<size_t>(i)];
    slot.gridStale = false;
    const float* p = Agent(i)->npos;
    const std::pair<int, int> at{Cell(p[0], gridInvCell_), Cell(p[2], gridInvCell_)};
    if (slot.inGrid) {
      if (gridAt_[static_cast<size_t>(i)] == at) continue;
      GridUnlink(i);
    }
    GridLink(i, at);
  }
}

// Up to six nearest agents within the query range and about the same height, walking or
// standing.
void NavCrowd::FindNeighbours(int index) {
  dtCrowdAgent* ag = Agent(index);
  const float range = ag->params.collisionQueryRange;
  const float* pos = ag->npos;
  const int x0 = Cell(pos[0] - range, gridInvCell_), x1 = Cell(pos[0] + range, gridInvCell_);
  const int z0 = Cell(pos[2] - range, gridInvCell_), z1 = Cell(pos[2] + range, gridInvCell_);
  int n = 0;
  for (int cz = z0; cz <= z1; ++cz) {
    for (int cx = x0; cx <= x1; ++cx) {
      const std::pair<int, int> cell{cx, cz};
      for (int other = gridHead_[Bucket(cx, cz, gridHead_.size())]; other >= 0;
           other = gridNext_[static_cast<size_t>(other)]) {
        // Cells sharing the bucket are told apart here.
        if (other == index || gridAt_[static_cast<size_t>(other)] != cell) continue;
        const dtCrowdAgent* nei = Agent(other);
        float diff[3];
        dtVsub(diff, pos, nei->npos);
        const float distSqr = diff[0] * diff[0] + diff[2] * diff[2];
        if (distSqr > range * range) continue;
        if (std::fabs(diff[1]) >= (ag->params.height + nei->params.height) / 2.0f) continue;
        n = AddNeighbour(other, distSqr, ag->neis, n, DT_CROWDAGENT_MAX_NEIGHBOURS);
      }
    }
  }
  ag->nneis = n;
}

// Finding corners walks the corridor's portals, the dearest part of a step. Walking within one
// polygon leaves the corners ahead where they are, so they are kept until the corridor changes:
// a new path, a shortcut or route fix, or the walker entering another polygon (however it got
// there, pushed off its line too). Near the next corner, where it may drop out of the list,
// they are found every step.
void NavCrowd::RefreshCorners(int index, bool visibilityStep, float dt) {
  dtCrowdAgent* ag = Agent(index);
  Slot& slot = slots_[static_cast<size_t>(index)];
  bool refresh =
      slot.cornersStale || ag->ncorners == 0 || ag->corridor.getPathCount() != slot.cornerPathCount;
  if (!refresh) {
    const float near = std::max(ag->params.radius, 2.0f * ag->params.maxSpeed * dt);
    refresh = dtVdist2DSqr(ag->npos, ag->cornerVerts) < near * near;
  }
  const dtQueryFilter* filter = crowd_->getFilter(0);
  if (refresh) {
    ag->ncorners = corners_.Find(ag->corridor, ag->cornerVerts, ag->cornerFlags, ag->cornerPolys,
                                 DT_CROWDAGENT_MAX_CORNERS, *mesh_, *query_);
    slot.cornersStale = false;
    slot.cornerPathCount = ag->corridor.getPathCount();
    ++slot.cornersRevision;
  }
  if (visibilityStep && ag->ncorners > 0 && !StraightToTarget(*ag)) {
    const dtPolyRef first = ag->corridor.getFirstPoly();
    const int count = ag->corridor.getPathCount();
    const float* target = &ag->cornerVerts[std::min(1, ag->ncorners - 1) * 3];
    ag->corridor.optimizePathVisibility(target, ag->params.pathOptimizationRange, query_.get(),
                                        filter);
    if (ag->corridor.getFirstPoly() != first || ag->corridor.getPathCount() != count) {
      slot.cornersStale = true;
    }
  }
}

// Towards the next corner, turning early for the one after, slowing down over the last two
// radii.
void NavCrowd::Steer(int index) {
  dtCrowdAgent* ag = Agent(index);
  float dvel[3] = {0, 0, 0};
  if (ag->ncorners > 0) {
    const float* p0 = ag->cornerVerts;
    const float* p1 = &ag->cornerVerts[std::min(1, ag->ncorners - 1) * 3];
    float dir0[3], dir1[3];
    dtVsub(dir0, p0, ag->npos);
    dtVsub(dir1, p1, ag->npos);
    dir0[1] = 0;
    dir1[1] = 0;
    const float len0 = dtVlen(dir0);
    const float len1 = dtVlen(dir1);
    if (len1 > 0.001f) dtVscale(dir1, dir1, 1.0f / len1);
    dvel[0] = dir0[0] - dir1[0] * len0 * 0.5f;
    dvel[2] = dir0[2] - dir1[2] * len0 * 0.5f;
    dtVnormalize(dvel);
  }
  const float slowDown = ag->params.radius * 2.0f;
  float toGoal = slowDown;
  if (ag->ncorners > 0 && (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END)) {
    toGoal = std::min(dtVdist2D(ag->npos, &ag->cornerVerts[(ag->ncorners - 1) * 3]), slowDown);
  }
  ag->desiredSpeed = ag->params.maxSpeed;
  dtVscale(dvel, dvel, ag->desiredSpeed * (toGoal / slowDown));
  dtVcopy(ag->dvel, dvel);
}

// Velocity sampling only with another agent in range; the corridor keeps a lone walker off the
// walls, so the wall segments are gathered only here.
void NavCrowd::Avoid(int index) {
  dtCrowdAgent* ag = Agent(index);
  if (!slots_[static_cast<size_t>(index)].avoid) {
    dtVcopy(ag->nvel, ag->dvel);
    return;
  }
  const dtObstacleAvoidanceParams* params = avoidParams_;
  if (WayClear(*ag, params->horizTime)) {
    dtVcopy(ag->nvel, ag->dvel);
    return;
  }
  Slot& slot = slots_[static_cast<size_t>(index)];
  // Sampling was most of the crowd's cost: a walker samples on every other step and keeps the
  // previous step's choice in between (a neighbour moves a few centimetres in a step). Odd and
  // even walkers take turns, so two walkers avoiding each other do not both steer by stale
  // choices on the same step (when they did, they came closer). A walker that just began to
  // avoid samples at once.
  if (slot.sampledStep != 0 && slot.sampledStep + 1 == steps_ && (steps_ + index) % 2 == 0) {
    dtVcopy(ag->nvel, slot.sampled);
    return;
  }
  const dtQueryFilter* filter = crowd_->getFilter(0);
  const float updateThr = ag->params.collisionQueryRange * 0.25f;
  // The walls' polygons only turn invalid when a tile is rebuilt: check them after that alone.
  const bool tilesChanged = slot.boundaryStep < tilesChangedStep_;
  const bool refresh =
      slot.detourWalls ? dtVdist2DSqr(ag->npos, ag->boundary.getCenter()) > updateThr * updateThr ||
                             (tilesChanged && !ag->boundary.isValid(query_.get(), filter))
                       : dtVdist2DSqr(ag->npos, slot.walls.Center()) > updateThr * updateThr ||
                             (tilesChanged && !slot.walls.IsValid(*query_, *filter));
  if (refresh) {
    slot.walls.Update(ag->corridor.getFirstPoly(), ag->npos, ag->params.collisionQueryRange, *mesh_,
                      *query_, *filter, wallCache_);
    slot.detourWalls = false;
  }
  slot.boundaryStep = steps_;
  sampler_.Reset();
  for (int j = 0; j < ag->nneis; ++j) {
    const dtCrowdAgent* nei = Agent(ag->neis[j].idx);
    sampler_.AddCircle(nei->npos, nei->params.radius, nei->vel, nei->dvel);
  }
  const int walls = slot.detourWalls ? ag->boundary.getSegmentCount() : slot.walls.SegmentCount();
  for (int j = 0; j < walls; ++j) {
    const float* s = slot.detourWalls ? ag->boundary.getSegment(j) : slot.walls.Segment(j);
    if (dtTriArea2D(ag->npos, s, s + 3) < 0.0f) continue;
    sampler_.AddSegment(s, s + 3);
  }
  sampler_.Sample(ag->npos, ag->params.radius, ag->desiredSpeed, ag->vel, ag->dvel, ag->nvel,
                  *params);
  slot.sampledStep = steps_;
  dtVcopy(slot.sampled, ag->nvel);
}

// Overlapping walkers push apart (standing agents do not move), a few rounds a step. A round
// in which nobody overlaps moves nobody, and so would every round after it.
void NavCrowd::ResolveCollisions() {
  for (int iter = 0; iter < kCollisionIterations; ++iter) {
    bool overlaps = false;
    for (const int i : walkers_) {
      dtCrowdAgent* ag = Agent(i);
      dtVset(ag->disp, 0, 0, 0);
      float w = 0;
      for (int j = 0; j < ag->nneis; ++j) {
        const int other = ag->neis[j].idx;
        const dtCrowdAgent* nei = Agent(other);
        float diff[3];
        dtVsub(diff, ag->npos, nei->npos);
        diff[1] = 0;
        float dist = dtVlenSqr(diff);
        const float radii = ag->params.radius + nei->params.radius;
        if (dist > radii * radii) continue;
        dist = std::sqrt(dist);
        float pen = radii - dist;
        if (dist < 0.0001f) {
          // On top of each other: part along the walking direction, opposite ways.
          if (i > other) {
            dtVset(diff, -ag->dvel[2], 0, ag->dvel[0]);
          } else {
            dtVset(diff, ag->dvel[2], 0, -ag->dvel[0]);
          }
          pen = 0.01f;
        } else {
          pen = (1.0f / dist) * (pen * 0.5f) * kCollisionResolve;
        }
        dtVmad(ag->disp, ag->disp, diff, pen);
        w += 1.0f;
      }
      if (w > 0.0001f) dtVscale(ag->disp, ag->disp, 1.0f / w);
      overlaps = overlaps || w > 0.0f;
    }
    if (!overlaps) return;
    for (const int i : walkers_) {
      dtCrowdAgent* ag = Agent(i);
      dtVadd(ag->npos, ag->npos, ag->disp);
    }
  }
}

}  // namespace sy
