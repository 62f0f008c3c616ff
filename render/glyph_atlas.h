#pragma once
// Glyph bitmaps of the fonts in use, packed into one single-channel texture.
// Glyphs are rasterised at the pixel size they are drawn at (so text is crisp
// at any window size) and cached by font, codepoint and size. When the atlas
// fills up it starts over; the caller flushes its pending quads first.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/font.h"
#include "render/gl_objects.h"

namespace sy::render {

struct AtlasGlyph {
  // Texel rectangle in the atlas (zero size for blanks like space).
  int x = 0, y = 0, width = 0, height = 0;
  // Bitmap offset from the pen on the baseline, pixels, y down (see GlyphBitmap).
  int left = 0, top = 0;
};

class GlyphAtlas {
 public:
  static constexpr int kSize = 1024;
  // Glyphs larger than this are drawn from this size, scaled up.
  static constexpr int kMaxPixelSize = 160;

  void Create();
  GLuint texture() const { return texture_.id(); }

  // The glyph at `pixelSize` (rounded to whole pixels, at most kMaxPixelSize).
  // Null when it needs a fresh atlas: call Reset() (after drawing what is
  // queued) and ask again.
  const AtlasGlyph* Find(const Font& font, uint32_t codepoint, int pixelSize);
  void Reset();
  size_t glyphCount() const { return glyphs_.size(); }
  int resets() const { return resets_; }

 private:
  struct Key {
    const Font* font;
    uint32_t codepoint;
    int pixelSize;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<const void*>{}(k.font) ^
             (static_cast<size_t>(k.codepoint) * 0x9E3779B97F4A7C15ull) ^
             (static_cast<size_t>(k.pixelSize) << 40);
    }
  };
  gl::Texture texture_;
  std::unordered_map<Key, AtlasGlyph, KeyHash> glyphs_;
  GlyphBitmap scratch_;
  int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
  int resets_ = 0;
};

}  // namespace sy::render
