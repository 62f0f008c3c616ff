#pragma once
// The directional light's shadow map (ShadowMode::Map): a depth texture seen
// from the light, fitted each frame to the part of the ground the camera sees.
#include "engine/math.h"
#include "render/gl_objects.h"

namespace sy::render {

// Orthographic light view-projection covering the camera's view of the
// ground (heights 0..`casterHeight`, at most `maxDistance` from the camera),
// extended toward the light so casters above still land in it. Snapped to
// whole texels of a `resolution`-wide map so shadows do not shimmer when the
// camera moves.
Mat4 FitLightViewProjection(const Mat4& cameraViewProj, Vec3 lightDirection, int resolution,
                            float maxDistance = 140, float casterHeight = 4);

class ShadowMap {
 public:
  // Needs a current GL context; false when the framebuffer is incomplete.
  bool Create(int resolution);
  int resolution() const { return resolution_; }
  GLuint texture() const { return depth_.id(); }
  GLuint framebuffer() const { return framebuffer_.id(); }

 private:
  int resolution_ = 0;
  gl::Texture depth_;
  gl::Framebuffer framebuffer_;
};

}  // namespace sy::render
