// Collider fields and node scale to Bullet shapes.
//
// Bullet rescales a shape from its current dimensions divided by the old
// scaling, which drifts when a tween changes the scale every frame. ApplyShape
// therefore always sets the final dimensions from the fields: the result
// depends only on (fields, scale), never on the history.
#include <algorithm>
#include <cmath>

#include "engine/physics_impl.h"

namespace sy {

namespace {

// Degenerate sizes (a scale tween from 0, a zero-size field) would make the
// narrow phase divide by zero; they are kept just above zero.
constexpr float kMinExtent = 1e-4f;
constexpr float kMinScale = 1e-6f;
constexpr float kBoxMargin = 0.04f;  // Bullet's default; smaller for thin boxes

Vec3 AbsScale(Vec3 s) {
  return {std::max(std::abs(s.x), kMinScale), std::max(std::abs(s.y), kMinScale),
          std::max(std::abs(s.z), kMinScale)};
}

Vec3 BoxHalf(const ShapeParams& p) {
  return glm::max(glm::abs(p.dims) * 0.5f, Vec3(kMinExtent));
}

float SphereRadius(const ShapeParams& p) {
  return std::max(std::abs(p.dims.x), kMinExtent);
}

int CapsuleAxis(const ShapeParams& p) {
  return p.axis >= 0 && p.axis <= 2 ? p.axis : 1;
}

// Unscaled radius and half length of the cylinder part.
void CapsuleDims(const ShapeParams& p, float* radius, float* cylinderHalf) {
  *radius = std::max(std::abs(p.dims.x), kMinExtent);
  *cylinderHalf = std::max(std::abs(p.dims.y) * 0.5f - *radius, kMinExtent);
}

}  // namespace

std::unique_ptr<btConvexInternalShape> MakeShape(ColliderShape kind, const ShapeParams& p) {
  switch (kind) {
    case ColliderShape::Box:
      return std::make_unique<btBoxShape>(ToBt(BoxHalf(p)));
    case ColliderShape::Sphere:
      return std::make_unique<btSphereShape>(SphereRadius(p));
    case ColliderShape::Capsule: {
      float r, half;
      CapsuleDims(p, &r, &half);
      switch (CapsuleAxis(p)) {
        case 0:
          return std::make_unique<btCapsuleShapeX>(r, 2 * half);
        case 2:
          return std::make_unique<btCapsuleShapeZ>(r, 2 * half);
        default:
          return std::make_unique<btCapsuleShape>(r, 2 * half);
      }
    }
  }
  return nullptr;
}

bool NeedsNewShape(ColliderShape kind, const ShapeParams& before, const ShapeParams& now) {
  return kind == ColliderShape::Capsule && CapsuleAxis(before) != CapsuleAxis(now);
}

void ApplyShape(btConvexInternalShape& shape, ColliderShape kind, const ShapeParams& p,
                Vec3 nodeScale) {
  const Vec3 s = AbsScale(nodeScale);
  switch (kind) {
    case ColliderShape::Box: {
      auto& box = static_cast<btBoxShape&>(shape);
      const Vec3 half = BoxHalf(p) * s;
      // The margin rounds the edges inside the box; keep it well below the
      // thinnest side so thin boxes keep their size.
      const float margin = std::min(kBoxMargin, 0.25f * std::min({half.x, half.y, half.z}));
      box.setMargin(margin);
      box.setLocalScaling(ToBt(s));
      box.setImplicitShapeDimensions(ToBt(half - Vec3(margin)));
      break;
    }
    case ColliderShape::Sphere: {
      auto& sphere = static_cast<btSphereShape&>(shape);
      const float m = std::max({s.x, s.y, s.z});
      sphere.setUnscaledRadius(SphereRadius(p));
      sphere.setLocalScaling(btVector3(m, m, m));
      break;
    }
    case ColliderShape::Capsule: {
      auto& cap = static_cast<btCapsuleShape&>(shape);
      const int axis = cap.getUpAxis();
      const int o1 = (axis + 1) % 3, o2 = (axis + 2) % 3;
      float r, half;
      CapsuleDims(p, &r, &half);
      // Scaled radius from the larger cross axis, full length from the axis.
      const float radius = r * std::max(s[o1], s[o2]);
      const float fullHalf = std::max(std::abs(p.dims.y) * 0.5f, r) * s[axis];
      const float cylinderHalf = std::max(fullHalf - radius, kMinExtent);
      btVector3 unscaled(r, r, r);
      unscaled[axis] = half;
      btVector3 scaling(radius / r, radius / r, radius / r);
      scaling[axis] = cylinderHalf / half;
      // Reset the dimensions to exactly match the current scaling, then let
      // Bullet rescale (it also derives the margin, which is the radius).
      cap.setImplicitShapeDimensions(unscaled * cap.getLocalScaling());
      cap.setLocalScaling(scaling);
      break;
    }
  }
}

}  // namespace sy
