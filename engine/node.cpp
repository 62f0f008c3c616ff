#include "engine/node.h"

#include <algorithm>
#include <glm/gtc/matrix_inverse.hpp>

#include "engine/type_registry.h"
#include "engine/world.h"

namespace sy {

Node::Node(World* world, std::string name) : world_(world), name_(std::move(name)) {}
Node::~Node() = default;

Node* Node::parent() const {
  return parent_ && !parent_->isWorldRoot_ ? parent_ : nullptr;
}

Node* Node::GetChild(int index) const {
  SY_ASSERT(index >= 0 && index < childCount(),
            "GetChild index out of range; check childCount first");
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<size_t>(index)];
}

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
  if (worldDirty_) return;  // invariant: a dirty node's descendants are dirty too
  worldDirty_ = true;
  ++placementStamp_;
  for (Node* c : children_) c->MarkPlacementDirty();
}

void Node::RecomputeWorld() const {
  const Mat4 local = glm::translate(Mat4(1), localPosition_) * glm::mat4_cast(localRotation_) *
                     glm::scale(Mat4(1), localScale_);
  if (parent_ && !parent_->isWorldRoot_) {
    worldMatrix_ = parent_->localToWorld() * local;
    worldRotation_ = glm::normalize(parent_->rotation() * localRotation_);
  } else {
    worldMatrix_ = local;
    worldRotation_ = localRotation_;
  }
  worldDirty_ = false;
}

const Mat4& Node::localToWorld() const {
  if (worldDirty_) RecomputeWorld();
  return worldMatrix_;
}

Quat Node::rotation() const {
  if (worldDirty_) RecomputeWorld();
  return worldRotation_;
}

Vec3 Node::lossyScale() const {
  const Mat4& m = localToWorld();
  return {glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))};
}

// Setting what is already there is no move: tweens and agents rewrite unchanged values every
// frame, and each move costs the node's subtree and the physics sync.
void Node::SetLocalPosition(Vec3 p) {
  if (p == localPosition_) return;
  localPosition_ = p;
  worldDirty_ = false;  // force the stamp bump below even if already dirty
  MarkPlacementDirty();
}

void Node::SetLocalRotation(Quat q) {
  q = glm::normalize(q);
  if (q == localRotation_) return;
  localRotation_ = q;
  worldDirty_ = false;
  MarkPlacementDirty();
}

void Node::SetLocalScale(Vec3 s) {
  if (s == localScale_) return;
  localScale_ = s;
  worldDirty_ = false;
  MarkPlacementDirty();
}

void Node::SetPosition(Vec3 p) {
  const Node* pr = parent();
  SetLocalPosition(pr ? pr->InverseTransformPoint(p) : p);
}

void Node::SetRotation(Quat q) {
  const Node* pr = parent();
  SetLocalRotation(pr ? glm::inverse(pr->rotation()) * q : q);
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
  return Vec3(glm::affineInverse(localToWorld()) * Vec4(world, 1));
}

Component* Node::AddComponent(const ComponentType& type) {
  return world_->AddComponentTo(*this, type);
}

// --- Component members that need the world ---

World& Component::world() const {
  return node_->world();
}
void Component::SetEnabled(bool on) {
  node_->world().SetComponentEnabled(*this, on);
}
bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyed_ && node_->activeInHierarchy();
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
