/*
 * Loads PNGs on demand and keeps each result, good or bad, under its relative path. Find does the
 * lookup, decoding and error report, and UploadTexture turns the pixels into a GL texture, so a
 * first request needs a current GL context.
 */
#include "render/texture_cache.h"

#include "render/image_io.h"

namespace sy::render {

TextureCache::TextureCache(std::filesystem::path assetDir, ErrorSink onError)
    : assetDir_(std::move(assetDir)), onError_(std::move(onError)) {}

const TextureCache::Entry& TextureCache::Find(std::string_view relativePath) {
  if (relativePath.empty()) return none_;
  if (const auto it = textures_.find(relativePath); it != textures_.end()) return it->second;
  Bitmap image;
  std::string error;
  Entry entry;
  if (LoadPng(assetDir_ / relativePath, &image, &error)) {
    entry.texture = UploadTexture(image.width, image.height, image.rgba.data());
    entry.width = image.width;
    entry.height = image.height;
  } else if (onError_) {
    onError_("texture " + std::string(relativePath) + ": " + error);
  }
  // Rehashing does not move the elements of an unordered_map, so the returned reference stays
  // valid as more textures load.
  return textures_.emplace(std::string(relativePath), std::move(entry)).first->second;
}

gl::Texture UploadTexture(int width, int height, const unsigned char* rgba) {
  gl::Texture texture = gl::MakeTexture();
  glBindTexture(GL_TEXTURE_2D, texture.id());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Bitmap rows run top to bottom; texture v runs bottom to top: v = 0 is the
  // image's bottom row, as meshes expect.
  std::vector<unsigned char> flipped(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  const size_t row = static_cast<size_t>(width) * 4;
  // Reverses the row order: with height 3, output row 0 is copied from source row 2.
  for (int y = 0; y < height; ++y)
    std::copy_n(rgba + static_cast<size_t>(height - 1 - y) * row, row,
                flipped.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * row));
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               flipped.data());
  // Has to follow the upload, as the smaller levels are computed from level 0. The mipmapped
  // minifying filter needs them for the texture to be complete.
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  return texture;
}

}  // namespace sy::render
