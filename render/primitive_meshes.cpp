#include "render/primitive_meshes.h"

#include <cmath>

namespace sy::render {
namespace {

constexpr float kPi = 3.14159265358979f;
// Characters are a few dozen pixels tall and a software rasteriser pays per
// vertex of every instance: low tessellation, smooth normals hide the facets.
constexpr int kSegments = 16;  // around the y axis
constexpr int kRings = 8;      // pole to pole (even, so capsules split at the equator)

class MeshBuilder {
 public:
  uint16_t Vertex(Vec3 p, Vec3 n, Vec2 uv, float cap = 0) {
    mesh_.vertices.push_back({p, n, uv, cap});
    return static_cast<uint16_t>(mesh_.vertices.size() - 1);
  }
  // Winds the triangle so it faces along its vertices' normals, whatever
  // order the caller produced: one place to get the orientation right.
  void Triangle(uint16_t a, uint16_t b, uint16_t c) {
    const auto& v = mesh_.vertices;
    const Vec3 pa = Shape(v[a]), pb = Shape(v[b]), pc = Shape(v[c]);
    const Vec3 faceNormal = glm::cross(pb - pa, pc - pa);
    if (glm::dot(faceNormal, faceNormal) < 1e-14f) return;  // degenerate (pole)
    const Vec3 n = v[a].normal + v[b].normal + v[c].normal;
    if (glm::dot(faceNormal, n) < 0) std::swap(b, c);
    mesh_.indices.insert(mesh_.indices.end(), {a, b, c});
  }
  void Quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    Triangle(a, b, c);
    Triangle(a, c, d);
  }
  MeshData Take() { return std::move(mesh_); }

 private:
  // Where the vertex ends up for an unscaled mesh (capsule caps rebuilt as a
  // capsule twice as tall as wide, which is how the shader would draw it).
  static Vec3 Shape(const MeshVertex& v) {
    if (v.cap == 0) return v.position;
    return {v.position.x, v.cap * 0.5f + v.position.y, v.position.z};
  }
  MeshData mesh_;
};

void AddBox(MeshBuilder& m) {
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {-1.f, 1.f}) {
      Vec3 n(0), u(0), w(0);
      n[axis] = sign;
      u[(axis + 1) % 3] = 1;
      w[(axis + 2) % 3] = 1;
      const Vec3 c = n * 0.5f;
      const uint16_t a = m.Vertex(c - u * 0.5f - w * 0.5f, n, {0, 0});
      const uint16_t b = m.Vertex(c + u * 0.5f - w * 0.5f, n, {1, 0});
      const uint16_t d = m.Vertex(c + u * 0.5f + w * 0.5f, n, {1, 1});
      const uint16_t e = m.Vertex(c - u * 0.5f + w * 0.5f, n, {0, 1});
      m.Quad(a, b, d, e);
    }
  }
}

Vec3 Ring(int segment, float y, float radius) {
  const float a = 2 * kPi * static_cast<float>(segment) / kSegments;
  return {std::cos(a) * radius, y, std::sin(a) * radius};
}

// Latitude rows pole to pole; `capsule` duplicates the equator so the two
// halves can be pushed apart in the vertex shader.
void AddSphere(MeshBuilder& m, bool capsule) {
  std::vector<uint16_t> previous, current;
  for (int ring = 0; ring <= kRings; ++ring) {
    const int copies = (capsule && ring == kRings / 2) ? 2 : 1;
    for (int copy = 0; copy < copies; ++copy) {
      const float lat = kPi * static_cast<float>(ring) / kRings;
      const float cap = !capsule                                                   ? 0.f
                        : (ring < kRings / 2 || (ring == kRings / 2 && copy == 0)) ? 1.f
                                                                                   : -1.f;
      current.clear();
      for (int s = 0; s <= kSegments; ++s) {
        const Vec3 d = Ring(s, std::cos(lat), std::sin(lat));
        const Vec2 uv{static_cast<float>(s) / kSegments, 1 - static_cast<float>(ring) / kRings};
        current.push_back(m.Vertex(d * 0.5f, d, uv, cap));
      }
      if (!previous.empty())
        for (int s = 0; s < kSegments; ++s)
          m.Quad(previous[s], previous[s + 1], current[s + 1], current[s]);
      std::swap(previous, current);
    }
  }
}

