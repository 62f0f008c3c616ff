#include "engine/nav_crowd.h"

#include <DetourCrowd.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace sy {
namespace {

constexpr int kMaxCrowdAgents = 4096;  // 1 << NavCrowd::kIndexBits
constexpr int kQueryNodes = 512;       // search nodes for corridor fixes, as Detour's crowd uses
constexpr float kQueryRangeFactor = 8.0f;  // neighbours are looked for within this many radii
constexpr int kMaxStraightPath = 256;
constexpr int kCorridorPolys = 256;  // the crowd's own corridor capacity
// Without a floor on the tolerance an agent with stoppingDistance 0 creeps towards the goal
// for a long time, since the crowd slows it in proportion to the distance left.
constexpr float kMinArrivalTolerance = 0.05f;
// Agents closer than this multiple of their summed radii count as touching.
constexpr float kTouchFactor = 1.25f;
// An agent that got closer by less than kMinProgress of its speed over a kStallWindow settles
// if an agent settled at the same spot is within kCrowdedFactor summed radii.
constexpr float kStallWindow = 1.0f;
constexpr float kMinProgress = 0.25f;
constexpr float kCrowdedFactor = 2.0f;
constexpr float kMinTurnSpeed = 0.05f;   // below this the velocity says nothing about facing
constexpr float kHeadingSlack = 1e-12f;  // squared sine of the turn that updates the heading

// No separation steering: near a shared goal it holds agents in a ring that hovers around the
// spot, and avoidance plus the crowd's collision resolution already keep agents apart.
constexpr unsigned char kUpdateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE |
                                       DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;

glm::vec3 ToVec(const float* v) {
  return glm::vec3(v[0], v[1], v[2]);
}

float Distance2D(const float* a, const float* b) {
  const float dx = a[0] - b[0], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dz * dz);
}

bool Pending(unsigned char targetState) {
  return targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
         targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
         targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

float WrapDegrees(float deg) {
  deg += 180.0f;
  // One turn over is the common case, and there the subtraction is exact: the same value fmod
  // gives, without its cost.
  if (deg >= 360.0f && deg < 720.0f) {
    deg -= 360.0f;
  } else if (!(deg > -360.0f && deg < 360.0f)) {
    deg = std::fmod(deg, 360.0f);
  }
  if (deg < 0.0f) deg += 360.0f;
  return deg - 180.0f;
}

std::string ParamsError(const NavAgentParams& p, float maxRadius) {
  auto bad = [](const char* field, float v, const char* rule) {
    return std::string("agent ") + field + " " + rule + " (got " + std::to_string(v) + ")";
  };
  if (!std::isfinite(p.radius) || p.radius <= 0.0f) return bad("radius", p.radius, "must be > 0");
  if (p.radius > maxRadius) {
    return bad("radius", p.radius,
               ("must not exceed the crowd's maxAgentRadius " + std::to_string(maxRadius)).c_str());
  }
  if (!std::isfinite(p.height) || p.height <= 0.0f) return bad("height", p.height, "must be > 0");
  if (!std::isfinite(p.speed) || p.speed < 0.0f) return bad("speed", p.speed, "must be >= 0");
  if (!std::isfinite(p.acceleration) || p.acceleration <= 0.0f) {
    return bad("acceleration", p.acceleration, "must be > 0");
  }
  if (!std::isfinite(p.angularSpeed) || p.angularSpeed < 0.0f) {
    return bad("angularSpeed", p.angularSpeed, "must be >= 0");
  }
  if (!std::isfinite(p.stoppingDistance) || p.stoppingDistance < 0.0f) {
    return bad("stoppingDistance", p.stoppingDistance, "must be >= 0");
  }
  return {};
}

void SetError(std::string* error, std::string msg) {
  if (error) *error = std::move(msg);
}

}  // namespace

void NavCrowd::CrowdDeleter::operator()(dtCrowd* c) const {
  dtFreeCrowd(c);
}

NavCrowd::~NavCrowd() = default;

