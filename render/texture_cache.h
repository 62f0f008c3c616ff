#pragma once
// Textures of MeshRenderers, loaded once per path from the asset folder.
// A file that cannot be read is reported once and drawn untextured.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/gl_objects.h"

namespace sy::render {

class TextureCache {
 public:
  using ErrorSink = std::function<void(const std::string&)>;
  TextureCache(std::filesystem::path assetDir, ErrorSink onError);

  struct Entry {
    gl::Texture texture;  // empty when the file failed to load
    int width = 0, height = 0;
  };
  // 0 when the path is empty or the file failed to load.
  GLuint Get(std::string_view relativePath) { return Find(relativePath).texture.id(); }
  // Loads on first use; a failed load gives an entry without texture.
  const Entry& Find(std::string_view relativePath);
  size_t loadedCount() const { return textures_.size(); }

 private:
  struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::filesystem::path assetDir_;
  ErrorSink onError_;
  // 0 stored for failures, so each bad path is tried and reported once.
  std::unordered_map<std::string, Entry, StringHash, std::equal_to<>> textures_;
  Entry none_;
};

// Uploads RGBA pixels (rows top to bottom) as a mipmapped, repeating texture.
gl::Texture UploadTexture(int width, int height, const unsigned char* rgba);

}  // namespace sy::render
