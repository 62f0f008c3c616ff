/*
 * Decodes UTF-8, loads TrueType files through stb_truetype, and answers layout metrics and glyph
 * bitmaps from them. Load reads a file whole, checks its table directory, lets the rasterizer
 * parse it, then caches vertical metrics and ASCII glyphs before marking the font ok. Metrics are
 * kept in integer font units and converted through Scale at the end. A failed font answers from
 * the fixed-width estimate instead, so ok_ is tested before the parsed data is touched.
 */
#include "engine/font.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>

// Private copy of the rasterizer: static functions, so another module may
// include stb_truetype for itself without clashing symbols.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace sy {
namespace {

// Fixed-width estimate used when a font file is unusable, in ems.
constexpr float kFallbackAdvance = 0.6f;
// With a zero line gap, these two make a fallback line exactly one em high: size 50 gives 40 + 10
// = 50.
constexpr float kFallbackAscent = 0.8f;
constexpr float kFallbackDescent = -0.2f;
constexpr uint32_t kReplacement = 0xFFFD;

// Font files are big-endian; building the value byte by byte works on any host and at any
// alignment. Widening before the shift keeps a high first byte out of the sign bit.
uint32_t ReadU32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t ReadU16(const unsigned char* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// The rasterizer trusts offsets inside the file. Check the table directory
// against the file size so a truncated or foreign file fails cleanly.
std::string CheckTableDirectory(const std::vector<unsigned char>& data, int fontOffset) {
  const size_t size = data.size();
  const auto base = static_cast<size_t>(fontOffset);
  if (base + 12 > size) return "truncated header";
  const unsigned char* p = data.data() + base;
  const uint16_t numTables = ReadU16(p + 4);
  if (numTables == 0) return "no tables";
  // Each directory record takes 16 bytes after the 12-byte header, so 10 tables need 172 bytes
  // from `base`. Passing this makes every `rec` read below stay inside the data.
  if (base + 12 + size_t{numTables} * 16 > size) return "truncated table directory";
  // Tables the rasterizer reads at load, with the bytes it reads from each.
  static constexpr const char* kRequired[] = {"cmap", "head", "hhea", "hmtx", "maxp"};
  // Parallel to kRequired: entry k is the minimum for tag k, so both lists must change together.
  static constexpr uint64_t kMinLength[] = {4, 54, 36, 4, 6};
  bool found[std::size(kRequired)] = {};
  for (uint16_t i = 0; i < numTables; ++i) {
    const unsigned char* rec = p + 12 + size_t{i} * 16;
    // Held in 64 bits so the sum below cannot wrap: 0xFFFFFFF0 + 0x20 would come out as 0x10 in 32
    // bits and pass the check.
    const uint64_t offset = ReadU32(rec + 8);
    const uint64_t length = ReadU32(rec + 12);
    const std::string tag(reinterpret_cast<const char*>(rec), 4);
    if (offset + length > size) return "table '" + tag + "' runs past the end of the file";
    for (size_t k = 0; k < std::size(kRequired); ++k) {
      if (tag != kRequired[k]) continue;
      if (length < kMinLength[k]) return "table '" + tag + "' is too short";
      found[k] = true;
    }
  }
  for (size_t k = 0; k < std::size(kRequired); ++k)
    if (!found[k]) return std::string("missing table '") + kRequired[k] + "'";
  return "";
}

}  // namespace

// `info` keeps a pointer into `data`, so the buffer must not be resized or released while the font
// is in use.
struct Font::Impl {
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
};

// `pos` must be below text.size() on entry, since the first byte is read unchecked. Every path
// moves `pos` forward, so a loop over `pos` ends.
uint32_t NextCodepoint(std::string_view text, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int extra;
  uint32_t cp;
  // Smallest codepoint that needs this sequence length; a lower result is an overlong form and is
  // rejected below.
  uint32_t minimum;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1Fu, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0Fu, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07u, minimum = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  // The last continuation byte sits at pos + extra and must exist. E2 82 at the end of the text
  // fails here (0 + 2 >= 2), and the leftover 82 then reads as a second U+FFFD.
  if (pos + static_cast<size_t>(extra) >= text.size()) {
    ++pos;
    return kReplacement;
  }
  for (int i = 1; i <= extra; ++i) {
    const unsigned char b = byte(pos + static_cast<size_t>(i));
    if ((b & 0xC0) != 0x80) {
      // Skipping only the lead byte keeps the character after a broken sequence: C3 41 reads as
      // U+FFFD, then 'A'.
      ++pos;
      return kReplacement;
    }
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3Fu);
  }
  // Overlong forms, surrogates and values past Unicode are not characters.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += static_cast<size_t>(extra) + 1;
  return cp;
}

