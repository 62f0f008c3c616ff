// Raycast and overlap queries, on Bullet's broadphase. Overlaps use the same
// exact tests as triggers, with the query shape on the stack, so a query
// allocates nothing but its result.
#include <algorithm>
#include <cmath>

#include "engine/physics_impl.h"

namespace sy {

namespace {

// Rays longer than this lose too much float precision to be meaningful.
constexpr float kMaxRayLength = 1e6f;

// Keeps the closest hit of one ray, plus the child index that Raycast passes to ProxyOf to find
// which collider it belongs to.
struct RayCallback final : btCollisionWorld::ClosestRayResultCallback {
  RayCallback(const btVector3& from, const btVector3& to, bool triggers)
      : ClosestRayResultCallback(from, to), hitTriggers(triggers) {}
  // A filtered object returns before EnsurePlaced, so only objects that go on to the exact test
  // get placed.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!PhysicsImpl::Accepts(o, hitTriggers)) return false;
    // Bullet reads the object's transform right after this.
    if (o->getUserIndex() == kKindCollider)
      EnsurePlaced(*static_cast<ColliderProxy*>(o->getUserPointer()));
    return true;
  }
  // Set in the same call that makes the base class record the hit, so the index and
  // m_collisionObject describe the same result. It is -1 for an object hit without shape info.
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    // For a body's compound shape this is the child that was hit.
    childIndex = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
  }
  bool hitTriggers;
  int childIndex = -1;
};

// Holds references to the shape, the transform and the result list, so it must not outlive the
// Overlap call that creates it.
struct OverlapCallback final : btBroadphaseAabbCallback {
  OverlapCallback(const btCollisionShape& s, const btTransform& t, bool triggers,
                  std::vector<Collider*>& o)
      : shape(s), xf(t), hitTriggers(triggers), out(o) {}
  bool process(const btBroadphaseProxy* proxy) override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!PhysicsImpl::Accepts(o, hitTriggers)) return true;
    ForEachPart(*o, [&](ColliderProxy& p, const btCollisionShape& s, const btTransform& t) {
      // Accepts lets a body through without looking at its parts, so each part's trigger flag is
      // checked here, before the costlier exact test.
      if ((hitTriggers || !p.trigger) && ConvexOverlap(shape, xf, s, t)) out.push_back(p.collider);
    });
    return true;
  }
  const btCollisionShape& shape;
  const btTransform& xf;
  bool hitTriggers;
  std::vector<Collider*>& out;
};

// Orders the entries from index `from` on and drops repeats; earlier entries belong to the caller
// and stay put. The sort must come first, since unique only removes neighbours: serials 9, 4, 7, 4
// with from = 1 become 9, 4, 7.
void SortBySerial(std::vector<Collider*>& out, size_t from) {
  const auto first = out.begin() + static_cast<std::ptrdiff_t>(from);
  std::sort(first, out.end(),
            [](const Collider* a, const Collider* b) { return a->serial() < b->serial(); });
  out.erase(std::unique(first, out.end()), out.end());
}

}  // namespace

// Maps a hit object back to a collider. The child index is used directly as a position in members,
// so members must keep the order of the compound's children.
ColliderProxy* PhysicsImpl::ProxyOf(const btCollisionObject* o, int childIndex) {
  switch (o->getUserIndex()) {
    case kKindCollider:
      return static_cast<ColliderProxy*>(o->getUserPointer());
    case kKindBody: {
      const auto* b = static_cast<const BodyProxy*>(o->getUserPointer());
      if (b->members.size() == 1) return b->members[0];  // the body uses that part's shape
      // An index of -1, or one past the members, gives null instead of a wrong collider; a body
      // without members ends here too.
      if (childIndex < 0 || static_cast<size_t>(childIndex) >= b->members.size()) return nullptr;
      return b->members[static_cast<size_t>(childIndex)];
    }
    default:
      return nullptr;
  }
}

