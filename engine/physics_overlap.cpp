// Exact yes/no overlap of two collider shapes, for triggers and overlap
// queries. Bullet's contact generation also computes penetration depths and
// contact manifolds (GJK + EPA), which a trigger does not need; these tests
// answer only "do they overlap" and are a few dozen operations each.
// Touching shapes do not overlap.
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>
#include <cmath>

#include "engine/physics_impl.h"

namespace sy {

namespace {

struct Segment {
  btVector3 a, b;
};

Segment CapsuleSegment(const btCapsuleShape& c, const btTransform& t) {
  btVector3 axis(0, 0, 0);
  axis[c.getUpAxis()] = c.getHalfHeight();
  return {t * axis, t * -axis};
}

float PointSegmentDist2(const btVector3& p, const Segment& s) {
  const btVector3 ab = s.b - s.a;
  const float len2 = ab.length2();
  const float t = len2 > 0 ? std::clamp((p - s.a).dot(ab) / len2, 0.f, 1.f) : 0.f;
  return (p - (s.a + ab * t)).length2();
}

// Closest points of two segments (after Ericson, Real-Time Collision Detection 5.1.9).
float SegmentSegmentDist2(const Segment& s1, const Segment& s2) {
  constexpr float kEps = 1e-12f;
  const btVector3 d1 = s1.b - s1.a, d2 = s2.b - s2.a, r = s1.a - s2.a;
  const float a = d1.length2(), e = d2.length2(), f = d2.dot(r);
  float s, t;
  if (a <= kEps && e <= kEps) return r.length2();
  if (a <= kEps) {
    s = 0;
    t = std::clamp(f / e, 0.f, 1.f);
  } else {
    const float c = d1.dot(r);
    if (e <= kEps) {
      t = 0;
      s = std::clamp(-c / a, 0.f, 1.f);
    } else {
      const float b = d1.dot(d2), denom = a * e - b * b;
      s = denom > kEps ? std::clamp((b * f - c * e) / denom, 0.f, 1.f) : 0.f;
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0;
        s = std::clamp(-c / a, 0.f, 1.f);
      } else if (t > 1) {
        t = 1;
        s = std::clamp((b - c) / a, 0.f, 1.f);
      }
    }
  }
  return ((s1.a + d1 * s) - (s2.a + d2 * t)).length2();
}

// getHalfExtentsWithMargin with one call of the margin instead of three (the same sums).
btVector3 HalfExtents(const btBoxShape& box) {
  const btScalar m = box.getMargin();
  btVector3 h = box.getHalfExtentsWithoutMargin();
  h += btVector3(m, m, m);
  return h;
}

float PointBoxDist2(const btVector3& worldPoint, const btBoxShape& box, const btTransform& t) {
  const btVector3 p = t.invXform(worldPoint);
  const btVector3 h = HalfExtents(box);
  float d2 = 0;
  for (int i = 0; i < 3; ++i) {
    const float excess = std::abs(p[i]) - h[i];
    if (excess > 0) d2 += excess * excess;
  }
  return d2;
}

// Separating-axis test of two oriented boxes (after Ericson 4.4.1).
bool BoxBox(const btBoxShape& a, const btTransform& ta, const btBoxShape& b,
            const btTransform& tb) {
  const btVector3 ea = HalfExtents(a), eb = HalfExtents(b);
  const btMatrix3x3& ma = ta.getBasis();
  const btMatrix3x3& mb = tb.getBasis();
  float R[3][3], AbsR[3][3];
  constexpr float kParallel = 1e-6f;  // keeps edge cross products of parallel edges sane
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = ma.getColumn(i).dot(mb.getColumn(j));
      AbsR[i][j] = std::abs(R[i][j]) + kParallel;
    }
  const btVector3 d = tb.getOrigin() - ta.getOrigin();
  const float T[3] = {d.dot(ma.getColumn(0)), d.dot(ma.getColumn(1)), d.dot(ma.getColumn(2))};
  for (int i = 0; i < 3; ++i) {
    const float rb = eb[0] * AbsR[i][0] + eb[1] * AbsR[i][1] + eb[2] * AbsR[i][2];
    if (std::abs(T[i]) >= ea[i] + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    const float ra = ea[0] * AbsR[0][j] + ea[1] * AbsR[1][j] + ea[2] * AbsR[2][j];
    if (std::abs(T[0] * R[0][j] + T[1] * R[1][j] + T[2] * R[2][j]) >= ra + eb[j]) return false;
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const float ra = ea[i1] * AbsR[i2][j] + ea[i2] * AbsR[i1][j];
      const float rb = eb[j1] * AbsR[i][j2] + eb[j2] * AbsR[i][j1];
      if (std::abs(T[i2] * R[i1][j] - T[i1] * R[i2][j]) >= ra + rb) return false;
    }
  }
  return true;
}

