// Many agents walking on one NavMesh, steering around each other. Detour's crowd keeps the agents
// and plans their paths; walkers that have a path take a step of our own (nav_crowd_walk.cpp).
// Single-threaded and deterministic: the same calls in the same order give bitwise the same
// positions. Update() does not allocate.
#pragma once

#include <DetourCrowd.h>

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/nav_crowd_boundary.h"
#include "engine/nav_crowd_corners.h"
#include "engine/nav_crowd_sampler.h"
#include "engine/navmesh.h"

class dtNavMeshQuery;

namespace sy {

struct NavAgentParams {
  float radius = 0.5f;
  float height = 2.0f;
  float speed = 3.5f;             // max speed, units/s
  float acceleration = 8.0f;      // units/s^2
  float angularSpeed = 360.0f;    // deg/s for the facing direction; 0 turns instantly
  float stoppingDistance = 0.0f;  // arrives when the path left is this short (at least 5 cm)
};

struct NavCrowdSettings {
  int maxAgents = 128;
  float maxAgentRadius = 1.0f;  // agents may not be wider; sizes the neighbour grid
};

class NavCrowd {
 public:
  // Returns nullptr and fills *error if the settings are bad or the crowd cannot be set up.
  static std::unique_ptr<NavCrowd> Create(std::shared_ptr<const NavMesh> mesh,
                                          const NavCrowdSettings& settings, std::string* error);
  ~NavCrowd();
  NavCrowd(const NavCrowd&) = delete;
  NavCrowd& operator=(const NavCrowd&) = delete;

  // Places the agent at the nearest mesh point. The mesh is carved for its own agent radius: a
  // wider agent may brush walls. Returns its id, or -1 (with *error) if the
  // params are bad, the crowd is full or no mesh point is found. Ids of removed agents stay
  // invalid; every call below ignores (false / zero) an unknown id.
  int AddAgent(glm::vec3 pos, const NavAgentParams& params, std::string* error = nullptr);
  bool RemoveAgent(int id);
  // New speed, acceleration, stopping distance... for a live agent (radius within the crowd's
  // limit).
  bool SetParams(int id, const NavAgentParams& params);
  const NavAgentParams* Params(int id) const;
  bool IsValid(int id) const;

  // Snaps p to the mesh and plans a path there (processed during Update). An unreachable
  // destination leads to the nearest reachable point.
  bool SetDestination(int id, glm::vec3 p);
  // Stop keeps the destination but halts the agent at once; Resume walks on to it.
  bool Stop(int id);
  bool Resume(int id);
  // Teleports to the nearest mesh point. A walk in progress replans from there; an idle agent
  // stays idle.
  bool Warp(int id, glm::vec3 p);

  void Update(float dt);

  glm::vec3 Position(int id) const;
  glm::vec3 Velocity(int id) const;
  float FacingYawDeg(int id) const;  // 0 faces +z, 90 faces +x
  glm::vec3 Destination(int id) const;
  bool HasDestination(int id) const;
  bool IsStopped(int id) const;
  // True once the agent came within stoppingDistance of its (reachable) destination, or, when
  // several agents head for the same spot, once it stands against (or is blocked next to) one
  // that already arrived there. Arrived, stopped and idle agents stand fixed until sent on:
  // walkers steer around them and cannot push them.
  bool HasArrived(int id) const;
  // True from SetDestination/Resume/Warp until the crowd has computed the path.
  bool PathPending(int id) const;
  // Path length left: from the position through the remaining corridor corners to the target.
  // 0 with no destination or after arrival, infinity while the path is pending or failed.
  float RemainingDistance(int id) const;
  // PathPending, RemainingDistance and Velocity with one id look-up.
  struct Reading {
    bool pathPending;
    float remainingDistance;
    glm::vec3 velocity;
  };
  // With revision, also the agent's Revision() the reading is taken at.
  Reading Read(int id, uint64_t* revision = nullptr) const;
  // Position, speed and facing with one id look-up (placing nodes every frame).
  struct Pose {
    glm::vec3 position;
    float speed;
    float yawDeg;
  };
  Pose PoseOf(int id) const {
    const int index = SlotOf(id);
    if (index < 0) return {glm::vec3(0.0f), 0.0f, 0.0f};
    const dtCrowdAgent* ag = Agent(index);
    const glm::vec3 vel(ag->vel[0], ag->vel[1], ag->vel[2]);
    return {glm::vec3(ag->npos[0], ag->npos[1], ag->npos[2]), glm::length(vel),
            slots_[static_cast<size_t>(index)].yawDeg};
  }

  // PoseOf's position and facing alone.
  void PlaceOf(int id, glm::vec3* position, float* yawDeg) const {
    const int index = SlotOf(id);
    if (index < 0) {
      *position = glm::vec3(0.0f);
      *yawDeg = 0.0f;
      return;
    }
    const float* p = Agent(index)->npos;
    *position = glm::vec3(p[0], p[1], p[2]);
    *yawDeg = slots_[static_cast<size_t>(index)].yawDeg;
  }