std::unique_ptr<NavCrowd> NavCrowd::Create(std::shared_ptr<const NavMesh> mesh,
                                           const NavCrowdSettings& settings, std::string* error) {
  if (!mesh) {
    SetError(error, "crowd needs a navmesh");
    return nullptr;
  }
  if (settings.maxAgents < 1 || settings.maxAgents > kMaxCrowdAgents) {
    SetError(error, "crowd maxAgents must be in [1, " + std::to_string(kMaxCrowdAgents) +
                        "] (got " + std::to_string(settings.maxAgents) + ")");
    return nullptr;
  }
  if (!std::isfinite(settings.maxAgentRadius) || settings.maxAgentRadius <= 0.0f) {
    SetError(error, "crowd maxAgentRadius must be > 0 (got " +
                        std::to_string(settings.maxAgentRadius) + ")");
    return nullptr;
  }
  static_assert(kMaxCrowdAgents == 1 << kIndexBits, "ids keep the slot index in kIndexBits");
  std::unique_ptr<NavCrowd> crowd(new NavCrowd());
  crowd->crowd_.reset(dtAllocCrowd());
  if (!crowd->crowd_ ||
      !crowd->crowd_->init(settings.maxAgents, settings.maxAgentRadius, mesh->DetourMesh())) {
    SetError(error, "crowd init failed (out of memory?)");
    return nullptr;
  }
  *crowd->crowd_->getEditableFilter(0) = mesh->Filter();
  crowd->agents_ = crowd->crowd_->getEditableAgent(0);

  // One avoidance setting for everyone: adaptive sampling, 22 velocities a step, fine enough
  // that agents in a gathering slide past each other instead of locking up (sampling is the
  // dearest part of a step; coarser ones left agents short of the nearest point of an
  // unreachable goal).
  dtObstacleAvoidanceParams avoid = *crowd->crowd_->getObstacleAvoidanceParams(0);
  avoid.velBias = 0.5f;
  avoid.adaptiveDivs = 5;
  avoid.adaptiveRings = 2;
  avoid.adaptiveDepth = 2;
  crowd->crowd_->setObstacleAvoidanceParams(0, &avoid);
  crowd->avoidParams_ = crowd->crowd_->getObstacleAvoidanceParams(0);

  // Our own step's tools (nav_crowd_walk.cpp), sized as Detour's crowd sizes its own.
  crowd->query_.reset(dtAllocNavMeshQuery());
  if (!crowd->query_ || dtStatusFailed(crowd->query_->init(mesh->DetourMesh(), kQueryNodes))) {
    SetError(error, "crowd init failed (out of memory?)");
    return nullptr;
  }

  crowd->mesh_ = std::move(mesh);
  crowd->wallCache_.Prepare(*crowd->mesh_);
  crowd->maxAgents_ = settings.maxAgents;
  crowd->maxAgentRadius_ = settings.maxAgentRadius;
  crowd->maxGeneration_ = INT_MAX >> kIndexBits;
  crowd->slots_.resize(static_cast<size_t>(settings.maxAgents));
  crowd->straightPath_.resize(kMaxStraightPath * 3);
  crowd->pathCorners_.reserve(kMaxStraightPath);
  crowd->walkers_.reserve(static_cast<size_t>(settings.maxAgents));
  crowd->walking_.reserve(static_cast<size_t>(settings.maxAgents));
  crowd->listedAgents_.reserve(static_cast<size_t>(settings.maxAgents));
  crowd->listed_.assign(static_cast<size_t>(settings.maxAgents), 0);
  // A cell as wide as the widest agent's query range: a query looks at two or three cells a
  // side.
  crowd->gridInvCell_ = 1.0f / (settings.maxAgentRadius * kQueryRangeFactor);
  size_t buckets = 16;
  while (buckets < 2 * static_cast<size_t>(settings.maxAgents)) buckets *= 2;
  crowd->gridHead_.assign(buckets, -1);
  crowd->gridNext_.assign(static_cast<size_t>(settings.maxAgents), -1);
  crowd->gridPrev_.assign(static_cast<size_t>(settings.maxAgents), -1);
  crowd->gridMovers_.reserve(static_cast<size_t>(settings.maxAgents));
  crowd->gridAt_.assign(static_cast<size_t>(settings.maxAgents), {0, 0});
  crowd->corridorScratch_.resize(kCorridorPolys);
  return crowd;
}

bool NavCrowd::IsValid(int id) const {
  return SlotOf(id) >= 0;
}

