// Swept triggers: a kinematic body moved by code can jump further in one step
// than a trigger is deep (the runner covers 1.2 units a frame on a road of
// half-unit triggers), so every collider of a sweeping body is also tested
// along its path from the last step's placement to this one's. What the path
// touched but neither end overlaps becomes a crossing: Enter and Exit in the
// same step (physics_events.cpp).
//
// The path is the translation between the two placements, with the shape in
// its current orientation: the swept volume is the shape's Minkowski sum with
// the motion segment, tested exactly (GJK) against each candidate that the
// broadphase finds in the bounds of both placements.
#include <BulletCollision/CollisionShapes/btMinkowskiSumShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include "engine/physics_impl.h"

namespace sy {

namespace {

// Below this the path adds nothing to the end placement's test.
constexpr float kMinSweep2 = 1e-10f;

// Gathers what lies in the bounds of all of a body's paths, once for the whole body.
struct CandidateCallback final : btBroadphaseAabbCallback {
  CandidateCallback(const BodyProxy& b, const btVector3& l, const btVector3& h,
                    std::vector<const btBroadphaseProxy*>& o)
      : body(b), lo(l), hi(h), out(o) {}
  bool process(const btBroadphaseProxy* proxy) override {
    // The tree's volumes and a standalone proxy's bounds are padded for motion.
    btVector3 plo, phi;
    ExactBoundsOf(*proxy, plo, phi);
    if (!TestAabbAgainstAabb2(plo, phi, lo, hi)) return true;
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    // Parts of the mover's own body never pair with it (a runner carrying a
    // stack would otherwise test every carried item against every other).
    if (o->getUserIndex() != kKindCollider && o->getUserPointer() == &body) return true;
    out.push_back(proxy);
    return true;
  }
  const BodyProxy& body;
  const btVector3& lo;
  const btVector3& hi;
  std::vector<const btBroadphaseProxy*>& out;
};

}  // namespace

void PhysicsImpl::PrepareSweeps() {
  ++stepCount;
  sweeps.clear();
  walks.clear();
  walked.clear();
  for (BodyProxy* b : activeBodies) {
    if (!b->settings.kinematic || !b->rb->sweepTriggers) continue;
    BodySweeps walk{b, static_cast<uint32_t>(walked.size()), 0, {}, {}};
    walk.lo = btVector3(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
    walk.hi = -walk.lo;
    for (ColliderProxy* p : b->attached) {
      if (!p->registered) continue;
      // Only a collider that was part of a sweeping body at the last step has
      // a path; one that just joined starts from here.
      if (p->sweepStep != 0 && p->sweepStep + 1 == stepCount &&
          (p->xf.getOrigin() - p->sweepFrom.getOrigin()).length2() >= kMinSweep2) {
        SweepPath path{
            p, p->sweepFrom, btTransform(p->xf.getBasis(), p->sweepFrom.getOrigin()), {}, {}};
        btVector3 lo2, hi2;
        p->shape->getAabb(path.from, path.lo, path.hi);
        p->shape->getAabb(p->xf, lo2, hi2);
        path.lo.setMin(lo2);
        path.hi.setMax(hi2);
        const auto slot = static_cast<uint32_t>(sweeps.size());
        sweeps.push_back(path);
        if (p->inWorld) {
          // Standalone: the trigger pass queries its path with its bounds and tests the
          // crossings on the pairs it finds.
          p->pairSweepStep = stepCount;
          p->pairSweepSlot = slot;
          ++changes;
        } else {
          walked.push_back(slot);
          ++walk.count;
          walk.lo.setMin(path.lo);
          walk.hi.setMax(path.hi);
        }
      }
      p->sweepFrom = p->xf;
      p->sweepStep = stepCount;
    }
    if (walk.count > 0) walks.push_back(walk);
  }
}

const PhysicsImpl::SweepPath* PhysicsImpl::PairSweepOf(const btCollisionObject& o) const {
  if (o.getUserIndex() != kKindCollider) return nullptr;
  const auto* p = static_cast<const ColliderProxy*>(o.getUserPointer());
  return p->pairSweepStep == stepCount ? &sweeps[p->pairSweepSlot] : nullptr;
}

void PhysicsImpl::SweepMovers() {
  for (const BodySweeps& walk : walks) {
    // One walk of the tree for the whole body; each path then picks from what it found.
    candidates.clear();
    CandidateCallback cb(*walk.body, walk.lo, walk.hi, candidates);
    broadphase.aabbTest(walk.lo, walk.hi, cb);
    for (uint32_t i = walk.first; i < walk.first + walk.count; ++i) {
      const SweepPath& path = sweeps[walked[i]];
      for (const btBroadphaseProxy* proxy : candidates) {
        btVector3 plo, phi;
        ExactBoundsOf(*proxy, plo, phi);
        if (!TestAabbAgainstAabb2(plo, phi, path.lo, path.hi)) continue;
        SweepAgainst(path, *static_cast<const btCollisionObject*>(proxy->m_clientObject));
      }
    }
  }
}

void PhysicsImpl::SweepAgainst(const SweepPath& path, const btCollisionObject& other) {
  ColliderProxy& mover = *path.mover;
  // The motion is from the last placement's origin (kept in path.from) to this one's.
  const btVector3 motion = mover.xf.getOrigin() - path.from.getOrigin();
  const btCollisionShape& shape = *mover.shape;
  ForEachPart(other, [&](ColliderProxy& y, const btCollisionShape& s, const btTransform& t) {
    if (&y == &mover || !Eligible(mover, y) || !s.isConvex()) return;
    // The exact shape tests are far cheaper than the sweep's GJK: what
    // overlaps at the end is the end test's, what overlapped at the start
    // was touched.
    if (ConvexOverlap(shape, mover.xf, s, t)) return;
    bool touched = ConvexOverlap(shape, path.start, s, t);
    if (!touched) {
      // The hull's support is taken as subtracted by the sum (Bullet's sum is
      // A - B), so its second point is the motion reversed, in the shape's frame.
      segment.getUnscaledPoints()[1] = -(motion * mover.xf.getBasis());
      const btMinkowskiSumShape swept(mover.shape.get(), &segment);
      btGjkEpaSolver2::sResults r;
      const auto& o = static_cast<const btConvexShape&>(s);
      touched = !btGjkEpaSolver2::Distance(&swept, path.from, &o, t,
                                           t.getOrigin() - path.from.getOrigin(), r) ||
                r.distance < swept.getMargin() + o.getMargin();
    }
    if (touched) crossed.push_back(MakePair(&mover, &y));
  });
}

}  // namespace sy
