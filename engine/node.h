#pragma once
// Node: one object of the scene — its name, tag, active flag, placement in the
// tree and its components. The world owns every node; code holds Ref<Node>.
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace sy {

class World;
struct ComponentType;

// Told when a node's world placement may have changed: each time its placement stamp moves on.
// The physics world watches the nodes of its colliders, so a step visits only what moved.
class PlacementWatcher {
 public:
  virtual void PlacementChanged(Node& n) = 0;

 protected:
  ~PlacementWatcher() = default;
};

class Node {
 public:
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node();

  World& world() const { return *world_; }
  HandleId handle() const { return {slot_, serial_}; }
  Ref<Node> ref() { return Ref<Node>(this); }

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }

  // --- hierarchy ---
  // The scene's top-level nodes have no parent.
  // Inline: game code walks parents and children every frame.
  Node* parent() const { return parent_ && !parent_->isWorldRoot_ ? parent_ : nullptr; }
  int childCount() const { return static_cast<int>(children_.size()); }
  Node* GetChild(int index) const {
    SY_ASSERT(index >= 0 && index < childCount(),
              "GetChild index out of range; check childCount first");
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<size_t>(index)];
  }
  const std::vector<Node*>& children() const { return children_; }
  // Keeps the world placement by default; pass false to keep the local one.
  void SetParent(Node* parent, bool worldPositionStays = true);
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
  bool IsChildOf(const Node* ancestor) const;       // true for itself too
  Node* Find(std::string_view relativePath) const;  // "a/b/c" below this node
  Node* root();                                     // top-level ancestor

  // --- activity ---
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  bool destroying() const { return destroying_; }

  // --- placement ---
  Vec3 localPosition() const { return localPosition_; }
  Quat localRotation() const { return localRotation_; }
  Vec3 localScale() const { return localScale_; }
  Vec3 localEulerAngles() const { return QuatToEuler(localRotation_); }
  // Inline up to the move itself: tweens and agents write positions by the thousand a frame.
  [[gnu::always_inline]] void SetLocalPosition(Vec3 p) {
    if (p == localPosition_) return;
    localPosition_ = p;
    LocalPlacementSet();
  }
  // By reference: a quaternion passed by value arrives in two halves that the callee reads back
  // as one, which stalls the store forwarding on every tweened turn.
  // Inline up to the move for a rotation of unit length (what turns and Euler angles give).
  void SetLocalRotation(const Quat& q) {
    // Tweens and agents mostly write back the rotation already there: no normalize for that.
    if (SameQuat(q, localRotation_)) return;
    // Nor for one that is of unit length already, up to the rounding a normalize leaves itself
    // (a few units in the last place): the square root and division sat on every tweened turn.
    const float lengthSquared = QuatLengthSquared(q);
    if (!(std::abs(lengthSquared - 1.f) <= 1e-6f)) return SetLocalRotationNormalized(q);
    localRotation_ = q;
    LocalPlacementSet();
  }
  void SetLocalEulerAngles(Vec3 degrees) { SetLocalRotation(EulerToQuat(degrees)); }
  void SetLocalScale(Vec3 s);

  Vec3 position() const { return Vec3(localToWorld()[3]); }
  Quat rotation() const;
  Vec3 eulerAngles() const { return QuatToEuler(rotation()); }
  Vec3 lossyScale() const;
  // Always inline: out of line the tween pass and the crowd pay a call and the packing of the
  // value for what is mostly a top-level node's local move.
  [[gnu::always_inline]] void SetPosition(Vec3 p) {
    if (HasParentNode())
      SetPositionUnderParent(p);
    else
      SetLocalPosition(p);
  }
  [[gnu::always_inline]] void SetRotation(const Quat& q) {
    if (HasParentNode())
      SetRotationUnderParent(q);
    else
      SetLocalRotation(q);
  }
  void SetEulerAngles(Vec3 degrees) { SetRotation(EulerToQuat(degrees)); }
  void SetPositionAndRotation(Vec3 p, Quat q);

  Vec3 forward() const { return rotation() * kForward; }
  Vec3 right() const { return rotation() * kRight; }
  Vec3 up() const { return rotation() * kUp; }
  void LookAt(Vec3 worldPoint, Vec3 worldUp = kUp);
  void Translate(Vec3 worldDelta) { SetPosition(position() + worldDelta); }

  Vec3 TransformPoint(Vec3 local) const { return TransformAffinePoint(localToWorld(), local); }
  Vec3 InverseTransformPoint(Vec3 world) const;
  Vec3 TransformDirection(Vec3 local) const { return rotation() * local; }
  Vec3 InverseTransformDirection(Vec3 world) const { return inverseRotation() * world; }
  // Inline up to the kept matrix: reads of positions far outnumber moves.
  const Mat4& localToWorld() const {
    if (worldDirty_) [[unlikely]]
      RecomputeWorld();
    return worldMatrix_;
  }
  Mat4 worldToLocal() const { return glm::inverse(localToWorld()); }
  // The affine inverse of localToWorld(), kept until the world matrix is worked out again:
  // children moved in world space every frame need their parent's. Inline up to the kept
  // value: a child's write under a parent that stands still is then a multiply and no call.
  const Mat4& inverseLocalToWorld() const {
    if (worldDirty_ || !inverseValid_) [[unlikely]]
      UpdateInverseWorld();
    return inverseWorld_;
  }
  // The inverse of rotation(), kept the same way: children turned in world space every frame
  // need their parent's.
  const Quat& inverseRotation() const {
    if (worldDirty_ || !inverseRotationValid_) [[unlikely]]
      UpdateInverseRotation();
    return inverseRotation_;
  }
  // Bumped whenever the world placement may have changed (own or an ancestor's move).
  uint32_t placementStamp() const { return placementStamp_; }
  // Counts changes of this node's own local placement and parent. While no node anywhere got a
  // new parent (ParentClock()), a chain of nodes whose counts add up as before has not moved
  // relative to its top, however much the top moved.
  uint32_t localStamp() const { return localStamp_; }
  // Advances whenever any node gets a new parent: while it stands still, every node has the
  // ancestors it had.
  static uint64_t ParentClock();
  // At most one watcher per node (null for none).
  PlacementWatcher* placementWatcher() const { return watcher_; }
  void SetPlacementWatcher(PlacementWatcher* w) { watcher_ = w; }

  // --- components ---
  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (!c->destroyed() && c->template IsA<T>()) return CastComponent<T>(c.get());
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (!c->destroyed() && c->template IsA<T>()) out.push_back(CastComponent<T>(c.get()));
    return out;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  template <class T>
  T* AddComponent();
  Component* AddComponent(const ComponentType& type);
  int componentCount() const { return static_cast<int>(components_.size()); }
  Component* componentAt(int i) const { return components_[static_cast<size_t>(i)].get(); }
  // Changes whenever a component is added to or removed from this node (never 0), so a
  // reader of the list can keep what it found until then.
  uint32_t componentRevision() const { return componentRevision_; }

 private:
  friend class World;
  friend class SubtreeCopyMap;
  void BumpComponentRevision() {
    if (++componentRevision_ == 0) componentRevision_ = 1;
  }
  Node(World* world, std::string name);
  void MarkPlacementDirty();  // this node got a new parent (World::Reparent)
  void MarkLocalMoved();      // this node's own local placement changed
  void MarkWorldDirty();      // an ancestor moved
  // Out of line: inlined, it would put its set-up on every clean read of a placement.
  [[gnu::noinline]] void RecomputeWorld() const;
  // Out of line for the same reason: they run once per move of this node, not per child write.
  [[gnu::noinline]] void UpdateInverseWorld() const;
  [[gnu::noinline]] void UpdateInverseRotation() const;
  bool HasParentNode() const { return parent_ && !parent_->isWorldRoot_; }
  // The local placement was just written: a move (what MarkLocalMoved does, inline up to the
  // watcher and the children). Always inline: left to the compiler, the tween pass called it.
  [[gnu::always_inline]] void LocalPlacementSet() {
    ++localStamp_;
    worldDirty_ = true;
    ++placementStamp_;
    if (watcher_ || cleanChild_) PlacementMoved();
  }
  void PlacementMoved();  // tells the watcher, marks the children that are not marked yet
  void SetPositionUnderParent(Vec3 p);
  void SetLocalRotationNormalized(const Quat& q);  // one not of unit length
  void SetRotationUnderParent(const Quat& q);

  // What a move reads and writes comes first, side by side: tweens and agents move thousands
  // of nodes a frame, each a cache miss per line it touches.
  World* world_;
  Node* parent_ = nullptr;
  PlacementWatcher* watcher_ = nullptr;
  std::vector<Node*> children_;
  Vec3 localPosition_{0};
  mutable bool worldDirty_ = true;
  bool isWorldRoot_ = false;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  // The two stamps move together (one 8-byte add): kept 8-aligned so that add never straddles
  // two cache lines.
  uint32_t placementStamp_ = 1;
  uint32_t localStamp_ = 0;
  Quat localRotation_{1, 0, 0, 0};
  Vec3 localScale_{1};
  bool destroying_ = false;
  // A child may have worked out its world placement since this node last marked its children.
  // While false every child is marked already, so a move need not visit them: a carrier moved
  // every frame does not walk its stack of items each time.
  mutable bool cleanChild_ = false;
  mutable bool inverseValid_ = false;          // inverseWorld_ is the inverse of worldMatrix_
  mutable bool inverseRotationValid_ = false;  // inverseRotation_ is that of worldRotation_

  std::string name_;
  std::string tag_ = "Untagged";
  uint32_t slot_ = 0;
  uint32_t serial_ = 0;
  std::vector<std::unique_ptr<Component>> components_;
  uint32_t componentRevision_ = 1;
  mutable Mat4 worldMatrix_{1};
  mutable Quat worldRotation_{1, 0, 0, 0};
  mutable uint32_t copyStamp_ = 0;  // scratch for Instantiate
  mutable uint32_t copyIndex_ = 0;
  mutable Mat4 inverseWorld_{1};
  mutable Quat inverseRotation_{1, 0, 0, 0};
};

