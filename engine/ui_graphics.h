#pragma once
// UI graphics: what the renderer draws inside a node's RectTransform rect, and
// what pointer hit tests look at (raycastTarget).
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/font.h"
#include "engine/ui_rect.h"

namespace sy {

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};
// Horizontal (0 left, 0.5 centre, 1 right) and vertical (0 bottom, 1 top) fractions.
Vec2 AnchorFractions(TextAnchor anchor);

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

// Base of Image and Text: a tinted element that may take pointer hits.
class Graphic : public Component {
 public:
  Color color;
  bool raycastTarget = true;  // hit by the pointer (blocks what lies below)
  static void Describe(TypeBuilder<Graphic>& t);

  RectTransform* rectTransform() const { return node().GetComponent<RectTransform>(); }
};

class Image : public Graphic {
 public:
  std::string sprite;  // texture name; empty draws a plain rect of `color`
  ImageType type = ImageType::Simple;
  // Sliced: corners of this size (canvas units) keep their size; the rest stretches.
  float border = 0;
  FillMethod fillMethod = FillMethod::Horizontal;
  // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top.
  // Radial360: where the fill starts: 0 bottom, 1 right, 2 top, 3 left.
  int fillOrigin = 0;
  float fillAmount = 1;  // 0..1, used when type is Filled
  bool fillClockwise = true;
  static void Describe(TypeBuilder<Image>& t);

  // fillAmount clamped to 0..1 (NaN reads as 0).
  float fill() const;
  // Horizontal and vertical fills: the visible part of the rect, local units.
  // Other types and methods: the whole rect.
  UIRect FilledRect() const;
};

// One laid-out line of a Text: the bytes [begin, end) of `text`, its width,
// and the pen's start on the baseline in the rect's local units.
struct TextLine {
  size_t begin = 0;
  size_t end = 0;
  float width = 0;
  Vec2 origin{0};
};

// A label. fontSize is the em height in canvas units (see engine/font.h).
// Lines break at '\n' only; text overflows its rect rather than wrapping.
class Text : public Graphic {
 public:
  Text() { raycastTarget = false; }

  std::string text;
  // Path of a TTF file; empty selects DejaVu Sans. With `bold`, a custom font
  // looks for "<name>-Bold<ext>" beside it and keeps the regular face if absent.
  std::string font;
  float fontSize = 36;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool bold = false;
  float lineSpacing = 1;  // multiple of the font's line height
  Color outlineColor{0, 0, 0, 1};
  float outlineWidth = 0;  // canvas units; 0 draws no outline
  static void Describe(TypeBuilder<Text>& t);

  // From real font metrics, headless: the widest line's advance width, and
  // the line count times the line height.
  float preferredWidth() const;
  float preferredHeight() const;
  float lineHeight() const;
  // The face in use (loaded on first use; a missing file is reported once to
  // the world's log and measured by a fixed-width estimate).
  const Font& GetFont() const;
  // Lines with their pen origins for the current rect and alignment. `out` is
  // reused, so a renderer calling this every frame does not allocate.
  void Layout(std::vector<TextLine>& out) const;

 private:
  void Measure() const;

  mutable std::shared_ptr<const Font> font_;
  mutable std::string fontKey_;
  mutable bool fontKeyBold_ = false;
  mutable bool measured_ = false;
  mutable std::string measuredText_;
  mutable float measuredSize_ = 0;
  mutable float measuredSpacing_ = 0;
  mutable const Font* measuredFont_ = nullptr;
  mutable float preferredWidth_ = 0;
  mutable float preferredHeight_ = 0;
};

}  // namespace sy

SY_ENUM_NAMES(sy::TextAnchor, "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft",
              "MiddleCenter", "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight");
SY_ENUM_NAMES(sy::ImageType, "Simple", "Sliced", "Filled");
SY_ENUM_NAMES(sy::FillMethod, "Horizontal", "Vertical", "Radial360");
