#pragma once
// Drawing a World without a visible window: a hidden GLFW window for the
// context, a fixed-size framebuffer and a renderer. For tests and tools.
#include <memory>
#include <string>

#include "render/gl_context.h"
#include "render/image_io.h"
#include "render/render_target.h"
#include "render/renderer.h"

namespace sy::render {

class Offscreen {
 public:
  // Null with `error` set when no context can be opened (no display) or the
  // renderer fails to start.
  static std::unique_ptr<Offscreen> Open(int width, int height, RendererOptions options,
                                         std::string* error);
  ~Offscreen();

  // Sets the world's screen size to the target's, draws one frame and reads it back.
  Bitmap Draw(World& world);
  Renderer& renderer() { return *renderer_; }
  int width() const { return target_.width(); }
  int height() const { return target_.height(); }

 private:
  Offscreen() = default;
  std::unique_ptr<GlWindow> window_;
  RenderTarget target_;
  std::unique_ptr<Renderer> renderer_;
};

}  // namespace sy::render