  // True while the agent stands parked (idle, stopped or arrived): steps leave it where it is
  // until it is sent on, resumed or warped.
  bool IsParked(int id) const {
    const int index = SlotOf(id);
    return index >= 0 && Agent(index)->state != DT_CROWDAGENT_STATE_WALKING;
  }

  // Changes whenever what Read gives for the agent may change (a step while it walks, a send,
  // stop, warp or params change); 0 for an unknown id. A reading taken at the same revision
  // still holds. Never repeats within a crowd.
  uint64_t Revision(int id) const {
    const int index = SlotOf(id);
    return index < 0 ? 0 : slots_[static_cast<size_t>(index)].revision;
  }

  int AgentCount() const { return agentCount_; }
  int MaxAgents() const { return maxAgents_; }
  const NavMesh& Mesh() const { return *mesh_; }

 private:
  static constexpr uint64_t kUnchecked = ~uint64_t{0};
  struct PathLeft {
    float length;
    bool final;  // the corners reach the target
  };
  struct Slot {
    bool used = false;
    int generation = 0;
    NavAgentParams params;
    glm::vec3 destination{0.0f};
    dtPolyRef destinationRef = 0;
    bool hasDestination = false;
    bool stopped = false;
    bool arrived = false;
    float yawDeg = 0.0f;
    float heading = 0.0f;                // the facing of velocity headingVel (x, z), in degrees
    float headingVel[2] = {0.0f, 0.0f};  // (0, 0): none yet
    float windowStartLeft = 0.0f;        // path left when the current progress window began
    float windowTime = 0.0f;
    mutable float remaining = 0.0f;  // RemainingDistance, while remainingKnown
    mutable bool remainingKnown = false;
    // The path along the corners as the arrival check measured it at revision cornerLeftRevision.
    PathLeft cornerLeft{0.0f, false};
    uint64_t cornerLeftRevision = 0;
    // Counts every change of the steering corners (or of the corridor's target).
    uint32_t cornersRevision = 0;
    // For a walker whose corners stop short of its target: the path left beyond the first corner
    // of the path from where it stood at cornersRevision tailRevision, with that corridor's length
    // and first polygon. Walking on inside the polygon only shortens the way to that corner.
    mutable uint32_t tailRevision = ~uint32_t{0};
    mutable int tailPathCount = 0;
    mutable dtPolyRef tailFirstPoly = 0;
    mutable glm::vec3 tailAnchor{0.0f};
    mutable float tail = 0.0f;
    bool hidden = false;    // parked for the Detour step only; walks in our own step
    bool inGrid = false;    // linked into the neighbour grid, in cell gridAt_[slot]
    bool gridStale = true;  // placed or halted since the grid last saw it
    bool avoid = false;     // had a neighbour in range on the previous step
    // The step its neighbours were last looked for in, and the crowd's placements then.
    unsigned neighboursStep = 0;
    uint64_t neighboursPlacements = 0;
    // The step it last sampled its velocity in (0: none to go on from) and what it chose then.
    unsigned sampledStep = 0;
    float sampled[3] = {0.0f, 0.0f, 0.0f};
    bool cornersStale = true;   // the steering corners must be found afresh
    int cornerPathCount = 0;    // corridor length when the corners were found
    glm::vec3 partialAim{NAN};  // the corridor target AimPartialPath set last
    unsigned boundaryStep = 0;  // the step its walls were last known valid in
    // The walls its sampling steers clear of. Detour's own step keeps them in the agent while it
    // steps a walker waiting for a path; ours are the newer ones unless detourWalls.
    NavCrowdBoundary walls;
    bool detourWalls = true;
    uint64_t revision = 0;  // see Revision()
    // The mesh's tile removals when every polygon of the corridor was last seen valid: while the
    // count stays, none can have turned invalid. kUnchecked after a new path.
    uint64_t corridorValidAt = kUnchecked;
    // The first corridor polygon's outline (x, y, z per corner) as of outlineStep, for moves
    // that stay inside it; outlineCount 0 sends every move through the corridor.
    dtPolyRef outlineRef = 0;
    unsigned outlineStep = 0;
    int outlineCount = 0;
    bool outlineFlat = false;  // every corner and detail point at outlineY
    float outlineY = 0.0f;
    float outline[DT_VERTS_PER_POLYGON * 3] = {};
  };
  struct CrowdDeleter {
    void operator()(dtCrowd* c) const;
    void operator()(dtNavMeshQuery* q) const;
  };