std::filesystem::path DefaultFontPath(bool bold) {
  return bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
              : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

Font::Font() : impl_(std::make_unique<Impl>()) {}
Font::~Font() = default;

// The lock is held through reading and parsing, so threads asking for the same path share one
// object, and loads of other paths wait. The key is the path text as given, so two spellings of
// one file are loaded separately.
std::shared_ptr<const Font> Font::Load(const std::filesystem::path& path) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const Font>> cache;
  const std::lock_guard lock(mutex);
  auto& slot = cache[path.string()];
  if (slot) return slot;

  std::shared_ptr<Font> font(new Font());
  font->path_ = path;
  // Leaves ok_ false and stores the font in the cache slot, so later calls return this error
  // without trying the file again.
  const auto fail = [&](const std::string& why) {
    font->error_ = "cannot load font '" + path.string() + "': " + why;
    font->impl_->data.clear();
    slot = font;
    return slot;
  };

  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return fail("file not found or not readable");
  const std::streamoff length = in.tellg();
  if (length < 0) return fail("cannot tell the file size");
  auto& data = font->impl_->data;
  data.resize(static_cast<size_t>(length));
  // The stream was opened at its end so that tellg gave the length; go back before reading.
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(data.data()), length)) return fail("read error");
  if (data.size() < 12) return fail("file too short to be a TrueType font");
  const int offset = stbtt_GetFontOffsetForIndex(data.data(), 0);
  if (offset < 0) return fail("not a TrueType/OpenType font");
  if (const std::string why = CheckTableDirectory(data, offset); !why.empty()) return fail(why);
  if (!stbtt_InitFont(&font->impl_->info, data.data(), offset))
    return fail("unsupported or corrupt font tables");

  const stbtt_fontinfo& info = font->impl_->info;
  font->unitsPerEm_ = ReadU16(data.data() + info.head + 18);  // 'head'.unitsPerEm
  // Scale divides by this value.
  if (font->unitsPerEm_ <= 0) return fail("bad units-per-em in 'head'");
  stbtt_GetFontVMetrics(&info, &font->ascent_, &font->descent_, &font->lineGap_);
  // GlyphIndex, Advance and MeasureLine read these tables directly for codepoints below 128. A
  // character the font lacks gets glyph 0 and that glyph's advance.
  for (uint32_t c = 0; c < 128; ++c) {
    const int g = stbtt_FindGlyphIndex(&info, static_cast<int>(c));
    font->asciiGlyph_[c] = g;
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&info, g, &advance, &bearing);
    font->asciiAdvance_[c] = advance;
  }
  font->ok_ = true;
  slot = font;
  return slot;
}

// With 2048 units per em, size 48 turns an advance of 1024 units into 24. Meaningful only when ok_
// is set.
float Font::Scale(float size) const {
  return size / static_cast<float>(unitsPerEm_);
}

int Font::GlyphIndex(uint32_t codepoint) const {
  if (codepoint < 128) return asciiGlyph_[codepoint];
  return stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(codepoint));
}

int Font::AdvanceUnits(int glyph) const {
  int advance = 0, bearing = 0;
  stbtt_GetGlyphHMetrics(&impl_->info, glyph, &advance, &bearing);
  return advance;
}

float Font::Ascent(float size) const {
  return ok_ ? static_cast<float>(ascent_) * Scale(size) : kFallbackAscent * size;
}
float Font::Descent(float size) const {
  return ok_ ? static_cast<float>(descent_) * Scale(size) : kFallbackDescent * size;
}
float Font::LineGap(float size) const {
  return ok_ ? static_cast<float>(lineGap_) * Scale(size) : 0.0f;
}
float Font::LineHeight(float size) const {
  return Ascent(size) - Descent(size) + LineGap(size);
}

