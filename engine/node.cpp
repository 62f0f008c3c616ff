#include "engine/node.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <glm/gtc/matrix_inverse.hpp>

#include "engine/type_registry.h"
#include "engine/world.h"

namespace sy {

namespace {
// Worlds may tick on different threads; re-parenting is rare enough for an atomic.
std::atomic<uint64_t> gParentClock{1};
}  // namespace

Node::Node(World* world, std::string name) : world_(world), name_(std::move(name)) {}

uint64_t Node::ParentClock() {
  return gParentClock.load(std::memory_order_relaxed);
}
Node::~Node() = default;

void Node::SetParent(Node* parent, bool worldPositionStays) {
  world_->Reparent(*this, parent, worldPositionStays);
}

int Node::GetSiblingIndex() const {
  if (!parent_) return 0;
  const auto& s = parent_->children_;
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Node::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& s = parent_->children_;
  std::erase(s, this);
  index = std::clamp(index, 0, static_cast<int>(s.size()));
  s.insert(s.begin() + index, this);
}

bool Node::IsChildOf(const Node* ancestor) const {
  for (const Node* n = this; n; n = n->parent_)
    if (n == ancestor) return true;
  return false;
}

Node* Node::Find(std::string_view path) const {
  const Node* cur = this;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty()) continue;
    const Node* next = nullptr;
    for (const Node* c : cur->children_)
      if (c->name_ == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<Node*>(cur);
}

Node* Node::root() {
  Node* n = this;
  while (n->parent_ && !n->parent_->isWorldRoot_) n = n->parent_;
  return n;
}

void Node::SetActive(bool active) {
  world_->SetNodeActive(*this, active);
}

// --- placement ---

void Node::MarkPlacementDirty() {
  gParentClock.fetch_add(1, std::memory_order_relaxed);
  MarkLocalMoved();
}

void Node::MarkLocalMoved() {
  ++localStamp_;
  MarkWorldDirty();
}

void Node::PlacementMoved() {
  if (watcher_) watcher_->PlacementChanged(*this);
  if (!cleanChild_) return;
  cleanChild_ = false;
  for (Node* c : children_) c->MarkWorldDirty();
}

void Node::MarkWorldDirty() {
  if (worldDirty_) return;  // invariant: a dirty node's descendants are dirty too
  worldDirty_ = true;
  ++placementStamp_;
  PlacementMoved();
}

// Both matrices are affine, so only their top three rows are multiplied out (in the order a
// full 4x4 product sums them, which gives the same values for a fraction of the work).
void Node::RecomputeWorld() const {
  const Mat3 r = glm::mat3_cast(localRotation_);
  const Vec3 c0 = r[0] * localScale_.x, c1 = r[1] * localScale_.y, c2 = r[2] * localScale_.z;
  if (parent_ && !parent_->isWorldRoot_) {
    const Mat4& p = parent_->localToWorld();
    const Float4 p0 = LoadFloat4(p[0]), p1 = LoadFloat4(p[1]), p2 = LoadFloat4(p[2]),
                 p3 = LoadFloat4(p[3]);
    const Vec3& t = localPosition_;
    // Four lanes at a time; the fourth lane of each column is set after.
    const auto column = [this](int i, const Float4& v, float w) {
      worldMatrix_[i] = Vec4(v[0], v[1], v[2], w);
    };
    column(0, p0 * c0.x + p1 * c0.y + p2 * c0.z, 0);
    column(1, p0 * c1.x + p1 * c1.y + p2 * c1.z, 0);
    column(2, p0 * c2.x + p1 * c2.y + p2 * c2.z, 0);
    column(3, p0 * t.x + p1 * t.y + p2 * t.z + p3, 1);
    worldRotation_ = glm::normalize(MulQuat(parent_->rotation(), localRotation_));
    parent_->cleanChild_ = true;
  } else {
    worldMatrix_[0] = Vec4(c0, 0);
    worldMatrix_[1] = Vec4(c1, 0);
    worldMatrix_[2] = Vec4(c2, 0);
    worldMatrix_[3] = Vec4(localPosition_, 1);
    worldRotation_ = localRotation_;
  }
  worldDirty_ = false;
  inverseValid_ = false;
  inverseRotationValid_ = false;
}

void Node::UpdateInverseWorld() const {
  const Mat4& m = localToWorld();  // a recompute drops the kept inverse
  if (!inverseValid_) {
    inverseWorld_ = glm::affineInverse(m);
    inverseValid_ = true;
  }
}

void Node::UpdateInverseRotation() const {
  if (worldDirty_) RecomputeWorld();
  if (!inverseRotationValid_) {
    inverseRotation_ = glm::inverse(worldRotation_);
    inverseRotationValid_ = true;
  }
}

Quat Node::rotation() const {
  if (worldDirty_) RecomputeWorld();
  return worldRotation_;
}

Vec3 Node::lossyScale() const {
  const Mat4& m = localToWorld();
  return {glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))};
}

// Setting what is already there is no move (here and in the inline setters): tweens and agents
// rewrite unchanged values every frame, and each move costs the node's subtree and the physics
// sync.
void Node::SetLocalRotationNormalized(const Quat& rotation) {
  const Quat q = glm::normalize(rotation);
  if (q == localRotation_) return;
  localRotation_ = q;
  LocalPlacementSet();
}

void Node::SetLocalScale(Vec3 s) {
  if (s == localScale_) return;
  localScale_ = s;
  LocalPlacementSet();
}

void Node::SetPositionUnderParent(Vec3 p) {
  SetLocalPosition(parent_->InverseTransformPoint(p));
}

void Node::SetRotationUnderParent(const Quat& q) {
  SetLocalRotation(MulQuat(parent_->inverseRotation(), q));
}

void Node::SetPositionAndRotation(Vec3 p, Quat q) {
  SetPosition(p);
  SetRotation(q);
}

void Node::LookAt(Vec3 worldPoint, Vec3 worldUp) {
  const Vec3 dir = worldPoint - position();
  if (glm::length(dir) < 1e-6f) return;
  SetRotation(LookRotation(dir, worldUp));
}

Vec3 Node::InverseTransformPoint(Vec3 world) const {
  return TransformAffinePoint(inverseLocalToWorld(), world);
}

Component* Node::AddComponent(const ComponentType& type) {
  return world_->AddComponentTo(*this, type);
}

// --- Component members that need the world ---

void Component::SetEnabled(bool on) {
  node_->world().SetComponentEnabled(*this, on);
}
void Component::Invoke(std::string_view method, float delay) {
  world().AddInvoke(*this, method, delay, 0);
}
void Component::InvokeRepeating(std::string_view method, float delay, float repeatRate) {
  world().AddInvoke(*this, method, delay, std::max(repeatRate, 1e-4f));
}
void Component::CancelInvoke() {
  world().CancelInvokes(*this, "");
}
void Component::CancelInvoke(std::string_view method) {
  world().CancelInvokes(*this, method);
}
bool Component::IsInvoking(std::string_view method) const {
  return world().HasInvoke(*this, method);
}

}  // namespace sy
