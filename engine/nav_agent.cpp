#include "engine/nav_agent.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/navmesh_file.h"
#include "engine/sinks.h"

namespace sy {

namespace {

// A node that code placed farther than this from its agent teleports the agent there.
constexpr float kWarpTolerance = 1e-3f;

NavBox WorldBox(const Node& n, Vec3 center, Vec3 size) {
  const Vec3 s = n.lossyScale();
  return {n.TransformPoint(center), size * s, n.eulerAngles().y};
}
}  // namespace

// --- markers ---

void NavSurface::Describe(TypeBuilder<NavSurface>& t) {
  t.Field("center", &NavSurface::center).Field("size", &NavSurface::size);
}
SY_COMPONENT(NavSurface);
void NavSurface::OnEnable() {
  world().System<NavigationSystem>().MarkDirty();
}
void NavSurface::OnDisable() {
  if (auto* s = world().FindSystem<NavigationSystem>()) s->MarkDirty();
}

void NavObstacle::Describe(TypeBuilder<NavObstacle>& t) {
  t.Field("center", &NavObstacle::center).Field("size", &NavObstacle::size);
}
SY_COMPONENT(NavObstacle);
void NavObstacle::OnEnable() {
  world().System<NavigationSystem>().MarkDirty();
}
void NavObstacle::OnDisable() {
  if (auto* s = world().FindSystem<NavigationSystem>()) s->MarkDirty();
}

// --- system ---

void NavigationSystem::SetAgentSettings(const NavAgentSettings& s) {
  agentSettings_ = s;
  dirty_ = true;
}

NavBuildInput NavigationSystem::CollectInput() const {
  NavBuildInput in;
  in.agent = agentSettings_;
  std::vector<const Node*> stack(world_.roots().rbegin(), world_.roots().rend());
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (!n->activeInHierarchy()) continue;
    for (auto* s : n->GetComponents<NavSurface>())
      if (s->isActiveAndEnabled()) in.walkable.push_back(WorldBox(*n, s->center, s->size));
    for (auto* o : n->GetComponents<NavObstacle>())
      if (o->isActiveAndEnabled()) in.obstacles.push_back(WorldBox(*n, o->center, o->size));
    stack.insert(stack.end(), n->children().rbegin(), n->children().rend());
  }
  return in;
}

bool NavigationSystem::Rebuild(std::string* error) {
  if (!TakeInput(error)) return false;
  BuildSomeTiles(std::numeric_limits<int>::max());
  return true;
}

bool NavigationSystem::TakeInput(std::string* error) {
  dirty_ = false;
  NavBuildInput in = CollectInput();
  if (mesh_ && crowd_ && in == mesh_->Input()) {
    for (auto& a : agents_)
      if (a && a->agentId_ < 0) Place(*a);
    return true;
  }
  // Same settings: only the tiles the change reaches, and the crowd walks on.
  if (mesh_ && crowd_ && mesh_->Retarget(in)) {
    storeWhenDone_ = true;
    return true;
  }
  return BuildWhole(in, error);
}

bool NavigationSystem::BuildWhole(const NavBuildInput& in, std::string* error) {
  std::string why;
  std::shared_ptr<const NavMesh> shared =
      in.walkable.empty() ? nullptr : NavMesh::BuildCached(in, &why);
  if (in.walkable.empty()) why = "the scene has no walkable surface (NavSurface)";
  // The cached mesh is shared with other worlds; ours must be free to change.
  std::shared_ptr<NavMesh> mesh;
  if (shared) mesh = shared->Clone(&why);
  // Agents move over to the new mesh with their destinations.
  for (auto& a : agents_)
    if (a) a->agentId_ = -1;
  crowd_.reset();
  mesh_ = std::move(mesh);
  storeWhenDone_ = false;
  if (!mesh_) {
    if (why != lastError_) world_.log().Log("navigation: " + why);
    lastError_ = why;
    if (error) *error = why;
    return false;
  }
  lastError_.clear();
  return MakeCrowd(static_cast<int>(agents_.size()), error);
}