namespace {
dtCrowdAgentParams ToDetour(const NavAgentParams& params) {
  dtCrowdAgentParams ap{};
  ap.radius = params.radius;
  ap.height = params.height;
  ap.maxAcceleration = params.acceleration;
  ap.maxSpeed = params.speed;
  ap.collisionQueryRange = params.radius * kQueryRangeFactor;
  ap.pathOptimizationRange = params.radius * 30.0f;
  ap.separationWeight = 2.0f;
  ap.updateFlags = kUpdateFlags;
  ap.obstacleAvoidanceType = 0;
  ap.queryFilterType = 0;
  return ap;
}
}  // namespace

bool NavCrowd::SetParams(int id, const NavAgentParams& params) {
  const int index = SlotOf(id);
  if (index < 0 || !ParamsError(params, maxAgentRadius_).empty()) return false;
  Touch(index);
  dtCrowdAgentParams ap = ToDetour(params);
  ap.updateFlags = Agent(index)->params.updateFlags;  // keep moving/standing as it is
  crowd_->updateAgentParameters(index, &ap);
  slots_[static_cast<size_t>(index)].params = params;
  return true;
}

const NavAgentParams* NavCrowd::Params(int id) const {
  const int index = SlotOf(id);
  return index < 0 ? nullptr : &slots_[static_cast<size_t>(index)].params;
}

int NavCrowd::AddAgent(glm::vec3 pos, const NavAgentParams& params, std::string* error) {
  if (std::string e = ParamsError(params, maxAgentRadius_); !e.empty()) {
    SetError(error, std::move(e));
    return -1;
  }
  glm::vec3 snapped;
  if (!mesh_->FindNearest(pos, &snapped)) {
    SetError(error, "agent position is not near the navmesh");
    return -1;
  }
  const dtCrowdAgentParams ap = ToDetour(params);
  const int index = crowd_->addAgent(&snapped[0], &ap);
  if (index < 0) {
    SetError(error, "crowd is full (" + std::to_string(maxAgents_) + " agents)");
    return -1;
  }
  if (Agent(index)->state != DT_CROWDAGENT_STATE_WALKING) {
    crowd_->removeAgent(index);
    SetError(error, "agent could not be placed on the navmesh");
    return -1;
  }
  Slot& slot = slots_[static_cast<size_t>(index)];
  const int generation = slot.generation;
  slot = Slot{};
  slot.used = true;
  slot.generation = generation;
  slot.params = params;
  Touch(index);
  Halt(index);
  ++agentCount_;
  ++placements_;
  return (generation << kIndexBits) | index;
}

bool NavCrowd::RemoveAgent(int id) {
  const int index = SlotOf(id);
  if (index < 0) return false;
  crowd_->removeAgent(index);
  Slot& slot = slots_[static_cast<size_t>(index)];
  if (slot.inGrid) GridUnlink(index);
  ++placements_;
  const int generation = (slot.generation + 1) % maxGeneration_;
  slot = Slot{};
  slot.generation = generation;
  --agentCount_;
  return true;
}

void NavCrowd::RequestMove(int index) {
  Slot& slot = slots_[static_cast<size_t>(index)];
  slot.arrived = false;
  slot.windowStartLeft = std::numeric_limits<float>::infinity();
  slot.windowTime = 0.0f;
  slot.remainingKnown = false;
  slot.cornersStale = true;
  slot.corridorValidAt = kUnchecked;
  slot.sampledStep = 0;
  dtCrowdAgent* ag = Agent(index);
  ag->state = DT_CROWDAGENT_STATE_WALKING;
  ag->params.updateFlags = kUpdateFlags;
  crowd_->requestMoveTarget(index, slot.destinationRef, &slot.destination[0]);
  List(index);
}

// Drops the move target and all velocity at once and parks the agent: the crowd skips it
// (no boundary, steering, avoidance or collision work; stepping seated and idle agents was most
// of a busy site's frame) while walkers still see it as a fixed obstacle in their neighbour
// grid. RequestMove brings it back.
void NavCrowd::Halt(int index) {
  crowd_->resetMoveTarget(index);
  dtCrowdAgent* ag = Agent(index);
  for (int k = 0; k < 3; ++k) ag->vel[k] = ag->nvel[k] = ag->dvel[k] = ag->disp[k] = 0.0f;
  ag->desiredSpeed = 0.0f;
  ag->nneis = 0;
  ag->ncorners = 0;
  ++slots_[static_cast<size_t>(index)].cornersRevision;
  ag->params.updateFlags = kUpdateFlags & ~DT_CROWD_OBSTACLE_AVOIDANCE;
  ag->state = DT_CROWDAGENT_STATE_INVALID;
  slots_[static_cast<size_t>(index)].remainingKnown = false;
  slots_[static_cast<size_t>(index)].sampledStep = 0;
  slots_[static_cast<size_t>(index)].gridStale = true;  // it may have moved in this step
  List(index);
}