bool Font::HasGlyph(uint32_t codepoint) const {
  return ok_ && GlyphIndex(codepoint) != 0;
}

float Font::Advance(uint32_t codepoint, float size) const {
  if (!ok_) return kFallbackAdvance * size;
  const int units =
      codepoint < 128 ? asciiAdvance_[codepoint] : AdvanceUnits(GlyphIndex(codepoint));
  return static_cast<float>(units) * Scale(size);
}

float Font::Kerning(uint32_t left, uint32_t right, float size) const {
  if (!ok_) return 0;
  return static_cast<float>(
             stbtt_GetGlyphKernAdvance(&impl_->info, GlyphIndex(left), GlyphIndex(right))) *
         Scale(size);
}

float Font::MeasureLine(std::string_view utf8, float size) const {
  // Summed in font units, scaled once: no rounding drift along long labels.
  int64_t units = 0;
  int count = 0;
  // -1 means no glyph came before; 0 cannot serve, as it is a real glyph index.
  int previous = -1;
  for (size_t pos = 0; pos < utf8.size();) {
    const uint32_t cp = NextCodepoint(utf8, pos);
    // `previous` is left alone, so the characters on either side of a skipped one are still kerned
    // as neighbours.
    if (cp == '\r' || cp == '\n') continue;
    ++count;
    if (!ok_) continue;
    const int glyph = GlyphIndex(cp);
    units += cp < 128 ? asciiAdvance_[cp] : AdvanceUnits(glyph);
    if (previous >= 0) units += stbtt_GetGlyphKernAdvance(&impl_->info, previous, glyph);
    previous = glyph;
  }
  // Counts codepoints, not bytes: three characters at size 10 give 3 * 0.6 * 10 = 18.
  if (!ok_) return static_cast<float>(count) * kFallbackAdvance * size;
  return static_cast<float>(units) * Scale(size);
}

float Font::MeasureWidth(std::string_view utf8, float size) const {
  float widest = 0;
  size_t start = 0;
  while (true) {
    const size_t end = utf8.find('\n', start);
    const std::string_view line =
        utf8.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    widest = std::max(widest, MeasureLine(line, size));
    if (end == std::string_view::npos) break;
    // After a trailing '\n' this equals the text size, which substr accepts; the last line is then
    // empty and measures 0.
    start = end + 1;
  }
  return widest;
}

int Font::LineCount(std::string_view utf8) {
  int lines = 1;
  for (const char c : utf8)
    if (c == '\n') ++lines;
  return lines;
}

// `out` is reset before anything can fail, so a reused bitmap does not keep the previous glyph.
// Clearing the pixels keeps their capacity.
bool Font::RasterizeGlyph(uint32_t codepoint, float pixelSize, GlyphBitmap& out) const {
  out.width = out.height = out.left = out.top = 0;
  out.pixels.clear();
  out.advance = Advance(codepoint, pixelSize);
  if (!ok_ || pixelSize <= 0) return false;
  const int glyph = GlyphIndex(codepoint);
  const float scale = Scale(pixelSize);
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // The box is relative to the pen on the baseline, with x1 and y1 exclusive: (1, -9) to (7, 0)
  // gives a 6 by 9 bitmap with left 1 and top -9.
  stbtt_GetGlyphBitmapBox(&impl_->info, glyph, scale, scale, &x0, &y0, &x1, &y1);
  if (x1 <= x0 || y1 <= y0) return true;  // no outline (space)
  out.width = x1 - x0;
  out.height = y1 - y0;
  out.left = x0;
  out.top = y0;
  out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
  // The stride equals the width, so rows are packed without padding.
  stbtt_MakeGlyphBitmap(&impl_->info, out.pixels.data(), out.width, out.height, out.width, scale,
                        scale, glyph);
  return true;
}

GlyphBitmap Font::RasterizeGlyph(uint32_t codepoint, float pixelSize) const {
  GlyphBitmap out;
  RasterizeGlyph(codepoint, pixelSize, out);
  return out;
}

}  // namespace sy
