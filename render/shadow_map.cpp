/*
 * Computes the matrix for rendering from a directional light and owns the depth texture to render
 * into. The fit follows the camera's four corner rays down to a slab above the ground, bounds the
 * points found in light space and snaps that box to texels. The snap matches the map only when the
 * fit is given the same resolution as Create.
 */
#include "render/shadow_map.h"

#include <algorithm>
#include <cmath>

namespace sy::render {

Mat4 FitLightViewProjection(const Mat4& cameraViewProj, Vec3 lightDirection, int resolution,
                            float maxDistance, float casterHeight) {
  const Vec3 dir = glm::normalize(lightDirection);
  // A nearly vertical light is almost parallel to the usual up vector, which would leave the
  // rotation ill-defined, so forward stands in.
  const Quat rotation = LookRotation(dir, std::abs(dir.y) > 0.99f ? kForward : kUp);
  // Same convention as the camera: left-handed world, view looks down -z.
  const Mat4 lightView =
      glm::scale(Mat4(1), Vec3(1, 1, -1)) * glm::mat4_cast(glm::inverse(rotation));

  const Mat4 inv = glm::inverse(cameraViewProj);
  const auto unproject = [&](float x, float y, float z) {
    const Vec4 p = inv * Vec4(x, y, z, 1);
    return Vec3(p) / p.w;
  };
  Vec3 lo(1e30f), hi(-1e30f);
  const auto include = [&](Vec3 world) {
    const Vec3 v = Vec3(lightView * Vec4(world, 1));
    lo = glm::min(lo, v);
    hi = glm::max(hi, v);
  };
  for (float x : {-1.f, 1.f}) {
    for (float y : {-1.f, 1.f}) {
      const Vec3 nearP = unproject(x, y, -1), farP = unproject(x, y, 1);
      const Vec3 ray = glm::normalize(farP - nearP);
      const float farDistance = std::min(glm::length(farP - nearP), maxDistance);
      include(nearP);
      for (float h : {0.f, casterHeight}) {
        float t = farDistance;
        // Distance along the ray to height `h`: from y = 10 with ray.y = -0.5, the ground lies at
        // t = 20 and height 4 at t = 12. Rays that do not descend keep the full distance.
        if (ray.y < -1e-4f) t = std::clamp((h - nearP.y) / ray.y, 0.f, farDistance);
        include(nearP + ray * t);
      }
    }
  }
  // Casters up to `maxDistance` toward the light still cast into the view.
  const float zNear = -hi.z - maxDistance * 0.5f, zFar = -lo.z + 1;
  float width = hi.x - lo.x, height = hi.y - lo.y;
  const float texelX = width / static_cast<float>(resolution);
  const float texelY = height / static_cast<float>(resolution);
  // With a texel of 0.1, lo.x = 3.27 drops to 3.2. Flooring shifts the box by less than one texel,
  // so the two added ones still cover its old far edge. A box without extent skips this and the
  // division by zero.
  if (texelX > 0 && texelY > 0) {
    lo.x = std::floor(lo.x / texelX) * texelX;
    lo.y = std::floor(lo.y / texelY) * texelY;
    width += 2 * texelX;
    height += 2 * texelY;
  }
  return glm::ortho(lo.x, lo.x + width, lo.y, lo.y + height, zNear, zFar) * lightView;
}

bool ShadowMap::Create(int resolution) {
  resolution_ = resolution;
  depth_ = gl::MakeTexture();
  glBindTexture(GL_TEXTURE_2D, depth_.id());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, resolution, resolution, 0,
               GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Sampling yields the result of a depth comparison, which the linear filter blends between
  // neighbouring texels.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  framebuffer_ = gl::MakeFramebuffer();
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.id());
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_.id(), 0);
  // There is no colour attachment, so colour drawing and reading are switched off.
  const GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return complete;
}

}  // namespace sy::render
