#pragma once
// The physics world of one game world: collision, trigger events, rigid
// bodies, character moves and queries. Created by the first enabled collider
// or body (`world.System<PhysicsWorld>()`); it runs one simulation step of
// exactly the fixed delta after the FixedUpdates of every fixed step.
//
// One fixed step:
//  1. sync: colliders whose node moved (the node tells the physics world) get
//     their new world placement and scale; fields written since the last sync
//     (isTrigger, sizes) and body settings are applied; kinematic bodies move
//     to their node. Colliders nobody moved or wrote to are not visited.
//  2. simulate: dynamic bodies move and are pushed out of solid colliders;
//     their placement is written back to their nodes.
//  3. sweep: every collider of a kinematic body (with `sweepTriggers`, the
//     default) is tested along its path from its placement at the last step
//     to this one (the translation, in its current orientation).
//  4. trigger events, computed from the shapes' actual overlap at the start of
//     the step (so a dynamic body's own motion in a step is seen one step
//     later; node moves by code are seen in the step they happen), plus the
//     crossings of step 3. Events of a step are collected first and delivered
//     in collider creation order.
//
// Trigger rules: a pair of colliders produces events when at least one is a
// trigger and at least one has a Rigidbody (on its node or an ancestor);
// colliders of the same body never pair. Enter when the overlap begins, Stay
// on every later step it continues, Exit when it ends. A sweeping body's
// collider that passed through a trigger between two steps, overlapping it at
// neither, gets Enter and then Exit in that step, at any frame rate and speed
// (a collider that just joined the body, or a body that just started
// sweeping, sweeps from the next step on). A long move by code in one step is
// swept all the way too; a body that must jump without touching what lies
// between turns `sweepTriggers` off for that step. A collider that is
// disabled, deactivated or destroyed delivers its Exits at once, from its
// OnDisable, to both sides (no Exit without an earlier Enter on that side);
// one that stops qualifying (isTrigger turned off, its body removed) ends its
// overlaps with Exits at the next step, and one that starts qualifying
// (isTrigger turned on around a body standing in it) begins them with Enters
// at the next step. Writing an unchanged field changes nothing. Handlers may
// disable, destroy or move anything; events of the batch that name a collider
// gone meanwhile are dropped.
// Events go to every component of the collider's node that overrides a
// trigger hook, enabled or not, and also to those on the body's node when the
// body sits on an ancestor (the body as the overlap began: a collider
// re-parented into another body ends its overlaps with the same receivers).
// `other` is the other collider. Overlap means the exact shapes interpenetrate
// (touching is not overlapping). Dynamic bodies and kinematic bodies with
// `sweepTriggers` off are checked at step positions only: such a collider
// that crosses a trigger completely within one step produces no events.
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/colliders.h"
#include "engine/physics_body.h"
#include "engine/world.h"

namespace sy {

struct PhysicsImpl;

struct RaycastHit {
  Collider* collider = nullptr;
  Vec3 point{0};
  Vec3 normal{0};  // unit, facing the ray
  float distance = 0;
  Rigidbody* rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
  Node* node() const { return collider ? &collider->node() : nullptr; }
};

class PhysicsWorld final : public WorldSystem {
 public:
  explicit PhysicsWorld(World& world);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  void FixedStep(float dt) override;

  Vec3 gravity() const;
  void SetGravity(Vec3 g);

  // Queries see the current placement of every collider (they sync first).
  // A ray that starts inside a collider does not hit that collider.
  // Nearest collider hit within maxDistance along `direction` (need not be unit).
  bool Raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit = nullptr,
               bool hitTriggers = false);
  // Colliders whose shape overlaps the sphere / box, in creation order.
  std::vector<Collider*> OverlapSphere(Vec3 center, float radius, bool hitTriggers = true);
  void OverlapSphere(Vec3 center, float radius, std::vector<Collider*>& out,
                     bool hitTriggers = true);
  std::vector<Collider*> OverlapBox(Vec3 center, Vec3 halfExtents, Quat rotation = Quat(1, 0, 0, 0),
                                    bool hitTriggers = true);
  void OverlapBox(Vec3 center, Vec3 halfExtents, Quat rotation, std::vector<Collider*>& out,
                  bool hitTriggers = true);

  // A kinematic character's move: how far of `delta` (world units) the
  // collider `shape` can go without entering solid scenery or the solid parts
  // of other kinematic bodies, sliding along what it meets (never through it,
  // however fast). The walk is horizontal: the ground under the shape's feet
  // and anything a step high does not block, nor does a collider the shape
  // already overlaps. Triggers, dynamic bodies and the shape's own body never
  // block. The caller moves the node by the result. A collider that is not
  // enabled and active gets `delta` back.
  Vec3 MoveKinematic(Collider& shape, Vec3 delta);

  // Brings the simulation in line with the scene now (done by FixedStep and
  // by every query).
  void SyncTransforms();

  // --- statistics, for tests and benchmarks ---
  size_t colliderCount() const;     // enabled colliders known to the simulation
  size_t triggerPairCount() const;  // overlapping pairs that produce events
  // Candidate pairs (bounds near each other): those the last trigger pass tested, and the
  // solid ones Bullet keeps for dynamic bodies.
  size_t broadphasePairCount() const;
  // Colliders left out because too many of their size stand at their spot (warned once).
  size_t crowdedOutCount() const;

  // --- used by the components ---
  void AddCollider(Collider& c);
  void ColliderWritten(Collider& c);  // a field changed: re-read at the next sync
  void RemoveCollider(Collider& c);   // Exits are delivered
  void ForgetCollider(Collider& c);   // releases everything; the collider is being destroyed
  void AddBody(Rigidbody& b);
  void RemoveBody(Rigidbody& b);
  void ForgetBody(Rigidbody& b);

 private:
  std::unique_ptr<PhysicsImpl> impl_;
};

}  // namespace sy
