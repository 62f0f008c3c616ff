/*
 * Rasterises glyphs on first use and packs them into the texture in shelves, rows filled left to
 * right and stacked by increasing y. Find serves repeats from glyphs_ and uploads new bitmaps at
 * the shelf position. Create must run first, with a GL context current. Reset empties the cache,
 * so pointers from Find last only until then.
 */
#include "render/glyph_atlas.h"

#include <algorithm>
#include <cmath>

namespace sy::render {
namespace {
constexpr int kPadding = 1;  // keeps bilinear samples inside their glyph
}

void GlyphAtlas::Create() {
  texture_ = gl::MakeTexture();
  glBindTexture(GL_TEXTURE_2D, texture_.id());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const std::vector<unsigned char> zeros(static_cast<size_t>(kSize) * kSize, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kSize, kSize, 0, GL_RED, GL_UNSIGNED_BYTE, zeros.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  Reset();
  // Reset counted itself, but the first fill is not a restart.
  resets_ = 0;
}

void GlyphAtlas::Reset() {
  glyphs_.clear();
  shelfX_ = shelfY_ = shelfHeight_ = 0;
  ++resets_;
}

const AtlasGlyph* GlyphAtlas::Find(const Font& font, uint32_t codepoint, int pixelSize) {
  pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
  const Key key{&font, codepoint, pixelSize};
  if (const auto it = glyphs_.find(key); it != glyphs_.end()) return &it->second;

  font.RasterizeGlyph(codepoint, static_cast<float>(pixelSize), scratch_);
  AtlasGlyph g;
  g.left = scratch_.left;
  g.top = scratch_.top;
  g.width = scratch_.width;
  g.height = scratch_.height;
  if (g.width > 0 && g.height > 0) {
    if (shelfX_ + g.width + kPadding > kSize) {
      shelfX_ = 0;
      // The next shelf starts past the tallest glyph of this one: a first shelf 30 high moves
      // shelfY_ from 0 to 31, and new glyphs get y = 32.
      shelfY_ += shelfHeight_ + kPadding;
      shelfHeight_ = 0;
    }
    if (shelfY_ + g.height + kPadding > kSize || g.width + kPadding > kSize) return nullptr;
    g.x = shelfX_ + kPadding;
    g.y = shelfY_ + kPadding;
    shelfX_ += g.width + kPadding;
    shelfHeight_ = std::max(shelfHeight_, g.height);
    glBindTexture(GL_TEXTURE_2D, texture_.id());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, g.x, g.y, g.width, g.height, GL_RED, GL_UNSIGNED_BYTE,
                    scratch_.pixels.data());
  }
  return &glyphs_.emplace(key, g).first->second;
}

}  // namespace sy::render
