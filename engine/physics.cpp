#include "engine/physics.h"

#include "engine/physics_impl.h"

namespace sy {

int MaskFor(int group) {
  constexpr int kAll =
      kGroupStatic | kGroupTriggerStatic | kGroupTriggerBody | kGroupDynamic | kGroupKinematic;
  switch (group) {
    case kGroupStatic:  // scenery meets bodies, and triggers that have one
      return kGroupTriggerBody | kGroupDynamic;
    case kGroupTriggerStatic:  // a trigger without a body needs the other side to have one
      return kGroupTriggerBody | kGroupDynamic | kGroupKinematic;
    case kGroupKinematic:  // a kinematic body pushes dynamic ones and meets triggers
      return kGroupTriggerStatic | kGroupTriggerBody | kGroupDynamic;
    default:  // triggers with a body and dynamic bodies meet everything
      return kAll;
  }
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
      !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
    return false;
  // Trigger pairs are found by the trigger pass (physics_pairs.cpp); Bullet keeps the solid ones.
  const auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
  const auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
  if (!o0->hasContactResponse() || !o1->hasContactResponse()) return false;
  // Parts of one body (its compound and its triggers) share the body's id.
  const int body0 = o0->getUserIndex2();
  const int body1 = o1->getUserIndex2();
  return body0 == 0 || body0 != body1;
}

PhysicsImpl::PhysicsImpl(World& w, PhysicsWorld& o)
    : world(w),
      owner(o),
      rigidbodyType(&TypeOf<Rigidbody>()),
      dispatcher(&config),
      dynamics(&dispatcher, &broadphase, &solver, &config) {
  broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
  // A moved proxy's tree volume is stretched by half its size along the
  // motion, so an object moving a little every step (a trigger carried by a
  // character) re-enters the tree every few steps instead of every step.
  broadphase.m_prediction = 0.5f;
  broadphase.m_fupdates = 0;
  broadphase.m_dupdates = 0;
  dynamics.setGravity(ToBt(gravity));
  // Bounds are refreshed by the sync for what moved, and by Bullet for bodies.
  dynamics.setForceUpdateAllAabbs(false);
  // Game code walks dynamic bodies by moving their nodes, so a body can start
  // a step deep inside a wall. The split-impulse correction (which adds no
  // velocity) then removes most of the penetration in one step, not a fifth.
  dynamics.getSolverInfo().m_erp2 = 0.8f;
  segment.addPoint(btVector3(0, 0, 0), false);
  segment.addPoint(btVector3(0, 0, 0), false);
  segment.setMargin(0);
}

PhysicsImpl::~PhysicsImpl() {
  // The components outlive this world (the game world tears down its systems
  // first): cut their links, and take every object out of Bullet before the
  // Bullet world, which would otherwise touch them, goes away.
  for (auto& p : colliderStore) {
    if (p->inWorld) {
      btBroadphaseProxy* h = p->object.getBroadphaseHandle();
      broadphase.getOverlappingPairCache()->cleanProxyFromPairs(h, &dispatcher);
      broadphase.destroyProxy(h, &dispatcher);
      p->object.setBroadphaseHandle(nullptr);
    }
    if (p->registered) p->node->SetPlacementWatcher(nullptr);
    p->collider->proxy_ = nullptr;
    p->collider->physics_ = nullptr;
  }
  for (auto& b : bodyStore) {
    if (b->inWorld) dynamics.removeRigidBody(b->body.get());
    b->rb->proxy_ = nullptr;
    b->rb->physics_ = nullptr;
  }
  colliderStore.clear();
  bodyStore.clear();
}

PhysicsWorld::PhysicsWorld(World& world) : impl_(std::make_unique<PhysicsImpl>(world, *this)) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::FixedStep(float dt) {
  impl_->Step(dt);
}

Vec3 PhysicsWorld::gravity() const {
  return impl_->gravity;
}

void PhysicsWorld::SetGravity(Vec3 g) {
  impl_->gravity = g;
  impl_->dynamics.setGravity(ToBt(g));
}

void PhysicsWorld::SyncTransforms() {
  impl_->Sync();
}

size_t PhysicsWorld::colliderCount() const {
  return impl_->active.size();
}

size_t PhysicsWorld::triggerPairCount() const {
  return impl_->livePairs;
}

size_t PhysicsWorld::crowdedOutCount() const {
  return impl_->leftOutCount;
}

size_t PhysicsWorld::broadphasePairCount() const {
  return impl_->candidatePairs +
         static_cast<size_t>(impl_->broadphase.getOverlappingPairCache()->getNumOverlappingPairs());
}

void PhysicsWorld::AddCollider(Collider& c) {
  impl_->AddCollider(c);
}
void PhysicsWorld::ColliderWritten(Collider& c) {
  impl_->ColliderWritten(c);
}
void PhysicsWorld::RemoveCollider(Collider& c) {
  impl_->RemoveCollider(c, true);
}
void PhysicsWorld::ForgetCollider(Collider& c) {
  impl_->ForgetCollider(c);
}
void PhysicsWorld::AddBody(Rigidbody& b) {
  impl_->AddBody(b);
}
void PhysicsWorld::RemoveBody(Rigidbody& b) {
  impl_->RemoveBody(b);
}
void PhysicsWorld::ForgetBody(Rigidbody& b) {
  impl_->ForgetBody(b);
}

}  // namespace sy
