#include "render/screenshot.h"

#include <algorithm>

#include "render/gl.h"

namespace sy::render {

Bitmap ReadFramebuffer(int width, int height) {
  Bitmap image;
  if (width <= 0 || height <= 0) return image;
  image.width = width;
  image.height = height;
  image.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  // GL rows run bottom to top; images top to bottom.
  const size_t row = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height / 2; ++y) {
    auto top = image.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * row);
    auto bottom =
        image.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(height - 1 - y) * row);
    std::swap_ranges(top, top + static_cast<std::ptrdiff_t>(row), bottom);
  }
  // The window may keep alpha from blending; a screenshot is opaque.
  for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  return image;
}

bool SaveScreenshot(const std::filesystem::path& path, int width, int height, std::string* error) {
  return SavePng(path, ReadFramebuffer(width, height), error);
}

}  // namespace sy::render
