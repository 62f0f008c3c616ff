/*
 * Frames are drawn into two renderbuffers, which shaders cannot sample, so the picture leaves
 * through Read as a CPU bitmap. Create must succeed before Bind or Read, which reuse its
 * framebuffer and size.
 */
#include "render/render_target.h"

#include "render/screenshot.h"

namespace sy::render {

bool RenderTarget::Create(int width, int height) {
  width_ = width;
  height_ = height;
  color_ = gl::MakeRenderbuffer();
  glBindRenderbuffer(GL_RENDERBUFFER, color_.id());
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  depth_ = gl::MakeRenderbuffer();
  glBindRenderbuffer(GL_RENDERBUFFER, depth_.id());
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  framebuffer_ = gl::MakeFramebuffer();
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.id());
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_.id());
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_.id());
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // Leaves the default framebuffer bound, so drawing into this target still needs a Bind.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return complete;
}

void RenderTarget::Bind() const {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.id());
  glViewport(0, 0, width_, height_);
}

Bitmap RenderTarget::Read() const {
  // Binds only the read side here, so the draw framebuffer is not switched.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_.id());
  Bitmap image = ReadFramebuffer(width_, height_);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return image;
}

}  // namespace sy::render
