#pragma once
// A money bundle worth 10 coins. It hops onto piles and into cars without
// physics; once a hop has landed it gets a solid box and a body and can be
// collected: the player walking into its trigger volume sends it flying
// towards the player (without the box and body, which would shove the rest of
// the pile about), and it pays when it has shrunk; a bundle that has paid
// is destroyed (left behind it would still weigh on its station's pile). In a
// car the bundle is a passenger: its landed body is kinematic, so it rides
// along, its colliders are off, and nobody can collect it before it is
// unloaded.
#include "engine/colliders.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/physics_body.h"
#include "engine/tween.h"
#include "engine/type_registry.h"

namespace game {

class MoneyControl : public sy::Component {
 public:
  static constexpr int kValue = 10;
  static constexpr float kJumpHeight = 1;
  static constexpr sy::Vec3 kLandedBoxSize{0.5f, 0.3f, 1.2f};

  // One hop of height 1 onto `tarPos` (linear), without physics; the bundle
  // lands when the hop ends. A newer hop replaces an unfinished one, landing
  // included.
  void JumpPos(sy::Vec3 tarPos, float time, bool islocal);
  // Removes the landed box and body so the bundle flies freely.
  void PhysicsOff();
  // Landed: a solid box of 0.5 x 0.3 x 1.2 and a body with the defaults; from
  // now on the bundle can be collected.
  void PhysicsOpen();

  // Riding in a car (set by the car on loading and unloading).
  void SetCarried(bool carried);
  bool carried() const { return carried_; }

  // Landed at least once; collection also needs the bundle out of any car.
  bool collectable() const { return openTrigger; }
  bool collected() const { return isUse; }
  // The landed body (kinematic while carried).
  sy::Rigidbody* body() const { return rgbd.get(); }
  sy::BoxCollider* box() const { return cld.get(); }

  void OnTriggerEnter(sy::Collider& other) override;

  static void Describe(sy::TypeBuilder<MoneyControl>& t);

 private:
  sy::Tween sequence;  // the hop of the last JumpPos
  sy::Tween landing;   // its landing timer
  bool openTrigger = false;
  sy::Ref<sy::BoxCollider> cld;
  sy::Ref<sy::Rigidbody> rgbd;
  sy::Ref<sy::Node> player;  // the collector's node
  float flyNeedTime = 0.3f;
  bool isUse = false;
  bool carried_ = false;
};

}  // namespace game
