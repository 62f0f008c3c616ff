#pragma once
// Navigation in the scene: walkable surfaces and obstacles are marker
// components; the navigation system builds the navmesh from them (cached by
// geometry) and moves every enabled agent after the Updates. The crowd steps at
// its own fixed rate (30 Hz by default); agents' nodes are placed between its two
// latest states every frame, so they glide at any frame rate, a step behind.
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/nav_crowd.h"
#include "engine/navmesh.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace sy {

class NavMeshAgent;

// A walkable box in the node's local space (a plane is a thin box).
class NavSurface : public Component {
 public:
  Vec3 center{0, 0, 0};
  Vec3 size{1, 0.1f, 1};
  static void Describe(TypeBuilder<NavSurface>& t);
  void OnEnable() override;
  void OnDisable() override;
};

// A box agents walk around.
class NavObstacle : public Component {
 public:
  Vec3 center{0, 0, 0};
  Vec3 size{1, 1, 1};
  static void Describe(TypeBuilder<NavObstacle>& t);
  void OnEnable() override;
  void OnDisable() override;
};

class NavigationSystem : public WorldSystem {
 public:
  explicit NavigationSystem(World& world) : world_(world) {}
  void SetAgentSettings(const NavAgentSettings& s);
  const NavAgentSettings& agentSettings() const { return agentSettings_; }
  // Brings the mesh up to the markers active now, at once: the tiles a change reaches, or a
  // whole mesh (from the cache) for the first build and for new agent settings.
  bool Rebuild(std::string* error = nullptr);
  // Markers changed. Once a mesh exists, the frames after rebuild the tiles the change reaches,
  // a few per frame; agents walk on meanwhile and replan across the new tiles.
  void MarkDirty() { dirty_ = true; }
  // Tiles rebuilt per frame at most (at least 1); one costs 0.3-0.5 ms on the first site.
  void SetTilesPerFrame(int tiles) { tilesPerFrame_ = tiles > 0 ? tiles : 1; }
  int tilesPerFrame() const { return tilesPerFrame_; }
  int pendingTiles() const { return mesh_ ? mesh_->PendingTiles() : 0; }
  const NavMesh* mesh() const { return mesh_.get(); }
  NavCrowd* crowd() { return crowd_.get(); }
  const std::string& lastError() const { return lastError_; }
  // Seconds per crowd step; 0 steps once per frame with the frame's delta.
  void SetCrowdStep(float seconds) { crowdStep_ = seconds > 0 ? seconds : 0; }
  float crowdStep() const { return crowdStep_; }

  void AfterUpdate(float dt) override;

  // Agents join while enabled.
  void Attach(NavMeshAgent& a);
  void Detach(NavMeshAgent& a);

 private:
  NavBuildInput CollectInput() const;
  // Takes the markers' input: queues tiles, or builds a whole mesh. False when there is none.
  bool TakeInput(std::string* error);
  bool BuildWhole(const NavBuildInput& in, std::string* error);
  void EnsureMesh();
  void BuildSomeTiles(int tiles);
  void Place(NavMeshAgent& a);
  bool MakeCrowd(int agents, std::string* error = nullptr);
  static constexpr int kMinCrowdSlots = 32;
  void StepCrowd(float dt);
  void RememberStepStart();
  // Out of line: inlined, the frame's pass loaded every agent's params for it.
  [[gnu::noinline]] void ApplyParams(NavMeshAgent& a);
  void PlaceNodes();
  static void Wake(NavMeshAgent& a);

