/*
 * Registers a body's editable fields with their check and ties the component's life to the physics
 * world. Enabling adds the body, disabling removes it, and destruction makes the physics world
 * forget it.
 */
#include "engine/physics_body.h"

#include <cmath>

#include "engine/physics.h"

namespace sy {

void Rigidbody::Describe(TypeBuilder<Rigidbody>& t) {
  t.Field("isKinematic", &Rigidbody::isKinematic)
      .Field("mass", &Rigidbody::mass)
      .Field("useGravity", &Rigidbody::useGravity)
      .Field("linearDamping", &Rigidbody::linearDamping)
      .Field("angularDamping", &Rigidbody::angularDamping)
      .Field("freezePositionX", &Rigidbody::freezePositionX)
      .Field("freezePositionY", &Rigidbody::freezePositionY)
      .Field("freezePositionZ", &Rigidbody::freezePositionZ)
      .Field("freezeRotationX", &Rigidbody::freezeRotationX)
      .Field("freezeRotationY", &Rigidbody::freezeRotationY)
      .Field("freezeRotationZ", &Rigidbody::freezeRotationZ)
      .Field("sweepTriggers", &Rigidbody::sweepTriggers)
      .Requires("Rigidbody mass is above 0 and damping within 0..1", [](const Node& n) {
        // The first failing body's message is returned; an empty string means the node passes.
        for (const Rigidbody* rb : n.GetComponents<Rigidbody>())
          if (std::string e = rb->Validate(); !e.empty()) return e;
        return std::string();
      });
}
SY_COMPONENT(Rigidbody);

std::string Rigidbody::Validate() const {
  // NaN needs the isfinite test: NaN <= 0 is false, so the comparison alone would accept it.
  if (!std::isfinite(mass) || mass <= 0)
    return "mass " + Json(mass).dump() + " must be above 0; using 1";
  if (!std::isfinite(linearDamping) || linearDamping < 0 || linearDamping > 1)
    return "linearDamping " + Json(linearDamping).dump() + " must be within 0..1";
  if (!std::isfinite(angularDamping) || angularDamping < 0 || angularDamping > 1)
    return "angularDamping " + Json(angularDamping).dump() + " must be within 0..1";
  return "";
}

Rigidbody::~Rigidbody() {
  // PhysicsImpl's destructor nulls physics_ in the bodies it still holds, so a body that outlives
  // the physics world makes no call.
  if (physics_) physics_->ForgetBody(*this);
}

void Rigidbody::OnEnable() {
  // System creates the physics world on first use; the teardown methods use physics_ instead, so
  // they never create one.
  world().System<PhysicsWorld>().AddBody(*this);
}

void Rigidbody::OnDisable() {
  if (physics_) physics_->RemoveBody(*this);
}

void Rigidbody::OnDestroy() {
  if (physics_) physics_->ForgetBody(*this);
}

}  // namespace sy