bool NavCrowd::SetDestination(int id, glm::vec3 p) {
  const int index = SlotOf(id);
  if (index < 0) return false;
  Touch(index);
  Slot& slot = slots_[static_cast<size_t>(index)];
  glm::vec3 snapped;
  dtPolyRef ref = 0;
  if (!mesh_->FindNearest(p, &snapped, &ref)) return false;
  slot.destination = snapped;
  slot.destinationRef = ref;
  slot.hasDestination = true;
  slot.arrived = false;
  slot.remainingKnown = false;
  if (!slot.stopped) RequestMove(index);
  return true;
}

bool NavCrowd::Stop(int id) {
  const int index = SlotOf(id);
  if (index < 0) return false;
  Touch(index);
  slots_[static_cast<size_t>(index)].stopped = true;
  Halt(index);
  return true;
}

bool NavCrowd::Resume(int id) {
  const int index = SlotOf(id);
  if (index < 0) return false;
  Touch(index);
  Slot& slot = slots_[static_cast<size_t>(index)];
  if (!slot.stopped) return true;
  slot.stopped = false;
  if (slot.hasDestination && !slot.arrived) RequestMove(index);
  return true;
}

bool NavCrowd::Warp(int id, glm::vec3 p) {
  const int index = SlotOf(id);
  if (index < 0) return false;
  Touch(index);
  glm::vec3 snapped;
  dtPolyRef ref = 0;
  if (!mesh_->FindNearest(p, &snapped, &ref)) return false;
  // The crowd has no teleport: reset the agent the way adding it does, keeping its slot (and
  // therefore its id).
  dtCrowdAgent* ag = Agent(index);
  ag->corridor.reset(ref, &snapped[0]);
  ag->boundary.reset();
  slots_[static_cast<size_t>(index)].detourWalls = true;
  slots_[static_cast<size_t>(index)].sampledStep = 0;  // its last choice was for elsewhere
  slots_[static_cast<size_t>(index)].gridStale = true;
  ++placements_;
  ag->partial = false;
  ag->topologyOptTime = 0.0f;
  ag->targetReplanTime = 0.0f;
  ag->nneis = 0;
  ag->ncorners = 0;
  ++slots_[static_cast<size_t>(index)].cornersRevision;
  for (int k = 0; k < 3; ++k) {
    ag->npos[k] = snapped[k];
    ag->disp[k] = ag->vel[k] = ag->nvel[k] = ag->dvel[k] = 0.0f;
  }
  ag->desiredSpeed = 0.0f;
  const Slot& slot = slots_[static_cast<size_t>(index)];
  if (slot.hasDestination && !slot.arrived && !slot.stopped) {
    RequestMove(index);
  } else {
    Halt(index);
  }
  return true;
}

// Path left along the corners the crowd steers by this frame. With more corners ahead than it
// keeps, the rest is estimated as a straight line to the target (a lower bound).
NavCrowd::PathLeft NavCrowd::CornerPathLeft(int index) const {
  const dtCrowdAgent* ag = Agent(index);
  const glm::vec3 target = ToVec(ag->corridor.getTarget());
  if (ag->ncorners == 0) return {glm::distance(ToVec(ag->npos), target), true};
  float left = glm::distance(ToVec(ag->npos), ToVec(ag->cornerVerts));
  for (int c = 1; c < ag->ncorners; ++c) {
    left += glm::distance(ToVec(&ag->cornerVerts[(c - 1) * 3]), ToVec(&ag->cornerVerts[c * 3]));
  }
  const bool final = (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END) != 0;
  if (!final) left += glm::distance(ToVec(&ag->cornerVerts[(ag->ncorners - 1) * 3]), target);
  return {left, final};
}

