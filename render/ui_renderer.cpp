#include "render/ui_renderer.h"

namespace sy::render {

std::unique_ptr<UiRenderer> UiRenderer::Create(const std::filesystem::path&, Log, std::string*) {
  return std::unique_ptr<UiRenderer>(new UiRenderer());
}

UiRenderer::~UiRenderer() = default;

int UiRenderer::Draw(World&, Camera*, int, int) {
  return 0;
}

}  // namespace sy::render