// Any other convex pair: GJK on the shapes' cores, which overlap by the sum
// of their margins (a capsule's margin is its radius, a box's rounds its edges
// by at most a few hundredths).
bool GjkOverlap(const btConvexShape& a, const btTransform& ta, const btConvexShape& b,
                const btTransform& tb) {
  btGjkEpaSolver2::sResults r;
  const btVector3 guess = tb.getOrigin() - ta.getOrigin();
  if (!btGjkEpaSolver2::Distance(&a, ta, &b, tb, guess, r)) return true;  // cores overlap
  return r.distance < a.getMargin() + b.getMargin();
}

}  // namespace

bool ConvexOverlap(const btCollisionShape& first, const btTransform& tfirst,
                   const btCollisionShape& second, const btTransform& tsecond) {
  // In Bullet's type order (a trigger sphere meets a box as box and sphere).
  const bool swap = second.getShapeType() < first.getShapeType();
  const btCollisionShape& a = swap ? second : first;
  const btCollisionShape& b = swap ? first : second;
  const btTransform& ta = swap ? tsecond : tfirst;
  const btTransform& tb = swap ? tfirst : tsecond;
  const int ka = a.getShapeType(), kb = b.getShapeType();
  // Now ka <= kb in Bullet's type order: box (0) < sphere (8) < capsule (10).
  if (ka == SPHERE_SHAPE_PROXYTYPE) {
    const float ra = static_cast<const btSphereShape&>(a).getRadius();
    const btVector3& ca = ta.getOrigin();
    if (kb == SPHERE_SHAPE_PROXYTYPE) {
      const float r = ra + static_cast<const btSphereShape&>(b).getRadius();
      return (tb.getOrigin() - ca).length2() < r * r;
    }
    if (kb == CAPSULE_SHAPE_PROXYTYPE) {
      const auto& cb = static_cast<const btCapsuleShape&>(b);
      const float r = ra + cb.getRadius();
      return PointSegmentDist2(ca, CapsuleSegment(cb, tb)) < r * r;
    }
  }
  if (ka == BOX_SHAPE_PROXYTYPE) {
    const auto& boxA = static_cast<const btBoxShape&>(a);
    if (kb == BOX_SHAPE_PROXYTYPE) return BoxBox(boxA, ta, static_cast<const btBoxShape&>(b), tb);
    if (kb == SPHERE_SHAPE_PROXYTYPE) {
      const float r = static_cast<const btSphereShape&>(b).getRadius();
      return PointBoxDist2(tb.getOrigin(), boxA, ta) < r * r;
    }
  }
  if (ka == CAPSULE_SHAPE_PROXYTYPE && kb == CAPSULE_SHAPE_PROXYTYPE) {
    const auto& capA = static_cast<const btCapsuleShape&>(a);
    const auto& capB = static_cast<const btCapsuleShape&>(b);
    const float r = capA.getRadius() + capB.getRadius();
    return SegmentSegmentDist2(CapsuleSegment(capA, ta), CapsuleSegment(capB, tb)) < r * r;
  }
  if (a.isConvex() && b.isConvex())
    return GjkOverlap(static_cast<const btConvexShape&>(a), ta,
                      static_cast<const btConvexShape&>(b), tb);
  return false;
}

}  // namespace sy