// Agents sent to one spot cannot all stand within stoppingDistance of it. One that stands next
// to an agent already settled at (about) the same destination counts as arrived, so a
// gathering settles into a still cluster instead of pushing forever.
bool NavCrowd::NearArrivedNeighbour(int index, float radiiFactor) const {
  const dtCrowdAgent* ag = Agent(index);
  const Slot& self = slots_[static_cast<size_t>(index)];
  for (int n = 0; n < ag->nneis; ++n) {
    const int other = ag->neis[n].idx;
    const Slot& them = slots_[static_cast<size_t>(other)];
    if (!them.used || !them.arrived || !them.hasDestination) continue;
    const float radii = self.params.radius + them.params.radius;
    if (glm::distance(self.destination, them.destination) > radii) continue;
    if (Distance2D(ag->npos, Agent(other)->npos) <= radii * radiiFactor) return true;
  }
  return false;
}

bool NavCrowd::UpdateArrival(int index, float dt) {
  Slot& slot = slots_[static_cast<size_t>(index)];
  if (Agent(index)->targetState != DT_CROWDAGENT_TARGET_VALID) return false;
  const PathLeft left = CornerPathLeft(index);
  // Readings later in this revision (the game's arrival checks) take the same figure.
  slot.cornerLeft = left;
  slot.cornerLeftRevision = slot.revision;
  // The corners end at the corridor's target, which for an unreachable destination is the
  // closest reachable point: arriving there counts.
  const float tolerance = std::max(slot.params.stoppingDistance, kMinArrivalTolerance);
  if (left.final && left.length <= tolerance) return true;
  if (NearArrivedNeighbour(index, kTouchFactor)) return true;
  // Shuffling around the edge of a settled group without getting much closer: settle too.
  slot.windowTime += dt;
  if (slot.windowTime < kStallWindow) return false;
  const float progress = slot.windowStartLeft - left.length;
  const bool stalled = progress < kMinProgress * slot.params.speed * slot.windowTime;
  slot.windowStartLeft = left.length;
  slot.windowTime = 0.0f;
  return stalled && NearArrivedNeighbour(index, kCrowdedFactor);
}

// A path that cannot reach its destination aims at the closest point of its last polygon; on a
// tiled mesh a seam may cut that polygon off from the closest ground, so the corridor is carried
// on downhill (NavMesh::ClosestReachable). Replans reset it, and this runs again.
void NavCrowd::AimPartialPath(int index) {
  dtCrowdAgent* ag = Agent(index);
  Slot& slot = slots_[static_cast<size_t>(index)];
  if (!ag->partial || ag->targetState != DT_CROWDAGENT_TARGET_VALID) return;
  const int count = ag->corridor.getPathCount();
  if (count == 0 || ToVec(ag->corridor.getTarget()) == slot.partialAim) return;
  glm::vec3 aim = slot.destination;
  std::copy_n(ag->corridor.getPath(), count, corridorScratch_.begin());
  const int room = kCorridorPolys - 1 - count;
  const int more = room <= 0
                       ? -1
                       : mesh_->ClosestReachable(
                             corridorScratch_[static_cast<size_t>(count - 1)], &aim,
                             std::span(corridorScratch_)
                                 .subspan(static_cast<size_t>(count), static_cast<size_t>(room)));
  if (more > 0) ag->corridor.setCorridor(&aim[0], corridorScratch_.data(), count + more);
  ++slot.cornersRevision;  // the corridor's target moved
  slot.partialAim = ToVec(ag->corridor.getTarget());
}

void NavCrowd::TurnTowardsVelocity(int index, float dt) {
  const dtCrowdAgent* ag = Agent(index);
  const float speed = std::sqrt(ag->vel[0] * ag->vel[0] + ag->vel[2] * ag->vel[2]);
  if (speed < kMinTurnSpeed) return;
  Slot& slot = slots_[static_cast<size_t>(index)];
  // A walker's velocity turns by a hair between most steps (walking on along a line): the heading
  // is worked out again only when its direction moved by more than a millionth of a radian
  // since (6e-5 degrees, far below what shows), sparing atan2 on most steps.
  const float hx = slot.headingVel[0], hz = slot.headingVel[1];
  const float cross = ag->vel[0] * hz - ag->vel[2] * hx;
  const float dot = ag->vel[0] * hx + ag->vel[2] * hz;
  if (!(dot > 0.0f && cross * cross <= kHeadingSlack * (speed * speed) * (hx * hx + hz * hz))) {
    slot.heading = glm::degrees(std::atan2(ag->vel[0], ag->vel[2]));
    slot.headingVel[0] = ag->vel[0];
    slot.headingVel[1] = ag->vel[2];
  }
  const float target = slot.heading;
  const float delta = WrapDegrees(target - slot.yawDeg);
  const float maxStep = slot.params.angularSpeed * dt;
  const float step =
      slot.params.angularSpeed <= 0.0f ? delta : std::clamp(delta, -maxStep, maxStep);
  slot.yawDeg = WrapDegrees(slot.yawDeg + step);
}