void NavigationSystem::BuildSomeTiles(int tiles) {
  if (!mesh_) return;
  if (mesh_->PendingTiles() == 0) {
    if (!storeWhenDone_) return;
    // The frame after the last tile: a later start with these markers reads the mesh back.
    storeWhenDone_ = false;
    const std::filesystem::path dir = NavMesh::DiskCacheDir();
    std::string why;
    if (!dir.empty() && !std::filesystem::exists(NavMeshFilePath(dir, mesh_->Input())) &&
        !SaveNavMeshFile(dir, mesh_->Input(), *mesh_, &why)) {
      world_.log().Log("navigation: " + why);
    }
    return;
  }
  std::string why;
  if (!mesh_->BuildPendingTiles(tiles, &why) && why != lastError_) {
    world_.log().Log("navigation: " + why);
    lastError_ = why;
  }
}

// The crowd walks all of its slots every step, so it is sized to the agents there are (with
// room to spare) and remade twice as large when it fills up.
bool NavigationSystem::MakeCrowd(int agents, std::string* error) {
  for (auto& a : agents_)
    if (a) a->agentId_ = -1;
  NavCrowdSettings cs;
  cs.maxAgents = kMinCrowdSlots;
  while (cs.maxAgents < 2 * agents) cs.maxAgents *= 2;
  cs.maxAgentRadius = std::max(1.f, agentSettings_.radius * 2);
  std::string why;
  crowd_ = NavCrowd::Create(mesh_, cs, &why);
  if (!crowd_) {
    lastError_ = why;
    if (error) *error = why;
    return false;
  }
  for (auto& a : agents_)
    if (a) Place(*a);
  return true;
}

void NavigationSystem::Wake(NavMeshAgent& a) {
  a.settled_ = false;
}

void NavigationSystem::EnsureMesh() {
  if (dirty_) TakeInput(nullptr);
  BuildSomeTiles(tilesPerFrame_);
}

void NavigationSystem::Place(NavMeshAgent& a) {
  if (!crowd_) return;
  if (crowd_->AgentCount() >= crowd_->MaxAgents()) {
    MakeCrowd(crowd_->MaxAgents() + 1);  // places every agent, this one too
    return;
  }
  a.appliedBits_ = a.ParamBits();
  Wake(a);
  a.statusRevision_ = 0;  // a reading from an earlier crowd
  a.agentId_ = crowd_->AddAgent(a.node().position(), a.Params());
  if (a.agentId_ < 0) return;
  a.writtenPos_ = a.stepFrom_ = crowd_->Position(a.agentId_);
  a.stepFromYaw_ = crowd_->FacingYawDeg(a.agentId_);
  a.node().SetPosition(a.writtenPos_);
  a.writtenStamp_ = a.node().placementStamp();
  if (a.hasDestination_) crowd_->SetDestination(a.agentId_, a.destination_);
  if (a.stopped_) crowd_->Stop(a.agentId_);
}

void NavigationSystem::Attach(NavMeshAgent& a) {
  agents_.push_back(&a);
  // While markers are still arriving (scene load) the mesh waits for the next frame.
  if (!dirty_ && crowd_ && a.agentId_ < 0) Place(a);
}

void NavigationSystem::Detach(NavMeshAgent& a) {
  if (crowd_ && a.agentId_ >= 0) crowd_->RemoveAgent(a.agentId_);
  a.agentId_ = -1;
  std::erase(agents_, &a);
}

