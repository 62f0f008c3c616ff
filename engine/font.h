#pragma once
// TrueType fonts: metrics for layout (headless, no GL) and glyph bitmaps for
// the renderer's atlas.
//
// Font size, everywhere in this engine, is the height of the font's em square:
// a size-48 font maps its em (units-per-em) to 48 units. Metrics are returned
// in the same units as the size (canvas units for layout, pixels when the
// renderer passes a pixel size). Ascent-to-descent is taller than the em for
// most fonts (DejaVu Sans: about 1.16 em).
//
// A font that cannot be loaded is still usable: it reports ok() == false with
// an error naming the file, and answers metrics from a fixed-width estimate
// (advance 0.6 em, ascent 0.8 em, descent -0.2 em), so a missing file never
// stops a game or a test run.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sy {

// UTF-8 decoding. Reads one codepoint at `pos` and advances `pos` past it;
// malformed or truncated sequences read as U+FFFD and advance one byte.
uint32_t NextCodepoint(std::string_view text, size_t& pos);

// The engine's default face: DejaVu Sans (regular or bold) from the system fonts.
std::filesystem::path DefaultFontPath(bool bold);

// An 8-bit coverage bitmap of one glyph, rows top to bottom. (left, top) is
// the offset of the bitmap's top-left pixel from the pen position on the
// baseline, y pointing down (so `top` is usually negative).
struct GlyphBitmap {
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
  float advance = 0;  // pen movement after this glyph, in pixels
  std::vector<uint8_t> pixels;
};

class Font {
 public:
  // Loads once per path for the whole process (fonts are immutable). A
  // failed load is cached too: the returned font reports the error.
  static std::shared_ptr<const Font> Load(const std::filesystem::path& path);

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  bool ok() const { return ok_; }
  // Why loading failed, naming the file; empty when ok().
  const std::string& error() const { return error_; }
  const std::filesystem::path& path() const { return path_; }

  // Vertical metrics at `size`; descent is negative (below the baseline).
  float Ascent(float size) const;
  float Descent(float size) const;
  float LineGap(float size) const;
  // Baseline-to-baseline distance: ascent - descent + line gap.
  float LineHeight(float size) const;

  // Advance of one codepoint, and the kerning adjustment between two.
  float Advance(uint32_t codepoint, float size) const;
  float Kerning(uint32_t left, uint32_t right, float size) const;
  // Width of the widest line ('\n' separates lines; '\r' is ignored):
  // advances plus kerning, the distance the pen travels.
  float MeasureWidth(std::string_view utf8, float size) const;
  // Width of one line (no line breaks looked at).
  float MeasureLine(std::string_view utf8, float size) const;
  // Number of lines: 1 + the number of '\n'.
  static int LineCount(std::string_view utf8);

  bool HasGlyph(uint32_t codepoint) const;
  // Renders `codepoint` at an em size of `pixelSize` pixels into `out`
  // (its buffer is reused). Returns false, with an empty bitmap but a valid
  // advance, for a failed font; a glyph without outline (space) gives an
  // empty bitmap and true.
  bool RasterizeGlyph(uint32_t codepoint, float pixelSize, GlyphBitmap& out) const;
  GlyphBitmap RasterizeGlyph(uint32_t codepoint, float pixelSize) const;

 private:
  struct Impl;
  Font();
  float Scale(float size) const;
  int GlyphIndex(uint32_t codepoint) const;
  int AdvanceUnits(int glyph) const;

  std::filesystem::path path_;
  bool ok_ = false;
  std::string error_;
  std::unique_ptr<Impl> impl_;
  int unitsPerEm_ = 1;
  int ascent_ = 0, descent_ = 0, lineGap_ = 0;  // font units
  // Cached for ASCII, the bulk of any game text.
  std::array<int, 128> asciiGlyph_{};
  std::array<int, 128> asciiAdvance_{};
};

}  // namespace sy
