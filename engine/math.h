#pragma once
// Value types for placement math. Left-handed, y up, +z forward, +x right;
// Euler angles in degrees applied z, then x, then y.
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <optional>
#include <string_view>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace sy {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat3 = glm::mat3;
using Mat4 = glm::mat4;

// RGBA in 0..1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};
// "#RRGGBB" / "#RRGGBBAA" (the '#' is optional); nullopt for anything else.
std::optional<Color> ParseHexColor(std::string_view text);

inline constexpr Vec3 kForward{0, 0, 1};
inline constexpr Vec3 kRight{1, 0, 0};
inline constexpr Vec3 kUp{0, 1, 0};

// a == b (float equality in every component, so 0 == -0 and NaN is never equal) in one compare
// of all four: setters check for an unchanged rotation on every tweened turn.
inline bool SameQuat(const Quat& a, const Quat& b) {
#if defined(__SSE__)
  static_assert(sizeof(Quat) == 4 * sizeof(float));
  const __m128 equal = _mm_cmpeq_ps(_mm_loadu_ps(&a[0]), _mm_loadu_ps(&b[0]));
  return _mm_movemask_ps(equal) == 0xF;
#else
  return a == b;
#endif
}

// Four floats side by side: glm is built here without SIMD, so the matrix sums that run on every
// move are written four lanes at a time (same products, same order of sums, so the same floats).
using Float4 = float __attribute__((vector_size(16)));
[[gnu::always_inline]] inline Float4 LoadFloat4(const Vec4& v) {
  static_assert(sizeof(Vec4) == sizeof(Float4));
  Float4 r;
  __builtin_memcpy(&r, &v, sizeof r);
  return r;
}

// The point through an affine matrix: m * Vec4(p, 1), summed as glm sums it.
[[gnu::always_inline]] inline Vec3 TransformAffinePoint(const Mat4& m, const Vec3& p) {
  const Float4 r = (LoadFloat4(m[0]) * p.x + LoadFloat4(m[1]) * p.y) +
                   (LoadFloat4(m[2]) * p.z + LoadFloat4(m[3]));  // m[3] * 1 is m[3]
  return {r[0], r[1], r[2]};
}

// p * q as glm multiplies quaternions, four lanes at a time: each component the same products
// summed in the same order (a - b as a + -b, which IEEE defines alike), so the same floats.
// Nodes turned under a parent multiply one on every write.
[[gnu::always_inline]] inline Quat MulQuat(const Quat& p, const Quat& q) {
  static_assert(sizeof(Quat) == sizeof(Float4));
  Float4 a, b;  // lanes x, y, z, w
  __builtin_memcpy(&a, &p, sizeof a);
  __builtin_memcpy(&b, &q, sizeof b);
  // x = pw qx + px qw + py qz - pz qy      y = pw qy + py qw + pz qx - px qz
  // z = pw qz + pz qw + px qy - py qx      w = pw qw - px qx - py qy - pz qz
  const Float4 t1 = __builtin_shufflevector(a, a, 3, 3, 3, 3) * b;
  const Float4 t2 =
      __builtin_shufflevector(a, a, 0, 1, 2, 0) * __builtin_shufflevector(b, b, 3, 3, 3, 0);
  const Float4 t3 =
      __builtin_shufflevector(a, a, 1, 2, 0, 1) * __builtin_shufflevector(b, b, 2, 0, 1, 1);
  const Float4 t4 =
      __builtin_shufflevector(a, a, 2, 0, 1, 2) * __builtin_shufflevector(b, b, 1, 2, 0, 2);
  const Float4 wNegated = {1, 1, 1, -1};
  const Float4 r = ((t1 + t2 * wNegated) + t3 * wNegated) - t4;
  Quat out;
  __builtin_memcpy(&out, &r, sizeof out);
  return out;
}

// glm::dot(q, q), summed as glm sums it ((ww + xx) + (yy + zz)) with the pairs side by side:
// every rotation set is checked for unit length.
[[gnu::always_inline]] inline float QuatLengthSquared(const Quat& q) {
  Float4 v;  // lanes x, y, z, w
  __builtin_memcpy(&v, &q, sizeof v);
  const Float4 squares = v * v;
  const Float4 pairs =
      squares + __builtin_shufflevector(squares, squares, 3, 2, 1, 0);  // xx+ww, yy+zz
  return pairs[0] + pairs[1];
}

Quat EulerToQuat(Vec3 degrees);
// Angles in [0, 360), as an editor shows them.
Vec3 QuatToEuler(const Quat& q);
// Rotation whose +z looks along `forward`, with `up` as the up hint.
Quat LookRotation(Vec3 forward, Vec3 up = kUp);
// Shortest angle between two rotations, in degrees.
float AngleBetween(const Quat& a, const Quat& b);
Quat RotateTowards(const Quat& from, const Quat& to, float maxDegrees);

}  // namespace sy