void NavCrowd::Update(float dt) {
  if (!std::isfinite(dt) || dt <= 0.0f) return;
  ++steps_;
  walkers_.clear();
  walking_.clear();
  gridMovers_.clear();
  bool waiting = false;  // some walker waits for its path
  // Agents sent or halted since the last step join in any order; the step goes in slot order.
  if (!listedSorted_) {
    std::sort(listedAgents_.begin(), listedAgents_.end());
    listedSorted_ = true;
  }
  size_t kept = 0;
  for (const int i : listedAgents_) {
    const Slot& slot = slots_[static_cast<size_t>(i)];
    const dtCrowdAgent* ag = Agent(i);
    // A halted agent comes off once the grid saw it (below); sending it on lists it again.
    if (!slot.used || ag->state == DT_CROWDAGENT_STATE_INVALID) {
      listed_[static_cast<size_t>(i)] = 0;
    } else {
      listedAgents_[kept++] = i;
    }
    if (!slot.used) continue;
    const bool walking = ag->state == DT_CROWDAGENT_STATE_WALKING;
    if (walking || slot.gridStale) gridMovers_.push_back(i);
    if (!walking) continue;
    Touch(i);  // a step changes walking agents alone
    walking_.push_back(i);
    if (ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
      walkers_.push_back(i);
    } else {
      waiting = true;
    }
  }
  listedAgents_.resize(kept);
  meshChanged_ = NoticeTileChanges();
  if (meshChanged_) tilesChangedStep_ = steps_;
  if (waiting) DetourStep(dt);
  KeepGrid();
  WalkStep(dt);
  // No agent starts walking during a step: those walking at its start are all there is to do.
  for (const int i : walking_) {
    Slot& slot = slots_[static_cast<size_t>(i)];
    if (Agent(i)->state != DT_CROWDAGENT_STATE_WALKING) continue;
    if (Agent(i)->partial) AimPartialPath(i);  // most walks reach their destination
    slot.remainingKnown = false;
    if (slot.hasDestination && !slot.stopped && !slot.arrived && UpdateArrival(i, dt)) {
      slot.arrived = true;
      Halt(i);
    }
    TurnTowardsVelocity(i, dt);
  }
}

glm::vec3 NavCrowd::Position(int id) const {
  const int index = SlotOf(id);
  return index < 0 ? glm::vec3(0.0f) : ToVec(Agent(index)->npos);
}

glm::vec3 NavCrowd::Velocity(int id) const {
  const int index = SlotOf(id);
  return index < 0 ? glm::vec3(0.0f) : ToVec(Agent(index)->vel);
}

float NavCrowd::FacingYawDeg(int id) const {
  const int index = SlotOf(id);
  return index < 0 ? 0.0f : slots_[static_cast<size_t>(index)].yawDeg;
}

glm::vec3 NavCrowd::Destination(int id) const {
  const int index = SlotOf(id);
  return index < 0 ? glm::vec3(0.0f) : slots_[static_cast<size_t>(index)].destination;
}

bool NavCrowd::HasDestination(int id) const {
  const int index = SlotOf(id);
  return index >= 0 && slots_[static_cast<size_t>(index)].hasDestination;
}

bool NavCrowd::IsStopped(int id) const {
  const int index = SlotOf(id);
  return index >= 0 && slots_[static_cast<size_t>(index)].stopped;
}

bool NavCrowd::HasArrived(int id) const {
  const int index = SlotOf(id);
  return index >= 0 && slots_[static_cast<size_t>(index)].arrived;
}

