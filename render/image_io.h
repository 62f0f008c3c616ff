#pragma once
// PNG reading and writing (stb, compiled privately into this library so it
// never clashes with another module's copy).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sy::render {

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel

  struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
  };
  // Row `y` counted from the top; out-of-range reads as all zero.
  Rgba At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const size_t i =
        (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
  // Screen pixels as the engine counts them: origin bottom-left.
  Rgba AtScreen(float x, float y) const {
    return At(static_cast<int>(x), height - 1 - static_cast<int>(y));
  }
};

// Returns false and sets `error` (naming the file) when it cannot be read.
bool LoadPng(const std::filesystem::path& path, Bitmap* out, std::string* error);
// Rows top to bottom. Returns false and sets `error` naming the file.
bool SavePng(const std::filesystem::path& path, const Bitmap& image, std::string* error);

}  // namespace sy::render
