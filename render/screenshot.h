#pragma once
// Reading back what was drawn.
#include <filesystem>
#include <string>

#include "render/image_io.h"

namespace sy::render {

// Reads the bound framebuffer's colour (the back buffer for a window, before
// the swap) into rows top to bottom.
Bitmap ReadFramebuffer(int width, int height);

// Reads `width` x `height` pixels of the bound framebuffer and writes a PNG.
// Returns false and sets `error` naming the file when writing fails.
bool SaveScreenshot(const std::filesystem::path& path, int width, int height, std::string* error);

}  // namespace sy::render