// The cheap filter shared by both callbacks. A body passes whatever hitTriggers says, provided it
// has members; objects of other kinds are refused.
bool PhysicsImpl::Accepts(const btCollisionObject* o, bool hitTriggers) {
  switch (o->getUserIndex()) {
    case kKindCollider:
      return hitTriggers || !static_cast<const ColliderProxy*>(o->getUserPointer())->trigger;
    case kKindBody:
      return !static_cast<const BodyProxy*>(o->getUserPointer())->members.empty();
    default:
      return false;
  }
}

void PhysicsImpl::Overlap(const btCollisionShape& shape, const btTransform& xf, bool hitTriggers,
                          std::vector<Collider*>& out) {
  btVector3 lo, hi;
  shape.getAabb(xf, lo, hi);
  // Taken before the walk appends anything, so that sorting covers only this query's results.
  const size_t from = out.size();
  OverlapCallback cb(shape, xf, hitTriggers, out);
  broadphase.aabbTest(lo, hi, cb);
  SortBySerial(out, from);
}

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit,
                           bool hitTriggers) {
  const float len = glm::length(direction);
  // Written as negated comparisons so that NaN is rejected too. An infinite maxDistance passes and
  // is capped by reach below.
  if (!(len > 1e-12f) || !(maxDistance > 0) || !std::isfinite(len)) return false;
  SyncTransforms();
  const float reach = std::min(maxDistance, kMaxRayLength);
  const Vec3 dir = direction / len;
  const btVector3 from = ToBt(origin), to = ToBt(origin + dir * reach);
  RayCallback cb(from, to, hitTriggers);
  impl_->dynamics.rayTest(from, to, cb);
  if (!cb.hasHit()) return false;
  // A hit that maps to no collider counts as a miss. On every false return `hit` is left
  // unwritten.
  ColliderProxy* p = PhysicsImpl::ProxyOf(cb.m_collisionObject, cb.childIndex);
  if (!p) return false;
  if (hit) {
    hit->collider = p->collider;
    hit->point = ToVec(cb.m_hitPointWorld);
    hit->normal = glm::normalize(ToVec(cb.m_hitNormalWorld));
    // The fraction runs along the capped segment, so it is scaled by reach, not maxDistance.
    // Direction (0, 0, 5) with maxDistance 20 gives a segment 20 long, and a fraction of 0.25 is a
    // distance of 5.
    hit->distance = cb.m_closestHitFraction * reach;
  }
  return true;
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(Vec3 center, float radius, bool hitTriggers) {
  std::vector<Collider*> out;
  OverlapSphere(center, radius, out, hitTriggers);
  return out;
}

// Appends to `out` without clearing it, so one vector can gather several queries; repeats are
// removed only within each query.
void PhysicsWorld::OverlapSphere(Vec3 center, float radius, std::vector<Collider*>& out,
                                 bool hitTriggers) {
  if (!(radius > 0)) return;
  SyncTransforms();
  const btSphereShape sphere(radius);
  // The temporary transform lives until the end of this statement, which covers the callback's
  // reference to it.
  impl_->Overlap(sphere, btTransform(btQuaternion::getIdentity(), ToBt(center)), hitTriggers, out);
}

std::vector<Collider*> PhysicsWorld::OverlapBox(Vec3 center, Vec3 halfExtents, Quat rotation,
                                                bool hitTriggers) {
  std::vector<Collider*> out;
  OverlapBox(center, halfExtents, rotation, out, hitTriggers);
  return out;
}

void PhysicsWorld::OverlapBox(Vec3 center, Vec3 halfExtents, Quat rotation,
                              std::vector<Collider*>& out, bool hitTriggers) {
  const Vec3 half = glm::abs(halfExtents);
  // One zero side is enough to return with nothing added.
  if (!(std::min({half.x, half.y, half.z}) > 0)) return;
  SyncTransforms();
  btBoxShape box(ToBt(half));
  // Keeps the margin within a quarter of the thinnest half extent: 0.1 gives 0.025, while 0.16 and
  // above give 0.04.
  box.setMargin(std::min(0.04f, 0.25f * std::min({half.x, half.y, half.z})));
  impl_->Overlap(box, btTransform(ToBt(glm::normalize(rotation)), ToBt(center)), hitTriggers, out);
}

}  // namespace sy