void AddDisc(MeshBuilder& m, float y, Vec3 normal, float radius) {
  const uint16_t centre = m.Vertex({0, y, 0}, normal, {0.5f, 0.5f});
  uint16_t last = 0;
  for (int s = 0; s <= kSegments; ++s) {
    const Vec3 p = Ring(s, y, radius);
    const uint16_t v = m.Vertex(p, normal, {p.x + 0.5f, p.z + 0.5f});
    if (s > 0) m.Triangle(centre, last, v);
    last = v;
  }
}

void AddCylinder(MeshBuilder& m) {
  for (int s = 0; s < kSegments; ++s) {
    const Vec3 a = Ring(s, 0, 0.5f), b = Ring(s + 1, 0, 0.5f);
    const float u0 = static_cast<float>(s) / kSegments, u1 = static_cast<float>(s + 1) / kSegments;
    const uint16_t v0 = m.Vertex(a + Vec3(0, -0.5f, 0), a * 2.f, {u0, 0});
    const uint16_t v1 = m.Vertex(b + Vec3(0, -0.5f, 0), b * 2.f, {u1, 0});
    const uint16_t v2 = m.Vertex(b + Vec3(0, 0.5f, 0), b * 2.f, {u1, 1});
    const uint16_t v3 = m.Vertex(a + Vec3(0, 0.5f, 0), a * 2.f, {u0, 1});
    m.Quad(v0, v1, v2, v3);
  }
  AddDisc(m, 0.5f, {0, 1, 0}, 0.5f);
  AddDisc(m, -0.5f, {0, -1, 0}, 0.5f);
}

void AddCone(MeshBuilder& m) {
  for (int s = 0; s < kSegments; ++s) {
    const Vec3 a = Ring(s, -0.5f, 0.5f), b = Ring(s + 1, -0.5f, 0.5f);
    // Slope normal of a cone of radius 0.5 and height 1.
    const auto slope = [](Vec3 p) { return glm::normalize(Vec3(p.x * 2, 0.5f, p.z * 2)); };
    const Vec3 mid = Ring(s, -0.5f, 0.5f) + Ring(s + 1, -0.5f, 0.5f);
    const float u0 = static_cast<float>(s) / kSegments, u1 = static_cast<float>(s + 1) / kSegments;
    const uint16_t v0 = m.Vertex(a, slope(a), {u0, 0});
    const uint16_t v1 = m.Vertex(b, slope(b), {u1, 0});
    const uint16_t tip = m.Vertex({0, 0.5f, 0}, slope(mid * 0.5f), {(u0 + u1) / 2, 1});
    m.Triangle(v0, v1, tip);
  }
  AddDisc(m, -0.5f, {0, -1, 0}, 0.5f);
}

void AddPlane(MeshBuilder& m) {
  const Vec3 n{0, 1, 0};
  const uint16_t a = m.Vertex({-0.5f, 0, -0.5f}, n, {0, 0});
  const uint16_t b = m.Vertex({0.5f, 0, -0.5f}, n, {1, 0});
  const uint16_t c = m.Vertex({0.5f, 0, 0.5f}, n, {1, 1});
  const uint16_t d = m.Vertex({-0.5f, 0, 0.5f}, n, {0, 1});
  m.Quad(a, b, c, d);
}

}  // namespace

MeshData BuildPrimitiveMesh(PrimitiveShape shape) {
  MeshBuilder m;
  switch (shape) {
    case PrimitiveShape::Box:
      AddBox(m);
      break;
    case PrimitiveShape::Sphere:
      AddSphere(m, false);
      break;
    case PrimitiveShape::Capsule:
      AddSphere(m, true);
      break;
    case PrimitiveShape::Cylinder:
      AddCylinder(m);
      break;
    case PrimitiveShape::Plane:
      AddPlane(m);
      break;
    case PrimitiveShape::Cone:
      AddCone(m);
      break;
  }
  return m.Take();
}

}  // namespace sy::render
