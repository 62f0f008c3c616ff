/*
 * Turns the fields of images and labels into geometry: the part of a rect a fill covers, the size
 * a text wants, and the pen start of each of its lines. Measuring and laying out both take their
 * face from GetFont. The face and the measured sizes are cached in the Text, and since its fields
 * can be written directly, stale entries are found by comparing values on each call.
 */
#include "engine/ui_graphics.h"

#include <algorithm>
#include <cmath>

#include "engine/ui.h"

namespace sy {

Vec2 AnchorFractions(TextAnchor anchor) {
  const int i = static_cast<int>(anchor);
  // Relies on the enum listing three anchors to a row: MiddleRight is 5, so column 2 and row 1
  // give (1, 0.5).
  const int column = i % 3, row = i / 3;  // rows run upper, middle, lower
  return {static_cast<float>(column) * 0.5f, 1.0f - static_cast<float>(row) * 0.5f};
}

// --- Graphic ---

void Graphic::Describe(TypeBuilder<Graphic>& t) {
  t.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget);
}

// --- Image ---

void Image::Describe(TypeBuilder<Image>& t) {
  t.Inherit<Graphic>()
      .Field("sprite", &Image::sprite)
      .Field("imageType", &Image::type)  // "type" names the component in scene files
      .Field("border", &Image::border)
      .Field("fillMethod", &Image::fillMethod)
      .Field("fillOrigin", &Image::fillOrigin)
      .Field("fillAmount", &Image::fillAmount)
      .Field("fillClockwise", &Image::fillClockwise);
}
SY_COMPONENT(Image);

float Image::fill() const {
  // NaN is tested first because std::clamp would hand it straight back.
  return std::isnan(fillAmount) ? 0.0f : std::clamp(fillAmount, 0.0f, 1.0f);
}

UIRect Image::FilledRect() const {
  const RectTransform* rt = rectTransform();
  UIRect r = rt ? rt->rect() : UIRect{};
  if (type != ImageType::Filled) return r;
  const float f = fill();
  if (fillMethod == FillMethod::Horizontal) {
    const float w = r.width * f;
    // With origin 1 the far edge stays put: a rect 200 wide filled to 0.25 moves x by 150 and
    // keeps 50.
    if (fillOrigin == 1) r.x += r.width - w;
    r.width = w;
  } else if (fillMethod == FillMethod::Vertical) {
    const float h = r.height * f;
    if (fillOrigin == 1) r.y += r.height - h;
    r.height = h;
  }
  return r;
}

// --- Text ---

void Text::Describe(TypeBuilder<Text>& t) {
  t.Inherit<Graphic>()
      .Field("text", &Text::text)
      .Field("font", &Text::font)
      .Field("fontSize", &Text::fontSize)
      .Field("alignment", &Text::alignment)
      .Field("bold", &Text::bold)
      .Field("lineSpacing", &Text::lineSpacing)
      .Field("outlineColor", &Text::outlineColor)
      .Field("outlineWidth", &Text::outlineWidth);
}
SY_COMPONENT(Text);

const Font& Text::GetFont() const {
  // Don't hold the returned reference across a change of font or bold: the next call replaces the
  // shared pointer behind it.
  if (!font_ || fontKey_ != font || fontKeyBold_ != bold) {
    font_ = world().System<UISystem>().ResolveFont(font, bold, node());
    fontKey_ = font;
    fontKeyBold_ = bold;
  }
  return *font_;
}

namespace {
float UsableSize(float size) {
  return std::isfinite(size) && size > 0 ? size : 0.0f;
}
float UsableSpacing(float spacing) {
  return std::isfinite(spacing) ? spacing : 1.0f;
}
}  // namespace

void Text::Measure() const {
  const Font& f = GetFont();
  // Bad values are replaced before the comparison below: a NaN never equals itself, so a raw one
  // would force a new measurement on every call.
  const float size = UsableSize(fontSize);
  const float spacing = UsableSpacing(lineSpacing);
  if (measured_ && measuredFont_ == &f && measuredSize_ == size && measuredSpacing_ == spacing &&
      measuredText_ == text)
    return;
  preferredWidth_ = f.MeasureWidth(text, size);
  const int lines = text.empty() ? 0 : Font::LineCount(text);
  preferredHeight_ = static_cast<float>(lines) * f.LineHeight(size) * spacing;
  measured_ = true;
  measuredFont_ = &f;
  measuredSize_ = size;
  measuredSpacing_ = spacing;
  measuredText_ = text;
}

float Text::preferredWidth() const {
  Measure();
  return preferredWidth_;
}

float Text::preferredHeight() const {
  Measure();
  return preferredHeight_;
}

float Text::lineHeight() const {
  return GetFont().LineHeight(UsableSize(fontSize)) * UsableSpacing(lineSpacing);
}

void Text::Layout(std::vector<TextLine>& out) const {
  out.clear();
  if (text.empty()) return;
  const Font& f = GetFont();
  const float size = UsableSize(fontSize);
  const float step = f.LineHeight(size) * UsableSpacing(lineSpacing);
  const RectTransform* rt = rectTransform();
  const UIRect r = rt ? rt->rect() : UIRect{};
  const Vec2 align = AnchorFractions(alignment);
  const float blockHeight = static_cast<float>(Font::LineCount(text)) * step;
  // For a rect from -50 to 50 and a block of 40, middle gives 50 - 60 * 0.5 = 20. A block taller
  // than the rect makes the difference negative, so middle text spills over both edges equally.
  const float top = r.y + r.height - (r.height - blockHeight) * (1.0f - align.y);
  float baseline = top - f.Ascent(size);
  size_t begin = 0;
  while (true) {
    // A trailing newline still yields a last, empty line: for "a\n" the second pass starts at
    // size(), finds nothing and pushes [2, 2).
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    TextLine line;
    line.begin = begin;
    line.end = end;
    line.width = f.MeasureLine(std::string_view(text).substr(begin, end - begin), size);
    line.origin = {r.x + (r.width - line.width) * align.x, baseline};
    out.push_back(line);
    if (end == text.size()) break;
    begin = end + 1;
    baseline -= step;
  }
}

}  // namespace sy