void NavigationSystem::AfterUpdate(float dt) {
  if (agents_.empty()) return;
  EnsureMesh();
  if (!crowd_) return;
  // Resolved once for the frame: nothing below runs game code, so no agent goes away meanwhile.
  placing_.clear();
  // Only the crowd's steps use the params: with frames shorter than a step, a change waits for
  // the frame that steps (the same sum StepCrowd makes).
  const bool stepping = dt > 0 && (crowdStep_ <= 0 || sinceStep_ + dt >= crowdStep_ * 0.999f);
  for (NavMeshAgent* a : agents_) {
    if (a->agentId_ < 0) continue;
    // Code moved the node (a tween, a teleport, its parent): the agent follows. Turning it in
    // place is no move. Reading the position leaves the node clean, so until its stamp moves
    // again its world placement is the one looked at (code turns seated workers once and for
    // all).
    const uint32_t stamp = a->node().placementStamp();
    if (stamp != a->writtenStamp_ && stamp != a->checkedStamp_) {
      a->checkedStamp_ = stamp;
      const Vec3 at = a->node().position();
      if (glm::distance(at, a->writtenPos_) > kWarpTolerance) {
        crowd_->Warp(a->agentId_, at);
        a->stepFrom_ = crowd_->Position(a->agentId_);
        a->writtenPos_ = Vec3(INFINITY);
        Wake(*a);
      }
    }
    if (!a->settled_) placing_.push_back(a);
    if (!stepping) continue;
    const std::array<uint32_t, 6> bits = a->ParamBits();
    uint32_t changed = 0;
    for (size_t k = 0; k < bits.size(); ++k) changed |= bits[k] ^ a->appliedBits_[k];
    if (changed != 0) [[unlikely]]
      ApplyParams(*a);
  }
  StepCrowd(dt);
  PlaceNodes();
}

void NavigationSystem::ApplyParams(NavMeshAgent& a) {
  if (crowd_->SetParams(a.agentId_, a.Params())) a.appliedBits_ = a.ParamBits();
}

void NavigationSystem::RememberStepStart() {
  for (NavMeshAgent* a : placing_) crowd_->PlaceOf(a->agentId_, &a->stepFrom_, &a->stepFromYaw_);
}

void NavigationSystem::StepCrowd(float dt) {
  if (!(dt > 0)) return;
  if (crowdStep_ <= 0) {
    RememberStepStart();
    crowd_->Update(dt);
    return;
  }
  // A long frame (a hitch) catches up a few steps at most; agents lose the rest.
  constexpr int kMaxStepsPerFrame = 8;
  sinceStep_ = std::min(sinceStep_ + dt, crowdStep_ * kMaxStepsPerFrame);
  // The slack keeps float sums of frame deltas (two of 1/60 s) from missing a step.
  while (sinceStep_ >= crowdStep_ * 0.999f) {
    RememberStepStart();
    crowd_->Update(crowdStep_);
    sinceStep_ = std::max(0.0f, sinceStep_ - crowdStep_);
  }
}

// Each node goes between its agent's last two crowd states. Turning follows only while the
// agent walks, so code may turn a standing one (a seated worker facing its desk).
void NavigationSystem::PlaceNodes() {
  const float t = crowdStep_ > 0 ? std::clamp(sinceStep_ / crowdStep_, 0.0f, 1.0f) : 1.0f;
  for (NavMeshAgent* a : placing_) {
    const NavCrowd::Pose pose = crowd_->PoseOf(a->agentId_);
    const Vec3 now = pose.position;
    // "Did not move" comes from the crowd's two states, not from the blend: mixing equal ends
    // at a fraction such as 0.47 rounds off the point, which rewrote every standing agent
    // whenever frames do not divide the crowd step.
    const bool stepped = a->stepFrom_ != now;
    const Vec3 at = stepped ? glm::mix(a->stepFrom_, now, t) : now;
    const bool moving = pose.speed > 1e-3f;
    // Standing agents are most of a site: leave their nodes (and whatever tracks them) alone.
    if (at == a->writtenPos_ && !moving) {
      // Parked where the node stands: nothing changes until it is sent on, resumed or warped.
      if (!stepped && crowd_->IsParked(a->agentId_)) a->settled_ = true;
      continue;
    }
    Node& n = a->node();
    const bool untouched = n.placementStamp() == a->writtenStamp_;
    n.SetPosition(at);
    if (moving) {
      const float from = a->stepFromYaw_;
      // Both facings lie in [-180, 180]: one wrap brings the turn there too.
      float turn = pose.yawDeg - from;
      if (turn >= 180.0f) {
        turn -= 360.0f;
      } else if (turn < -180.0f) {
        turn += 360.0f;
      }
      const float yaw = from + turn * t;
      // A walker on a straight line keeps its facing: skip the rotation write unless code
      // turned the node since.
      if (yaw != a->writtenYaw_ || !untouched) {
        n.SetRotation(glm::angleAxis(glm::radians(yaw), kUp));
        a->writtenYaw_ = yaw;
      }
    }
    a->writtenPos_ = at;
    a->writtenStamp_ = n.placementStamp();
  }
}

