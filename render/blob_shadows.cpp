#include "render/blob_shadows.h"

#include <algorithm>
#include <cmath>

namespace sy::render {
namespace {

constexpr float kSpread = 1.7f;        // footprint growth: the soft edge reaches past the object
constexpr float kFadeHeight = 10.f;    // blobs of things this high are faintest
constexpr float kMaxFootprint = 12.f;  // longer objects (walls, floors) get none
constexpr float kMinFootprint = 0.3f;  // units; thinner footprints are widened

}  // namespace

void AppendBlobs(const DrawList& list, Vec3 lightDirection, std::vector<Instance>& out) {
  const Vec3 d = glm::normalize(lightDirection);
  // Ground offset per unit of height: where the light carries a point down to y = 0.
  // Half the true slide: blobs stay near what casts them, so piles read as
  // piles rather than long streaks.
  const Vec2 slide = d.y < -0.2f ? 0.5f * Vec2(d.x, d.z) / -d.y : Vec2(0);
  out.insert(out.end(), list.blobs().begin(), list.blobs().end());
  for (const Batch& b : list.batches()) {
    if (!b.key.castShadow || !b.key.blobShadow) continue;
    for (const Instance& i : b.instances) {
      const Mat4& m = i.model;
      const float height = m[3].y;
      if (height < 0) continue;
      // The object's x and z axes flattened onto the ground: the footprint.
      Vec3 ax(m[0].x, 0, m[0].z), az(m[2].x, 0, m[2].z);
      // An object lying on its side (y axis horizontal) shows that axis from above.
      Vec3 ay(m[1].x, 0, m[1].z);
      if (glm::dot(ay, ay) > glm::dot(ax, ax)) std::swap(ax, ay);
      if (glm::dot(ay, ay) > glm::dot(az, az)) std::swap(az, ay);
      const float lx = glm::length(ax), lz = glm::length(az);
      if (lx < 1e-4f || lz < 1e-4f || std::max(lx, lz) > kMaxFootprint) continue;
      // Thin things (poles, coins on edge) still leave a visible patch.
      if (lx < kMinFootprint) ax *= kMinFootprint / lx;
      if (lz < kMinFootprint) az *= kMinFootprint / lz;
      // One soft patch per object. Something taller than wide (a pole, a
      // standing crate) gets it stretched along the light from where its foot's
      // shadow falls to where its top's does, rather than a chain of dots.
      const float extent = std::abs(m[0].y) + std::abs(m[1].y) + std::abs(m[2].y);
      const float across = std::max(std::min(lx, lz), kMinFootprint);
      const float bottom = std::max(height - 0.5f * extent, 0.f);
      const float top = std::max(height + 0.5f * extent, 0.f);
      const float mid = 0.5f * (bottom + top);
      const Vec2 at = Vec2(m[3].x, m[3].z) + slide * mid;
      const float reach = glm::length(slide) * (top - bottom);
      Vec3 u = ax * kSpread, v = az * kSpread;
      if (extent > across && reach > 1e-3f) {
        // Axes along and across the light; the footprint's width on each, the
        // streak's length added along it.
        const Vec3 along = glm::normalize(Vec3(slide.x, 0, slide.y));
        const Vec3 side(-along.z, 0, along.x);
        const auto width = [&](Vec3 dir) {
          return std::abs(glm::dot(ax, dir)) + std::abs(glm::dot(az, dir));
        };
        u = along * (width(along) * kSpread + reach);
        v = side * (width(side) * kSpread);
      }
      Instance blob;
      blob.model =
          Mat4(Vec4(u, 0), Vec4(0, 1, 0, 0), Vec4(v, 0), Vec4(at.x, kBlobGroundLift, at.y, 1));
      const float fade = std::clamp(1.f - mid / kFadeHeight, 0.35f, 1.f);
      blob.color = {0, 0, 0, kBlobStrength * fade};
      out.push_back(blob);
    }
  }
}

Instance RoundBlob(Vec3 position, float radius) {
  Instance blob;
  const float size = 2 * radius;
  blob.model = Mat4(Vec4(size, 0, 0, 0), Vec4(0, 1, 0, 0), Vec4(0, 0, size, 0),
                    Vec4(position.x, kBlobGroundLift, position.z, 1));
  blob.color = {0, 0, 0, kBlobStrength * 1.3f};
  return blob;
}

}  // namespace sy::render
