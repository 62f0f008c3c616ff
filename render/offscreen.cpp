/*
 * Renders a World into a framebuffer of fixed size and returns the pixels. Open creates the window
 * first because the target and renderer need its context; if a later step fails, the destructor
 * releases what was already built. Draw makes the context current again, in case another window's
 * was used since.
 */
#include "render/offscreen.h"

#include "engine/input.h"
#include "engine/world.h"

namespace sy::render {

std::unique_ptr<Offscreen> Offscreen::Open(int width, int height, RendererOptions options,
                                           std::string* error) {
  if (!DisplayAvailable()) {
    *error = "no display (DISPLAY and WAYLAND_DISPLAY are unset)";
    return nullptr;
  }
  // Plain new, as make_unique cannot reach the private constructor.
  std::unique_ptr<Offscreen> o(new Offscreen());
  WindowSpec windowSpec;
  windowSpec.width = 64;
  windowSpec.height = 64;
  windowSpec.visible = false;
  windowSpec.title = "Stackyard offscreen";
  o->window_ = GlWindow::Open(windowSpec, error);
  if (!o->window_) return nullptr;
  if (!o->target_.Create(width, height)) {
    *error = "offscreen framebuffer incomplete";
    return nullptr;
  }
  o->renderer_ = Renderer::Create(std::move(options), error);
  if (!o->renderer_) return nullptr;
  return o;
}

Offscreen::~Offscreen() {
  // GL objects go before the context.
  if (window_) window_->MakeCurrent();
  renderer_.reset();
  target_ = RenderTarget{};
}

Bitmap Offscreen::Draw(World& world) {
  window_->MakeCurrent();
  world.input().SetScreenSize(target_.width(), target_.height());
  target_.Bind();
  renderer_->Render(world, target_.width(), target_.height());
  return target_.Read();
}

}  // namespace sy::render