  NavCrowd() = default;
  // An id is the slot's generation above kIndexBits bits of slot index: callers look agents up
  // every frame, and shifts are cheaper than dividing by the crowd's size.
  static constexpr int kIndexBits = 12;  // room for the most agents a crowd may hold
  int SlotOf(int id) const {             // -1 if the id is stale or unknown
    if (id < 0) return -1;
    const int index = id & ((1 << kIndexBits) - 1);
    if (index >= maxAgents_) return -1;
    const Slot& slot = slots_[static_cast<size_t>(index)];
    return slot.used && slot.generation == (id >> kIndexBits) ? index : -1;
  }
  // The crowd keeps its agents in one array: indexing it directly spares a library call per
  // look-up.
  dtCrowdAgent* Agent(int index) const { return agents_ + index; }
  void Touch(int index) { slots_[static_cast<size_t>(index)].revision = ++revision_; }
  void RequestMove(int index);
  void Halt(int index);
  void List(int index) {  // see listed_
    if (listed_[static_cast<size_t>(index)]) return;
    listed_[static_cast<size_t>(index)] = 1;
    listedSorted_ = listedSorted_ && (listedAgents_.empty() || listedAgents_.back() < index);
    listedAgents_.push_back(index);
  }
  PathLeft CornerPathLeft(int index) const;
  float MeasureRemaining(int index) const;
  bool NearArrivedNeighbour(int index, float radiiFactor) const;
  bool UpdateArrival(int index, float dt);  // true when the agent should stop here
  void TurnTowardsVelocity(int index, float dt);
  // Detour's crowd step, run only while some agent waits for a path (it owns the path queue);
  // walkers with a path go through WalkStep. Both live in nav_crowd_walk.cpp.
  void DetourStep(float dt);
  void WalkStep(float dt);
  void KeepGrid();  // moves the agents that may have moved to their current cells
  void GridLink(int index, std::pair<int, int> cell);
  void GridUnlink(int index);
  void FindNeighbours(int index);
  bool NoticeTileChanges();                 // true when a tile changed since the last call
  bool CheckCorridor(int index, float dt);  // false when the walker was sent to replan
  void RefreshCorners(int index, bool visibilityStep, float dt);
  void OptimizeOneTopology(float dt);
  void Steer(int index);
  void Avoid(int index);
  bool WayClear(const dtCrowdAgent& ag, float horizon) const;
  void ResolveCollisions();
  void AimPartialPath(int index);
  bool MoveWithinFirstPoly(int index);

  std::shared_ptr<const NavMesh> mesh_;
  std::unique_ptr<dtCrowd, CrowdDeleter> crowd_;
  dtCrowdAgent* agents_ = nullptr;
  std::unique_ptr<dtNavMeshQuery, CrowdDeleter> query_;
  NavCrowdSampler sampler_;
  const dtObstacleAvoidanceParams* avoidParams_ = nullptr;  // the crowd's, asked once
  NavCrowdWalls wallCache_;
  NavCrowdCorners corners_;  // the walkers' steering corners
  // Neighbour index: agents chained per hashed cell of 1 / gridInvCell_ metres. Most agents
  // stand (seated workers): an agent stays linked in its cell until it leaves it.
  float gridInvCell_ = 1.0f;
  std::vector<int> gridHead_;                // bucket -> first agent, -1 when empty
  std::vector<int> gridNext_;                // agent -> next agent in its bucket
  std::vector<int> gridPrev_;                // agent -> previous agent in its bucket, -1 first
  std::vector<int> gridMovers_;              // this step's walking or newly placed agents
  std::vector<std::pair<int, int>> gridAt_;  // agent -> its cell
  std::vector<Slot> slots_;
  int maxAgents_ = 0;
  float maxAgentRadius_ = 0.0f;
  int agentCount_ = 0;
  int maxGeneration_ = 1;
  unsigned steps_ = 0;       // Update calls so far
  uint64_t revision_ = 0;    // the latest revision handed out
  uint64_t placements_ = 0;  // agents added, warped or removed so far
  // Scratch for RemainingDistance, sized once.
  mutable std::vector<float> straightPath_;
  mutable std::vector<glm::vec3> pathCorners_;
  std::vector<int> walkers_;  // this step's own-step walkers, sized once
  std::vector<int> walking_;  // agents walking at the start of this step, sized once
  // The agents a step may have to look at: sent on (walking) or halted since the grid saw them,
  // in slot order like a scan of every slot would find them. Most agents stand (seated workers):
  // they are off the list and cost a step nothing. listed_[slot] while on it; sized once.
  std::vector<int> listedAgents_;
  std::vector<unsigned char> listed_;
  bool listedSorted_ = true;
  // The mesh's tile removals as of the last step: a rebuilt tile shows as a change.
  uint64_t tileRemovalsSeen_ = 0;
  bool tilesSeen_ = false;                  // the first step counts as a change
  bool meshChanged_ = false;                // some tile changed since the previous step
  unsigned tilesChangedStep_ = 0;           // the latest step that saw a tile change
  std::vector<dtPolyRef> corridorScratch_;  // for AimPartialPath, sized once
};

}  // namespace sy
