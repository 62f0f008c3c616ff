#pragma once
// Rigidbody: makes the colliders on its node and below it (up to a nearer
// Rigidbody) one moving body. Kinematic bodies follow their node; dynamic
// ones are simulated and write their placement back to the node after each
// fixed step. Moving a dynamic body's node by code teleports it (velocity
// kept); solid colliders then push it out.
//
// Like collider fields, every field here is read at the start of each fixed
// step, so plain writes by game code work (`body.velocity = {0, 5, 0}`).
#include <string>

#include "engine/type_registry.h"

namespace sy {

struct BodyProxy;
class PhysicsWorld;

class Rigidbody final : public Component {
 public:
  bool isKinematic = false;
  float mass = 1;
  bool useGravity = true;
  // Fraction of the linear / angular velocity lost per second, 0..1.
  float linearDamping = 0;
  float angularDamping = 0.05f;
  bool freezePositionX = false;
  bool freezePositionY = false;
  bool freezePositionZ = false;
  bool freezeRotationX = false;
  bool freezeRotationY = false;
  bool freezeRotationZ = false;
  // A kinematic body also raises trigger events for everything its colliders
  // crossed between two steps, not only for what they overlap at each step
  // (see PhysicsWorld). That costs about half a microsecond per moving
  // collider and step among dense scenery; off for crowds of slow movers that
  // can do with the per-step test.
  bool sweepTriggers = true;

  // Runtime state: refreshed after every fixed step; a value written by game
  // code is applied to the simulation at the next step (ignored while kinematic,
  // where the velocity follows from the node's motion).
  Vec3 velocity{0, 0, 0};
  Vec3 angularVelocity{0, 0, 0};  // radians per second

  static void Describe(TypeBuilder<Rigidbody>& t);

  // Empty when the editor fields are usable, otherwise what is wrong.
  std::string Validate() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  ~Rigidbody() override;

 private:
  friend struct PhysicsImpl;
  PhysicsWorld* physics_ = nullptr;
  BodyProxy* proxy_ = nullptr;  // owned by the physics world
};

}  // namespace sy
