#pragma once
// Collider components: the shapes the physics world collides, triggers and
// queries. A collider belongs to the nearest enabled Rigidbody on its node or
// an ancestor; without one, a solid collider is static scenery.
//
// Fields read and write as plain values that game code may set at any time
// (the game does `collider.isTrigger = false`). Each write tells the physics
// world, which applies it at the start of the next fixed step or query, so a
// change takes effect from the next step and an unwritten collider on an
// unmoved node costs nothing per step.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/type_registry.h"

namespace sy {

class Rigidbody;
class PhysicsWorld;
struct ColliderProxy;

enum class ColliderShape : uint8_t { Box, Sphere, Capsule };

class Collider;

// A collider setting that reads and writes like a plain T; a write marks the
// collider for the physics world's next sync.
template <class T>
class ColliderField {
 public:
  ColliderField(Collider& owner, T value) : owner_(&owner), value_(value) {}
  ColliderField(const ColliderField&) = delete;
  ColliderField& operator=(const ColliderField& other) { return *this = other.value_; }
  ColliderField& operator=(const T& value);
  operator const T&() const { return value_; }
  const T& get() const { return value_; }

 private:
  Collider* owner_;
  T value_;
};

// Arithmetic as on the plain value (templated vector operators do not look through the
// conversion).
#define SY_COLLIDER_FIELD_OP(op)                                                    \
  template <class T, class U>                                                       \
  auto operator op(const ColliderField<T>& a, const U& b)->decltype(a.get() op b) { \
    return a.get() op b;                                                            \
  }                                                                                 \
  template <class T, class U>                                                       \
  auto operator op(const U& a, const ColliderField<T>& b)->decltype(a op b.get()) { \
    return a op b.get();                                                            \
  }                                                                                 \
  template <class T, class U>                                                       \
  auto operator op(const ColliderField<T>& a, const ColliderField<U>& b)            \
      ->decltype(a.get() op b.get()) {                                              \
    return a.get() op b.get();                                                      \
  }
SY_COLLIDER_FIELD_OP(+)
SY_COLLIDER_FIELD_OP(-)
SY_COLLIDER_FIELD_OP(*)
SY_COLLIDER_FIELD_OP(/)
#undef SY_COLLIDER_FIELD_OP

template <class T>
struct FieldTraits<ColliderField<T>> {
  static constexpr FieldKind kKind = FieldTraits<T>::kKind;
  static std::string TypeName() { return FieldTraits<T>::TypeName(); }
  static void Read(ColliderField<T>& f, const Json& j, LoadContext& ctx) {
    T v = f.get();
    FieldTraits<T>::Read(v, j, ctx);
    f = v;
  }
  static Json Write(const ColliderField<T>& f) { return FieldTraits<T>::Write(f.get()); }
  static void Copy(ColliderField<T>& d, const ColliderField<T>& s, const CopyMap& m) {
    T v = d.get();
    FieldTraits<T>::Copy(v, s.get(), m);
    d = v;
  }
};

// Base of the shaped colliders; not a component of its own.
class Collider : public Component {
 public:
  ColliderField<bool> isTrigger{*this, false};
  ColliderField<Vec3> center{*this, Vec3(0, 0, 0)};  // in the node's local space

  static void Describe(TypeBuilder<Collider>& t);

  ColliderShape shape() const { return shape_; }
  // The nearest enabled Rigidbody on this node or an ancestor, or null.
  Rigidbody* attachedRigidbody() const;
  const std::string& tag() const { return node().tag(); }
  bool CompareTag(std::string_view t) const { return node().CompareTag(t); }
  void SetIsTrigger(bool on) { isTrigger = on; }
  // Called by every field write: the physics world re-reads this collider at its next sync.
  void FieldWritten();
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
  ColliderField<Vec3> size{*this, Vec3(1, 1, 1)};
  BoxCollider() : Collider(ColliderShape::Box) {}
  static void Describe(TypeBuilder<BoxCollider>& t);
};

// A sphere; a non-uniform node scale uses its largest axis.
class SphereCollider : public Collider {
 public:
  ColliderField<float> radius{*this, 0.5f};
  SphereCollider() : Collider(ColliderShape::Sphere) {}
  static void Describe(TypeBuilder<SphereCollider>& t);
};

// A capsule along local axis `direction` (0 = x, 1 = y, 2 = z); `height` is
// the full length including both caps. The height scales with that axis of
// the node, the radius with the larger of the other two. A height below twice
// the radius gives a sphere.
class CapsuleCollider : public Collider {
 public:
  ColliderField<float> radius{*this, 0.5f};
  ColliderField<float> height{*this, 2.f};
  ColliderField<int> direction{*this, 1};
  CapsuleCollider() : Collider(ColliderShape::Capsule) {}
  static void Describe(TypeBuilder<CapsuleCollider>& t);
};

template <class T>
ColliderField<T>& ColliderField<T>::operator=(const T& value) {
  if (value == value_) return *this;  // writing an unchanged value changes nothing
  value_ = value;
  owner_->FieldWritten();
  return *this;
}

}  // namespace sy
