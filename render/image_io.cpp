/*
 * Converts between PNG files and Bitmap through stb, with 4-byte RGBA pixels in both directions.
 * Failures come back as false with a message that starts with the path.
 */
#include "render/image_io.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace sy::render {

bool LoadPng(const std::filesystem::path& path, Bitmap* out, std::string* error) {
  int w = 0, h = 0, channels = 0;
  // The final 4 makes stb expand the pixels to RGBA whatever the file holds; `channels` receives
  // the file's own count.
  stbi_uc* pixels = stbi_load(path.string().c_str(), &w, &h, &channels, 4);
  if (!pixels) {
    *error = path.string() + ": cannot read the PNG image (" + stbi_failure_reason() + ")";
    return false;
  }
  out->width = w;
  out->height = h;
  out->rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  stbi_image_free(pixels);
  return true;
}

bool SavePng(const std::filesystem::path& path, const Bitmap& image, std::string* error) {
  // Checked first because stb reads height rows of width * 4 bytes without knowing the buffer's
  // size.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() <
          static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
    *error = path.string() + ": no image to write";
    return false;
  }
  if (!stbi_write_png(path.string().c_str(), image.width, image.height, 4, image.rgba.data(),
                      image.width * 4)) {
    *error = path.string() + ": cannot write the PNG file";
    return false;
  }
  return true;
}

}  // namespace sy::render