// Only for a component known to be a T.
template <class T>
T* CastComponent(Component* c) {
  if constexpr (std::is_base_of_v<Component, T>) {
    return static_cast<T*>(c);
  } else {
    return dynamic_cast<T*>(c);  // an interface beside Component
  }
}

// Child `index` of `n`, or null when it has no such child: the way to follow a
// node layout that scene data may have left incomplete.
inline Node* ChildOrNull(const Node& n, int index) {
  return index >= 0 && index < n.childCount() ? n.GetChild(index) : nullptr;
}

template <class T>
T* Node::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (T* t = GetComponent<T>()) return t;
  for (Node* c : children_)
    if (T* t = c->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> Node::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  std::vector<const Node*> stack{this};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (!includeInactive && !n->activeInHierarchy_) continue;
    for (T* t : n->GetComponents<T>()) out.push_back(t);
    for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

template <class T>
T* Node::GetComponentInParent() const {
  for (const Node* n = this; n && !n->isWorldRoot_; n = n->parent_)
    if (T* t = n->GetComponent<T>()) return t;
  return nullptr;
}

// Asked from per-frame paths by every component: kept inline, here where Node is complete.
inline World& Component::world() const {
  return node_->world();
}
inline bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyed_ && node_->activeInHierarchy();
}

}  // namespace sy