  World& world_;
  NavAgentSettings agentSettings_;
  std::shared_ptr<NavMesh> mesh_;  // this world's own copy: tiles change in place
  std::unique_ptr<NavCrowd> crowd_;
  // Every way an agent goes (disabled, destroyed) detaches it first, so plain pointers stay
  // valid here; resolving a handle per agent and frame was a third of the frame's pass.
  std::vector<NavMeshAgent*> agents_;
  // This frame's agents on the crowd not yet settled (from AfterUpdate): a parked agent whose
  // node stands where the crowd holds it needs no step bookkeeping and no placement until it is
  // sent, warped or placed anew.
  std::vector<NavMeshAgent*> placing_;
  bool dirty_ = true;
  int tilesPerFrame_ = 1;
  bool storeWhenDone_ = false;  // tiles were rebuilt: keep the finished mesh on disk
  std::string lastError_;
  float crowdStep_ = 1.0f / 30.0f;
  float sinceStep_ = 0;  // frame time gathered towards the next crowd step
};

// What a walker's arrival check reads each physics step, taken with one look-up.
struct NavAgentStatus {
  bool pathPending = false;
  float remainingDistance = 0;
  Vec3 velocity{0};
};

class NavMeshAgent : public Component {
 public:
  float speed = 3.5f;
  float angularSpeed = 120;
  float acceleration = 8;
  float stoppingDistance = 0;
  float radius = 0.5f;
  float height = 2;
  static void Describe(TypeBuilder<NavMeshAgent>& t);

  // Plans a path (a destination off the mesh leads to the nearest reachable point).
  bool SetDestination(Vec3 target);
  Vec3 destination() const { return destination_; }
  bool hasPath() const;
  bool pathPending() const;
  // Path length left, valid once pathPending() is false.
  float remainingDistance() const;
  bool isStopped() const { return stopped_; }
  void SetIsStopped(bool stopped);
  Vec3 velocity() const;
  // Polled every physics step: the reading is kept while the agent's crowd revision stays.
  NavAgentStatus status() const {
    if (system_ && agentId_ >= 0) {
      const NavCrowd* crowd = system_->crowd();
      if (crowd && crowd->Revision(agentId_) == statusRevision_) return status_;
    }
    return ReadStatus();
  }
  // Teleports to the nearest mesh point.
  bool Warp(Vec3 position);
  bool isOnNavMesh() const { return agentId_ >= 0; }
  int crowdId() const { return agentId_; }  // its id in the system's crowd, -1 while off

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class NavigationSystem;
  NavAgentParams Params() const;
  // The fields' bits in declaration order: compared with appliedBits_ on every frame that steps
  // the crowd, for every agent. A field set to an equal value of another sign of zero is handed
  // to the crowd again, which changes nothing.
  std::array<uint32_t, 6> ParamBits() const {
    return {std::bit_cast<uint32_t>(speed),        std::bit_cast<uint32_t>(angularSpeed),
            std::bit_cast<uint32_t>(acceleration), std::bit_cast<uint32_t>(stoppingDistance),
            std::bit_cast<uint32_t>(radius),       std::bit_cast<uint32_t>(height)};
  }
  NavAgentStatus ReadStatus() const;
  NavigationSystem* System() const;
  NavigationSystem* system_ = nullptr;  // the world's, once enabled (systems live with it)
  int agentId_ = -1;
  Vec3 destination_{0};
  bool hasDestination_ = false;
  bool stopped_ = false;
  uint32_t writtenStamp_ = 0;  // the node's placement stamp after our last write
  uint32_t checkedStamp_ = 0;  // the node's placement stamp when code's move was last looked at
  Vec3 writtenPos_{INFINITY};  // the node position we wrote last
  float writtenYaw_ = NAN;     // the facing we wrote last
  Vec3 stepFrom_{0};           // the crowd position before its latest step
  float stepFromYaw_ = 0;
  std::array<uint32_t, 6> appliedBits_{};  // ParamBits() as the crowd last took them
  bool settled_ = false;  // parked, and its node shows the crowd's position (see placing_)
  // status() as of the crowd revision statusRevision_ (0: none), polled several times a step.
  mutable NavAgentStatus status_;
  mutable uint64_t statusRevision_ = 0;
};

}  // namespace sy
