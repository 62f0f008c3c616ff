#pragma once
// Collider components: the shapes the physics world collides, triggers and
// queries. A collider belongs to the nearest enabled Rigidbody on its node or
// an ancestor; without one, a solid collider is static scenery.
//
// Fields are plain members that game code may write at any time (the game
// does `collider.isTrigger = false`): the physics world reads them at the
// start of every fixed step and before every query, so a change takes effect
// from the next step.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/type_registry.h"

namespace sy {

class Rigidbody;
class PhysicsWorld;
struct ColliderProxy;

enum class ColliderShape : uint8_t { Box, Sphere, Capsule };

// Base of the shaped colliders; not a component of its own.
class Collider : public Component {
 public:
  bool isTrigger = false;
  Vec3 center{0, 0, 0};  // in the node's local space

  static void Describe(TypeBuilder<Collider>& t);

  ColliderShape shape() const { return shape_; }
  // The nearest enabled Rigidbody on this node or an ancestor, or null.
  Rigidbody* attachedRigidbody() const;
  const std::string& tag() const { return node().tag(); }
  bool CompareTag(std::string_view t) const { return node().CompareTag(t); }
  void SetIsTrigger(bool on) { isTrigger = on; }
  // Creation order, unique in the process; trigger events are ordered by it.
  uint64_t serial() const { return serial_; }
  // Empty when the editor fields are usable, otherwise what is wrong.
  std::string Validate() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  ~Collider() override;

 protected:
  explicit Collider(ColliderShape shape);

 private:
  friend struct PhysicsImpl;
  const ColliderShape shape_;
  const uint64_t serial_;
  PhysicsWorld* physics_ = nullptr;  // set while the physics world knows this collider
  ColliderProxy* proxy_ = nullptr;   // owned by the physics world
};

// A box of `size` centred on `center`, scaled by the node's scale.
class BoxCollider : public Collider {
 public:
  Vec3 size{1, 1, 1};
  BoxCollider() : Collider(ColliderShape::Box) {}
  static void Describe(TypeBuilder<BoxCollider>& t);
};

// A sphere; a non-uniform node scale uses its largest axis.
class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
  SphereCollider() : Collider(ColliderShape::Sphere) {}
  static void Describe(TypeBuilder<SphereCollider>& t);
};

// A capsule along local axis `direction` (0 = x, 1 = y, 2 = z); `height` is
// the full length including both caps. The height scales with that axis of
// the node, the radius with the larger of the other two. A height below twice
// the radius gives a sphere.
class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2;
  int direction = 1;
  CapsuleCollider() : Collider(ColliderShape::Capsule) {}
  static void Describe(TypeBuilder<CapsuleCollider>& t);
};

}  // namespace sy
