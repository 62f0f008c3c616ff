#pragma once
// An offscreen framebuffer (RGBA8 colour, 24-bit depth) of a fixed size:
// frames drawn into it do not depend on a window being mapped or uncovered.
#include "render/gl_objects.h"
#include "render/image_io.h"

namespace sy::render {

class RenderTarget {
 public:
  // Needs a current context; false when the framebuffer is incomplete.
  bool Create(int width, int height);
  void Bind() const;  // also sets the viewport
  // Rows top to bottom.
  Bitmap Read() const;
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_ = 0, height_ = 0;
  gl::Framebuffer framebuffer_;
  gl::Renderbuffer color_, depth_;
};

}  // namespace sy::render
