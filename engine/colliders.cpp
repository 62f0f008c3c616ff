/*
 * Ties collider components to the world's PhysicsWorld and checks their shape data. OnEnable
 * registers a collider; disabling, destruction and field writes are passed on through physics_,
 * and skipped while that pointer is null. Each concrete shape's Describe registers its fields and
 * a layout rule, which runs Validate through CheckAll.
 */
#include "engine/colliders.h"

#include <atomic>
#include <cmath>

#include "engine/physics.h"

namespace sy {

namespace {

// Atomic, so colliders created on different threads still get distinct serials; the pre-increment
// makes the first one 1.
std::atomic<uint64_t> g_nextColliderSerial{0};

bool Finite(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

std::string Show(Vec3 v) {
  return Json::array({v.x, v.y, v.z}).dump();
}

// A layout rule that reports the first invalid collider of type T on a node.
template <class T>
std::string CheckAll(const Node& n) {
  // An empty string means valid, so the first non-empty message becomes the result for the whole
  // node.
  for (const T* c : n.GetComponents<T>())
    if (std::string e = c->Validate(); !e.empty()) return e;
  return "";
}

}  // namespace

Collider::Collider(ColliderShape shape) : shape_(shape), serial_(++g_nextColliderSerial) {}

// Runs in addition to OnDestroy, so a link still set at this point does not leave the physics
// world with a dangling collider.
Collider::~Collider() {
  if (physics_) physics_->ForgetCollider(*this);
}

void Collider::Describe(TypeBuilder<Collider>& t) {
  t.Field("isTrigger", &Collider::isTrigger).Field("center", &Collider::center);
}

// Searches this node first, then each ancestor up to the root. A disabled or inactive body is
// passed over, so an active one further up can be returned instead.
Rigidbody* Collider::attachedRigidbody() const {
  for (const Node* n = &node(); n; n = n->parent())
    for (int i = 0, count = n->componentCount(); i < count; ++i)
      if (auto* rb = dynamic_cast<Rigidbody*>(n->componentAt(i)); rb && rb->isActiveAndEnabled())
        return rb;
  return nullptr;
}

// Only reports the first problem and changes nothing; zero sizes pass. The casts rely on shape_
// matching the concrete class. The finite tests are needed beside the sign tests because NaN < 0
// is false and would slip through.
std::string Collider::Validate() const {
  if (!Finite(center)) return "center " + Show(center) + " is not a finite point";
  switch (shape_) {
    case ColliderShape::Box: {
      const Vec3 s = static_cast<const BoxCollider&>(*this).size;
      if (!Finite(s) || s.x < 0 || s.y < 0 || s.z < 0)
        return "size " + Show(s) + " must have finite components >= 0";
      break;
    }
    case ColliderShape::Sphere: {
      const float r = static_cast<const SphereCollider&>(*this).radius;
      if (!std::isfinite(r) || r < 0) return "radius " + Json(r).dump() + " must be >= 0";
      break;
    }
    case ColliderShape::Capsule: {
      const auto& c = static_cast<const CapsuleCollider&>(*this);
      if (!std::isfinite(c.radius.get()) || c.radius < 0)
        return "radius " + Json(c.radius.get()).dump() + " must be >= 0";
      if (!std::isfinite(c.height.get()) || c.height < 0)
        return "height " + Json(c.height.get()).dump() + " must be >= 0";
      // A direction of 3 is reported here, after radius and height have passed.
      if (c.direction < 0 || c.direction > 2)
        return "direction " + std::to_string(c.direction.get()) +
               " must be 0 (x), 1 (y) or 2 (z); using 1 (y)";
      break;
    }
  }
  return "";
}

void Collider::FieldWritten() {
  if (physics_) physics_->ColliderWritten(*this);
}

void Collider::OnEnable() {
  world().System<PhysicsWorld>().AddCollider(*this);
}

void Collider::OnDisable() {
  if (physics_) physics_->RemoveCollider(*this);
}

void Collider::OnDestroy() {
  if (physics_) physics_->ForgetCollider(*this);
}

// Inherit brings in the base fields isTrigger and center, so each shape lists only its own.
void BoxCollider::Describe(TypeBuilder<BoxCollider>& t) {
  t.Inherit<Collider>()
      .Field("size", &BoxCollider::size)
      .Requires("BoxCollider size has no negative component", CheckAll<BoxCollider>);
}
SY_COMPONENT(BoxCollider);

void SphereCollider::Describe(TypeBuilder<SphereCollider>& t) {
  t.Inherit<Collider>()
      .Field("radius", &SphereCollider::radius)
      .Requires("SphereCollider radius is not negative", CheckAll<SphereCollider>);
}
SY_COMPONENT(SphereCollider);

void CapsuleCollider::Describe(TypeBuilder<CapsuleCollider>& t) {
  t.Inherit<Collider>()
      .Field("radius", &CapsuleCollider::radius)
      .Field("height", &CapsuleCollider::height)
      .Field("direction", &CapsuleCollider::direction)
      .Requires("CapsuleCollider radius and height are not negative, direction is 0, 1 or 2",
                CheckAll<CapsuleCollider>);
}
SY_COMPONENT(CapsuleCollider);

}  // namespace sy
