#pragma once
// Triangle meshes of the primitive shapes, built on the CPU once. Every shape
// fits the unit cube centred on the origin (a MeshRenderer's `size` scales it):
//   Box      1 x 1 x 1
//   Sphere   diameter 1
//   Capsule  diameter 1, height 1 — its caps stay round when scaled: the vertex
//            shader rebuilds them from `cap` with radius = half the smaller
//            horizontal size, so size (0.6, 1.8, 0.6) is a 1.8-tall capsule
//   Cylinder diameter 1, height 1 (axis y)
//   Cone     base diameter 1 at y = -0.5, tip at y = +0.5
//   Plane    1 x 1 in x/z at y = 0, facing +y
// Triangles wind counter-clockwise seen from outside (right-handed sense).
#include <cstdint>
#include <vector>

#include "engine/math.h"
#include "engine/render_components.h"

namespace sy::render {

struct MeshVertex {
  Vec3 position;
  Vec3 normal;
  Vec2 uv;
  // Capsules: +1 top cap, -1 bottom cap (position then holds the cap's unit
  // direction times 0.5); 0 for every other vertex.
  float cap = 0;
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint16_t> indices;
};

inline constexpr int kPrimitiveShapeCount = 6;

MeshData BuildPrimitiveMesh(PrimitiveShape shape);

}  // namespace sy::render