// --- agent ---

void NavMeshAgent::Describe(TypeBuilder<NavMeshAgent>& t) {
  t.Field("speed", &NavMeshAgent::speed)
      .Field("angularSpeed", &NavMeshAgent::angularSpeed)
      .Field("acceleration", &NavMeshAgent::acceleration)
      .Field("stoppingDistance", &NavMeshAgent::stoppingDistance)
      .Field("radius", &NavMeshAgent::radius)
      .Field("height", &NavMeshAgent::height);
}
SY_COMPONENT(NavMeshAgent);

NavAgentParams NavMeshAgent::Params() const {
  NavAgentParams p;
  p.speed = speed;
  p.angularSpeed = angularSpeed;
  p.acceleration = acceleration;
  p.stoppingDistance = stoppingDistance;
  p.radius = radius;
  p.height = height;
  return p;
}

NavigationSystem* NavMeshAgent::System() const {
  return system_ ? system_ : world().FindSystem<NavigationSystem>();
}

void NavMeshAgent::OnEnable() {
  system_ = &world().System<NavigationSystem>();
  system_->Attach(*this);
}

void NavMeshAgent::OnDisable() {
  if (NavigationSystem* s = System()) s->Detach(*this);
}

bool NavMeshAgent::SetDestination(Vec3 target) {
  destination_ = target;
  hasDestination_ = true;
  settled_ = false;
  NavigationSystem* s = System();
  if (!s || !s->crowd() || agentId_ < 0) return false;
  return s->crowd()->SetDestination(agentId_, target);
}

bool NavMeshAgent::hasPath() const {
  return hasDestination_ && agentId_ >= 0;
}

bool NavMeshAgent::pathPending() const {
  NavigationSystem* s = System();
  if (!s || !s->crowd() || agentId_ < 0) return hasDestination_;
  return s->crowd()->PathPending(agentId_);
}

float NavMeshAgent::remainingDistance() const {
  NavigationSystem* s = System();
  if (!s || !s->crowd() || agentId_ < 0) return hasDestination_ ? INFINITY : 0.f;
  return s->crowd()->RemainingDistance(agentId_);
}

void NavMeshAgent::SetIsStopped(bool stopped) {
  stopped_ = stopped;
  settled_ = false;
  NavigationSystem* s = System();
  if (!s || !s->crowd() || agentId_ < 0) return;
  if (stopped) {
    s->crowd()->Stop(agentId_);
  } else {
    s->crowd()->Resume(agentId_);
  }
}

NavAgentStatus NavMeshAgent::ReadStatus() const {
  NavigationSystem* s = System();
  NavCrowd* crowd = s ? s->crowd() : nullptr;
  if (!crowd || agentId_ < 0) {
    return {hasDestination_, hasDestination_ ? INFINITY : 0.f, Vec3(0)};
  }
  // status() found the reading out of date; a reading at an unchanged revision is the same one.
  uint64_t revision = 0;
  const NavCrowd::Reading r = crowd->Read(agentId_, &revision);
  status_ = {r.pathPending, r.remainingDistance, r.velocity};
  statusRevision_ = revision;
  return status_;
}

Vec3 NavMeshAgent::velocity() const {
  NavigationSystem* s = System();
  if (!s || !s->crowd() || agentId_ < 0) return Vec3(0);
  return s->crowd()->Velocity(agentId_);
}

bool NavMeshAgent::Warp(Vec3 position) {
  NavigationSystem* s = System();
  settled_ = false;
  node().SetPosition(position);
  if (!s || !s->crowd() || agentId_ < 0) return false;
  const bool ok = s->crowd()->Warp(agentId_, position);
  writtenPos_ = stepFrom_ = s->crowd()->Position(agentId_);
  node().SetPosition(writtenPos_);
  writtenStamp_ = node().placementStamp();
  return ok;
}

}  // namespace sy