bool NavCrowd::PathPending(int id) const {
  const int index = SlotOf(id);
  return index >= 0 && Pending(Agent(index)->targetState);
}

float NavCrowd::RemainingDistance(int id) const {
  const int index = SlotOf(id);
  if (index < 0) return 0.0f;
  const Slot& slot = slots_[static_cast<size_t>(index)];
  if (!slot.hasDestination || slot.arrived) return 0.0f;
  // Callers poll this every physics step; it only changes when the agent moves or is sent.
  if (!slot.remainingKnown) {
    slot.remaining = MeasureRemaining(index);
    slot.remainingKnown = true;
  }
  return slot.remaining;
}

NavCrowd::Reading NavCrowd::Read(int id, uint64_t* revision) const {
  const int index = SlotOf(id);
  if (revision) *revision = index < 0 ? 0 : slots_[static_cast<size_t>(index)].revision;
  if (index < 0) return {false, 0.0f, glm::vec3(0.0f)};
  const dtCrowdAgent* ag = Agent(index);
  const Slot& slot = slots_[static_cast<size_t>(index)];
  float remaining = 0.0f;
  if (slot.hasDestination && !slot.arrived) {
    if (!slot.remainingKnown) {
      slot.remaining = MeasureRemaining(index);
      slot.remainingKnown = true;
    }
    remaining = slot.remaining;
  }
  return {Pending(ag->targetState), remaining, ToVec(ag->vel)};
}

float NavCrowd::MeasureRemaining(int index) const {
  const Slot& slot = slots_[static_cast<size_t>(index)];
  const dtCrowdAgent* ag = Agent(index);
  const glm::vec3 pos = ToVec(ag->npos);
  constexpr float kUnknown = std::numeric_limits<float>::infinity();
  if (slot.stopped) {
    // A halted agent's corridor is cut down to the polygon it stands on: plan afresh.
    if (!mesh_->FindPath(pos, slot.destination, &pathCorners_)) return kUnknown;
    return NavMesh::PathLength(pathCorners_);
  }
  if (ag->targetState != DT_CROWDAGENT_TARGET_VALID) return kUnknown;
  // The corners steered by this frame already reach the target: no need to walk the corridor.
  const PathLeft left =
      slot.cornerLeftRevision == slot.revision ? slot.cornerLeft : CornerPathLeft(index);
  if (left.final) return left.length;
  // Read every step of a long walk: the way beyond the first corner is measured once for the
  // corners and corridor the walker has, and only the leg to that corner follows it.
  const int pathCount = ag->corridor.getPathCount();
  const dtPolyRef firstPoly = ag->corridor.getFirstPoly();
  if (slot.tailRevision != slot.cornersRevision || slot.tailPathCount != pathCount ||
      slot.tailFirstPoly != firstPoly) {
    const glm::vec3 target = ToVec(ag->corridor.getTarget());
    int count = 0;
    const dtStatus status = crowd_->getNavMeshQuery()->findStraightPath(
        ag->npos, ag->corridor.getTarget(), ag->corridor.getPath(), pathCount, straightPath_.data(),
        nullptr, nullptr, &count, kMaxStraightPath);
    if (dtStatusFailed(status) || count == 0) {
      slot.tailAnchor = target;  // as the crow flies
      slot.tail = 0.0f;
    } else {
      // The path's first point is where the walker stood: the way on is from its first corner.
      const int first = std::min(1, count - 1);
      slot.tailAnchor = ToVec(&straightPath_[static_cast<size_t>(first) * 3]);
      float length = 0.0f;
      glm::vec3 prev = slot.tailAnchor;
      for (int c = first + 1; c < count; ++c) {
        const glm::vec3 corner = ToVec(&straightPath_[static_cast<size_t>(c) * 3]);
        length += glm::distance(prev, corner);
        prev = corner;
      }
      // A path longer than the scratch buffer is cut short: finish it as the crow flies.
      if (dtStatusDetail(status, DT_BUFFER_TOO_SMALL)) length += glm::distance(prev, target);
      slot.tail = length;
    }
    slot.tailRevision = slot.cornersRevision;
    slot.tailPathCount = pathCount;
    slot.tailFirstPoly = firstPoly;
  }
  return glm::distance(pos, slot.tailAnchor) + slot.tail;
}

}  // namespace sy
