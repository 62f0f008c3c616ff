// Kinematic character moves: a walk resolved against the solid scenery by
// collide-and-slide. Each pass finds the earliest contact along what is left
// of the move (conservative advancement on the exact shapes: the gap between
// two convex shapes moving apart in a straight line is a convex function of
// time, so stepping to where its tangent reaches the skin never passes the
// contact), stops a skin short of it and keeps the part of the move along
// the obstacle. However fast the move, the whole path is tested: no tunnelling.
//
// What blocks: solid colliders without a body (scenery) and the solid parts
// of other kinematic bodies. Dynamic bodies do not block: the kinematic body
// pushes them (a money bundle on the floor is walked over, not around).
// The walk is taken as horizontal: whatever lies below the mover's feet plus
// a step height (the ground, a floor flush with it) and contacts whose normal
// is mostly vertical do not block, and the slide keeps to the horizontal
// plane. A collider the mover already overlaps at the start (one turned solid
// around it) does not block either, so nothing can trap it.
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <cmath>

#include "engine/physics_impl.h"

namespace sy {

namespace {

constexpr float kSkin = 0.02f;            // kept between the mover and an obstacle
constexpr float kSkinTolerance = 0.005f;  // a contact this close to the skin is reached
constexpr float kStepHeight = 0.3f;       // above the feet: anything lower is walked over
constexpr float kFloorNormal = 0.7f;      // |normal.y| above this: ground or ceiling
constexpr float kParallel = 1e-4f;        // approach below this fraction of the move: sliding
constexpr int kPasses = 4;                // slides per move (a corner takes two)
constexpr int kAdvanceSteps = 32;

bool Finite(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The fraction of `motion` after which shape `a` comes within the skin of
// obstacle `b`, and the contact normal (from a towards b, horizontal, unit).
// False when the path stays clear, only slides along or leaves b, or starts
// inside b.
bool TimeOfImpact(const btConvexShape& a, const btTransform& ta, const btVector3& motion,
                  const PhysicsImpl::Obstacle& b, float* toi, btVector3* normal) {
  const float margins = a.getMargin() + b.shape->getMargin();
  const float length = motion.length();
  float t = 0;
  for (int i = 0; i < kAdvanceSteps; ++i) {
    btTransform at = ta;
    at.setOrigin(ta.getOrigin() + motion * t);
    btGjkEpaSolver2::sResults r;
    const bool apart =
        btGjkEpaSolver2::Distance(&a, at, b.shape, b.xf, b.xf.getOrigin() - at.getOrigin(), r);
    const float gap = apart ? r.distance - margins : -1;
    if (gap <= 0) {
      if (t == 0) return false;  // inside from the start: free to leave
      break;                     // cannot happen short of float error: stop here
    }
    btVector3 n = r.witnesses[1] - r.witnesses[0];
    if (n.length2() < 1e-12f) break;
    n.normalize();
    if (std::abs(n.y()) > kFloorNormal) return false;
    n.setY(0);
    n.normalize();
    const float approach = motion.dot(n);
    if (approach <= kParallel * length) return false;
    if (gap <= kSkin + kSkinTolerance) {
      *toi = t;
      *normal = n;
      return true;
    }
    t += (gap - kSkin) / approach;
    if (t >= 1) return false;
    *normal = n;
  }
  *toi = t;
  return true;
}

struct ObstacleCallback final : btBroadphaseAabbCallback {
  ObstacleCallback(const ColliderProxy& m, float f, std::vector<PhysicsImpl::Obstacle>& o)
      : mover(m), feet(f), out(o) {}
  bool process(const btBroadphaseProxy* proxy) override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (o->getUserIndex() == kKindCollider) {
      const auto* c = static_cast<const ColliderProxy*>(o->getUserPointer());
      // Standalone solid colliders are scenery; triggers never block.
      if (c->trigger || c == &mover) return true;
    } else if (o->getUserIndex() == kKindBody) {
      const auto* b = static_cast<const BodyProxy*>(o->getUserPointer());
      if (b == mover.body || !b->settings.kinematic) return true;
    } else {
      return true;
    }
    ForEachPart(*o, [&](ColliderProxy&, const btCollisionShape& s, const btTransform& t) {
      if (!s.isConvex()) return;
      btVector3 lo, hi;
      s.getAabb(t, lo, hi);
      if (hi.y() <= feet) return;
      out.push_back({static_cast<const btConvexShape*>(&s), t});
    });
    return true;
  }
  const ColliderProxy& mover;
  float feet;
  std::vector<PhysicsImpl::Obstacle>& out;
};

}  // namespace

Vec3 PhysicsImpl::MoveKinematic(Collider& c, Vec3 delta) {
  if (!Finite(delta)) return Vec3(0);
  Sync();
  ColliderProxy* p = c.proxy_;
  if (!p || !p->registered) return delta;  // not in the simulation: nothing to meet
  EnsurePlaced(*p);
  const btConvexShape& shape = *p->shape;
  btTransform at = p->xf;
  btVector3 remaining = ToBt(delta);

  btVector3 lo, hi;
  shape.getAabb(at, lo, hi);
  const float feet = lo.y() + kStepHeight;
  btVector3 lo2 = lo + remaining, hi2 = hi + remaining;
  lo.setMin(lo2);
  hi.setMax(hi2);
  const btVector3 pad(kSkin, kSkin, kSkin);
  obstacles.clear();
  ObstacleCallback cb(*p, feet, obstacles);
  broadphase.aabbTest(lo - pad, hi + pad, cb);

  btVector3 moved(0, 0, 0);
  btVector3 lastNormal(0, 0, 0);
  for (int pass = 0; pass < kPasses && remaining.length2() > 1e-12f; ++pass) {
    float first = 1;
    btVector3 normal(0, 0, 0);
    bool blocked = false;
    for (const Obstacle& o : obstacles) {
      float t;
      btVector3 n;
      if (TimeOfImpact(shape, at, remaining, o, &t, &n) && t < first) {
        first = t;
        normal = n;
        blocked = true;
      }
    }
    const btVector3 step = remaining * first;
    moved += step;
    at.setOrigin(at.getOrigin() + step);
    if (!blocked) break;
    remaining *= 1 - first;
    if (const float into = remaining.dot(normal); into > 0) remaining -= normal * into;
    // In a corner the second wall's slide may lead back into the first: then
    // only the direction along both walls is left (none, for two upright walls).
    if (pass > 0 && remaining.dot(lastNormal) > 0) {
      const btVector3 crease = lastNormal.cross(normal);
      const float len2 = crease.length2();
      remaining = len2 > 1e-8f ? crease * (remaining.dot(crease) / len2) : btVector3(0, 0, 0);
    }
    lastNormal = normal;
  }
  return ToVec(moved);
}

Vec3 PhysicsWorld::MoveKinematic(Collider& shape, Vec3 delta) {
  return impl_->MoveKinematic(shape, delta);
}

}  // namespace sy
