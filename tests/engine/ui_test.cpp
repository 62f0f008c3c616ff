// UI layer: canvas scaling, rect layout, text metrics, pointer hits and clicks.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/input.h"
#include "engine/sinks.h"
#include "engine/ui.h"

// An independent reading of the font, to check our measurements against.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace sy {
namespace {

constexpr float kFrame = 1.0f / 60;
// Used for both anchors and the pivot, which centres a rect on its parent when its position is
// zero.
const Vec2 kMid{0.5f, 0.5f};

// The defaults give a 100 x 100 rect centred on its parent. The size goes into sizeDelta, so once
// the anchors are apart it is added to the span between them: anchors 0 to 1 with -40 under a 1080
// wide parent give 1040.
struct RectFields {
  Vec2 anchorMin{0.5f}, anchorMax{0.5f}, pivot{0.5f}, position{0}, size{100};
};

Node* MakeCanvas(World& w, const char* name = "Canvas", int sortOrder = 0) {
  Node* n = w.CreateNode(name);
  n->AddComponent<Canvas>()->sortOrder = sortOrder;
  return n;
}

Node* MakeRect(World& w, Node* parent, const RectFields& s, const char* name = "Rect") {
  Node* n = w.CreateNode(name, parent);
  auto* rt = n->AddComponent<RectTransform>();
  rt->anchorMin = s.anchorMin;
  rt->anchorMax = s.anchorMax;
  rt->pivot = s.pivot;
  rt->anchoredPosition = s.position;
  rt->sizeDelta = s.size;
  return n;
}

// The Image gives the pointer something to hit, and the Button turns the hit into a click. The
// listener keeps the pointer to the counter, so the counter must still be alive at each tick that
// can deliver a click.
Node* MakeButton(World& w, Node* parent, const RectFields& s, int* clicks, const char* name) {
  Node* n = MakeRect(w, parent, s, name);
  n->AddComponent<Image>();
  n->AddComponent<Button>()->AddListener([clicks] { ++*clicks; });
  return n;
}

void ExpectRect(const UIRect& r, const UIRect& expected, float eps = 1e-3f) {
  EXPECT_NEAR(r.x, expected.x, eps);
  EXPECT_NEAR(r.y, expected.y, eps);
  EXPECT_NEAR(r.width, expected.width, eps);
  EXPECT_NEAR(r.height, expected.height, eps);
}

// Takes pixels, with y growing upwards from the bottom of the screen. The event is only queued,
// and the tick handles it, so on return the press has been dealt with and the pointer is still
// held down.
void Press(World& w, Vec2 at) {
  w.input().QueuePointerDown(at);
  w.Tick(kFrame);
}
// The move is queued before the release so that the pointer is already at the new place when it
// goes up. This lets a test press in one place and let go in another.
void Release(World& w, Vec2 at) {
  w.input().QueuePointerMove(at);
  w.input().QueuePointerUp(at);
  w.Tick(kFrame);
}

// --- canvas ---

TEST(UiCanvas, ScaleFactorAndConversionFollowTheScreen) {
  struct Case {
    int width, height;
    float match, scale;
  };
  // Match blends the width ratio and the height ratio by their powers. For 1280 x 720, match 0
  // takes the width alone (1.185), match 1 the height alone (0.375), and 0.5 the root of their
  // product, sqrt(0.4444) = 0.6667.
  const Case cases[] = {
      {1080, 1920, 0.5f, 1.0f},
      {540, 960, 0.5f, 0.5f},
      {1920, 1080, 0.5f, 1.0f},  // sqrt(1920/1080 * 1080/1920)
      {1280, 720, 0.0f, 1280.0f / 1080},
      {1280, 720, 1.0f, 720.0f / 1920},
      {1280, 720, 0.5f, std::sqrt(1280.0f / 1080 * 720.0f / 1920)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " match " << c.match);
    World w;
    w.input().SetScreenSize(c.width, c.height);
    Node* root = MakeCanvas(w);
    Canvas* canvas = root->GetComponent<Canvas>();
    canvas->matchWidthOrHeight = c.match;
    const Vec2 screen(c.width, c.height);
    EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-5f);
    // The size is in canvas units: 1280 x 720 pixels at scale 0.6667 is a canvas of 1920 x 1080.
    EXPECT_NEAR(canvas->size().x, screen.x / c.scale, 1e-2f);
    EXPECT_NEAR(canvas->size().y, screen.y / c.scale, 1e-2f);
    // Canvas-local points have their origin at the screen centre.
    const Vec2 centre = canvas->ScreenToCanvas(screen * 0.5f);
    EXPECT_NEAR(centre.x, 0, 1e-3f);
    EXPECT_NEAR(centre.y, 0, 1e-3f);
    const Vec2 corner = canvas->ScreenToCanvas({0, 0});
    EXPECT_NEAR(corner.x, -canvas->size().x / 2, 1e-2f);
    EXPECT_NEAR(corner.y, -canvas->size().y / 2, 1e-2f);
    // A point away from the centre and off the diagonal, so that a swapped axis or a lost offset
    // in either conversion would show.
    const Vec2 back = canvas->CanvasToScreen(canvas->ScreenToCanvas({123, 456}));
    EXPECT_NEAR(back.x, 123, 1e-3f);
    EXPECT_NEAR(back.y, 456, 1e-3f);
    // The full-screen rect covers the screen in pixels.
    ExpectRect(canvas->rectTransform().GetScreenRect(), {0, 0, screen.x, screen.y}, 1e-2f);
  }
}

TEST(UiCanvas, OneCanvasFollowsEachChangeOfTheScreenAndItsFields) {
  // The same canvas through a series of changes: each answer is the one a fresh canvas gives.
  struct Step {
    int width, height;
    Vec2 reference;
    float match;
  };
  // The steps change the screen, then match, then the reference, then screen and match together,
  // and the last one repeats its predecessor. Steps two and three both scale by 0.5; step four
  // gives 960 / 1280 = 0.75 and a canvas of 720 x 1280.
  const Step steps[] = {
      {1080, 1920, {1080, 1920}, 0.5f}, {540, 960, {1080, 1920}, 0.5f},
      {540, 960, {1080, 1920}, 1.0f},   {540, 960, {720, 1280}, 1.0f},
      {1280, 720, {720, 1280}, 0.0f},   {1280, 720, {720, 1280}, 0.0f},
  };
  World w;
  Node* root = MakeCanvas(w);
  Canvas* canvas = root->GetComponent<Canvas>();
  const auto* panel =
      MakeRect(w, MakeRect(w, root, {}, "Frame"), {}, "Panel")->GetComponent<RectTransform>();
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " match " << s.match);
    w.input().SetScreenSize(s.width, s.height);
    canvas->referenceResolution = s.reference;
    canvas->matchWidthOrHeight = s.match;
    // The expected scale comes from the step's own numbers passed as arguments, not from the
    // canvas, so a value the canvas failed to refresh cannot match it by accident.
    const float scale = Canvas::ScaleFactorFor(Vec2(s.width, s.height), s.reference, s.match);
    const Vec2 size = Vec2(s.width, s.height) / scale;
    // Asked first, a rect deeper in the tree lays out the canvas in its own pass.
    const RectTransform::CanvasAndSize found = panel->canvasWithSize();
    EXPECT_EQ(found.canvas, canvas);
    EXPECT_FLOAT_EQ(found.size.x, size.x);
    EXPECT_FLOAT_EQ(found.size.y, size.y);
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), scale);
    // Compared exactly: the rect and the canvas must report the very same size, while the checks
    // above allow for rounding in the expected value.
    EXPECT_EQ(canvas->size(), found.size);
  }
  // A rect with no canvas above it answers with a null canvas and a zero size, so a caller has to
  // test the canvas before using or dividing by the size.
  Node* loose = w.CreateNode("Loose");
  const RectTransform::CanvasAndSize none =
      MakeRect(w, loose, {})->GetComponent<RectTransform>()->canvasWithSize();
  EXPECT_EQ(none.canvas, nullptr);
  EXPECT_EQ(none.size, Vec2(0));
}

TEST(UiCanvas, BadReferenceResolutionIsReportedAndReplaced) {
  World w;
  w.input().SetScreenSize(540, 960);
  Canvas* canvas = MakeCanvas(w, "HUD")->GetComponent<Canvas>();
  canvas->referenceResolution = {0, 1920};
  // A width of 0 would mean dividing by zero. The result is what a 1080 x 1920 reference gives at
  // 540 x 960, where both ratios are 0.5 and match makes no difference.
  EXPECT_NEAR(canvas->scaleFactor(), 0.5f, 1e-6f);
  (void)canvas->scaleFactor();
  // The scale was asked for twice, yet there is one line: the report must not repeat with each
  // query, or a bad field would fill the log.
  ASSERT_EQ(w.log().Count(), 1u);
  EXPECT_NE(w.log().Lines()[0].find("HUD"), std::string::npos);
  EXPECT_NE(w.log().Lines()[0].find("referenceResolution"), std::string::npos);
}

// --- rect layout ---

TEST(UiRect, AnchorsAndPivotPlaceTheRect) {
  struct Case {
    const char* name;
    RectFields fields;
    UIRect screen;  // at 540 x 960: half a pixel per canvas unit
  };
  // Worked through for the bottom strip: the width is 1080 - 20 = 1060 units, and the right edge,
  // where the pivot is, lies at 1080 - 10 = 1070. The left edge is therefore at 10 and the bottom
  // at 5, which halve to 5 and 2.5 pixels.
  const Case cases[] = {
      {"centre",
       {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 20}, {100, 50}},
       {270 - 20, 480 - 2.5f, 50, 25}},
      {"top-left corner", {{0, 1}, {0, 1}, {0, 1}, {20, -30}, {200, 100}}, {10, 895, 100, 50}},
      {"stretch with margins",
       {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -60}},
       {10, 15, 520, 930}},
      {"bottom strip, pivot bottom-right",
       {{0, 0}, {1, 0}, {1, 0}, {-10, 5}, {-20, 80}},
       {5, 2.5f, 530, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.input().SetScreenSize(540, 960);
    Node* canvas = MakeCanvas(w);
    const RectTransform* rt = MakeRect(w, canvas, c.fields)->GetComponent<RectTransform>();
    ExpectRect(rt->GetScreenRect(), c.screen);
    // rect() is in canvas units, twice the pixels here, and is measured from the pivot. Its x is
    // thus 0 for a pivot on the left edge and minus the whole width for one on the right.
    EXPECT_NEAR(rt->rect().width, c.screen.width * 2, 1e-3f);
    EXPECT_NEAR(rt->rect().x, -c.fields.pivot.x * rt->rect().width, 1e-3f);
    // Both points share a y inside the rect and lie one pixel to either side of its left edge, so
    // x alone decides.
    EXPECT_TRUE(rt->RectangleContainsScreenPoint({c.screen.x + 1, c.screen.y + 1}));
    EXPECT_FALSE(rt->RectangleContainsScreenPoint({c.screen.x - 1, c.screen.y + 1}));
  }
}

TEST(UiRect, LayoutFollowsScreenParentsScaleAndMoves) {
  World w;
  w.input().SetScreenSize(1080, 1920);
  Node* canvas = MakeCanvas(w);
  Node* panel = MakeRect(w, canvas, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-80, -80}}, "Panel");
  Node* icon = MakeRect(w, panel, {{0, 1}, {0, 1}, {0.5f, 0.5f}, {50, -50}, {100, 100}}, "Icon");
  auto* panelRt = panel->GetComponent<RectTransform>();
  auto* iconRt = icon->GetComponent<RectTransform>();
  // The panel keeps a margin of 40, so its top-left corner is at (40, 1880). The icon's centre is
  // 50 in and 50 down from there, at (90, 1830), and half its size is 50.
  ExpectRect(iconRt->GetScreenRect(), {40, 1780, 100, 100});

  // A new screen size reaches the grandchild through its parent.
  const uint64_t before = iconRt->layoutStamp();
  w.input().SetScreenSize(540, 960);
  // Nothing ticks or reads a rect between the resize and this line, so asking for the stamp has to
  // notice the new screen size by itself.
  EXPECT_NE(iconRt->layoutStamp(), before);
  ExpectRect(iconRt->GetScreenRect(), {20, 890, 50, 50});
  ExpectRect(panelRt->GetScreenRect(), {20, 20, 500, 920});

  // The node's own scale applies around its pivot (a coin pulse).
  icon->SetLocalScale({1.2f, 1.2f, 1.2f});
  // The pivot is the centre of the 50 pixel icon, 20 + 25 = 45 and 890 + 25 = 915. Scaled by 1.2
  // the icon is 60 wide, 30 to each side.
  ExpectRect(iconRt->GetScreenRect(), {45 - 30, 915 - 30, 60, 60});
  Mat4 toScreen;
  ASSERT_TRUE(iconRt->LocalToScreenMatrix(toScreen));
  // rect() leaves the node's scale out and the matrix brings it in: the local corner (50, 50)
  // becomes 60 units, or 30 pixels, from the pivot at (45, 915).
  const Vec4 corner = toScreen * Vec4(iconRt->rect().max(), 0, 1);
  EXPECT_NEAR(corner.x, 75, 1e-3f);
  EXPECT_NEAR(corner.y, 945, 1e-3f);
  icon->SetLocalScale({1, 1, 1});

  // Moving the node by code is kept and read back as the anchored position.
  icon->SetLocalPosition(icon->localPosition() + Vec3(10, 0, 0));
  // Ten canvas units are five pixels at this scale, so x goes from 20 to 25.
  ExpectRect(iconRt->GetScreenRect(), {25, 890, 50, 50});
  EXPECT_NEAR(iconRt->anchoredPosition.x, 60, 1e-3f);
  // ... and survives a later resize of the parent, relative to its anchors.
  panelRt->sizeDelta = {-120, -80};
  // The panel is now 960 wide and its left edge moves from 40 to 60 units. The icon keeps its 60
  // units from that edge, so it shifts by 20 units, or 10 pixels, from 25 to 35.
  ExpectRect(iconRt->GetScreenRect(), {35, 890, 50, 50});

  // Changing anchors invalidates the cached rect.
  iconRt->anchorMin = {0, 0};
  iconRt->anchorMax = {1, 0};
  // sizeDelta is still 100, but with the anchors spread over the parent's width it is added to the
  // 960 of the panel instead of being the width itself.
  EXPECT_NEAR(iconRt->rect().width, 960 + 100, 1e-3f);
}

// --- text metrics ---

TEST(UiFont, DigitsMeasureAsTheFontsAdvanceWidths) {
  // Expected value read straight from the font file, em-size convention.
  std::ifstream in(DefaultFontPath(false), std::ios::binary | std::ios::ate);
  ASSERT_TRUE(in) << "fonts-dejavu-core is needed";
  // The file was opened at its end, so tellg gives its length. The stream has to be checked first,
  // because on a failed one tellg returns -1, which would become a huge size here.
  std::vector<unsigned char> data(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  stbtt_fontinfo info;
  // The font info points into the buffer and does not copy it, so data must stay alive and
  // unchanged while info is used.
  ASSERT_TRUE(stbtt_InitFont(&info, data.data(), 0));
  const float scale = stbtt_ScaleForMappingEmToPixels(&info, 48);
  float expected = 0;
  const char* digits = "12345";
  for (int i = 0; digits[i]; ++i) {
    int advance, bearing;
    stbtt_GetCodepointHMetrics(&info, digits[i], &advance, &bearing);
    expected += static_cast<float>(advance) * scale;
    // Kerning belongs to a pair of neighbours, so the last digit adds none. Without this test the
    // string's terminator would be looked up as its partner.
    if (digits[i + 1])
      expected +=
          static_cast<float>(stbtt_GetCodepointKernAdvance(&info, digits[i], digits[i + 1])) *
          scale;
  }
  const auto font = Font::Load(DefaultFontPath(false));
  ASSERT_TRUE(font->ok()) << font->error();
  EXPECT_NEAR(font->MeasureWidth("12345", 48), expected, 1e-3f);
  // The em convention, not the ascent-to-descent one (that would give about 131).
  EXPECT_GT(expected, 145);
  EXPECT_LT(expected, 160);
  // Kerning pairs tighten the measure ("AV" is kerned in DejaVu Sans).
  EXPECT_LT(font->MeasureWidth("AV", 48), font->Advance('A', 48) + font->Advance('V', 48) - 1);
  // Kerning is signed and negative for this pair, so it is added to the advances, not subtracted.
  EXPECT_NEAR(font->MeasureWidth("AV", 48),
              font->Advance('A', 48) + font->Advance('V', 48) + font->Kerning('A', 'V', 48), 1e-3f);
  // Descent is negative, as it lies below the baseline, so subtracting it adds its depth to the
  // line height.
  EXPECT_NEAR(font->LineHeight(48), font->Ascent(48) - font->Descent(48) + font->LineGap(48),
              1e-4f);
  EXPECT_GT(font->Ascent(48), 40);
  EXPECT_LT(font->Descent(48), 0);
}

TEST(UiText, PreferredSizeGrowsWithTextSizeAndWeight) {
  World w;
  Node* canvas = MakeCanvas(w);
  Text* label = MakeRect(w, canvas, {})->AddComponent<Text>();
  label->fontSize = 48;
  label->text = "1";
  const float one = label->preferredWidth();
  label->text = "12345";
  const float five = label->preferredWidth();
  EXPECT_GT(one, 0);
  // Five digits measure close to five times one; the bound of four leaves room for a different
  // advance or kerning.
  EXPECT_GT(five, 4 * one);
  label->fontSize = 96;
  EXPECT_NEAR(label->preferredWidth(), 2 * five, 1e-3f);
  label->fontSize = 48;
  label->bold = true;
  EXPECT_GT(label->preferredWidth(), five * 1.05f);
  // Back to the regular weight, since the width in five was measured with it.
  label->bold = false;
  // Lines: the widest one sets the width, each adds a line height.
  label->text = "12\n12345\n1";
  EXPECT_NEAR(label->preferredWidth(), five, 1e-3f);
  // The last line counts with its full height, line gap included, just like the others.
  EXPECT_NEAR(label->preferredHeight(), 3 * label->GetFont().LineHeight(48), 1e-3f);
  label->text = "";
  // Empty text has no lines at all, so its height is 0 and not that of one line.
  EXPECT_EQ(label->preferredWidth(), 0);
  EXPECT_EQ(label->preferredHeight(), 0);
  EXPECT_EQ(w.log().Count(), 0u);
}

TEST(UiText, LayoutAlignsLinesInTheRect) {
  World w;
  Node* canvas = MakeCanvas(w);
  // With the pivot at the lower left, line origins are measured from that corner and run from 0 to
  // 400 across and 0 to 200 up.
  Text* label = MakeRect(w, canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {400, 200}})
                    ->AddComponent<Text>();
  label->fontSize = 40;
  label->text = "ab\nabcd";
  const Font& f = label->GetFont();
  std::vector<TextLine> lines;
  label->alignment = TextAnchor::UpperLeft;
  label->Layout(lines);
  ASSERT_EQ(lines.size(), 2u);
  // begin and end are byte offsets into the whole text, with the line break in neither line: here
  // the second line covers bytes 3 up to, but not including, 7.
  EXPECT_EQ(label->text.substr(lines[1].begin, lines[1].end - lines[1].begin), "abcd");
  EXPECT_NEAR(lines[0].origin.x, 0, 1e-3f);
  EXPECT_NEAR(lines[0].origin.y, 200 - f.Ascent(40), 1e-3f);
  EXPECT_NEAR(lines[1].origin.y, lines[0].origin.y - f.LineHeight(40), 1e-3f);
  label->alignment = TextAnchor::LowerRight;
  // The same vector is passed again, so Layout has to replace its contents. Were lines appended,
  // lines[1] would still be the left-aligned one.
  label->Layout(lines);
  EXPECT_NEAR(lines[1].origin.x + lines[1].width, 400, 1e-3f);
  // The block of two lines stands on the bottom edge, its top at two line heights. The first
  // baseline is an ascent below that top, and the second one line height lower.
  EXPECT_NEAR(lines[1].origin.y, f.LineHeight(40) * 2 - f.Ascent(40) - f.LineHeight(40), 1e-3f);
}

TEST(UiFont, MissingOrBrokenFontIsReportedOnceAndEstimated) {
  const auto dir = std::filesystem::temp_directory_path() / "sy_ui_test_fonts";
  std::filesystem::create_directories(dir);
  // A real font cut short: its table directory points past the end.
  const auto truncated = dir / "Truncated.ttf";
  {
    std::ifstream in(DefaultFontPath(false), std::ios::binary);
    std::vector<char> head(4000);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // gcount limits the write to the bytes that were really read. The temporary stream closes at
    // the end of the statement, so the file is complete before a label loads it.
    std::ofstream(truncated, std::ios::binary).write(head.data(), in.gcount());
  }
  const auto garbage = dir / "Garbage.ttf";
  std::ofstream(garbage, std::ios::binary) << "this is not a font at all";

  for (const auto& path : {dir / "Missing.ttf", truncated, garbage}) {
    SCOPED_TRACE(path.string());
    World w;
    Node* canvas = MakeCanvas(w);
    Text* a = MakeRect(w, canvas, {}, "A")->AddComponent<Text>();
    Text* b = MakeRect(w, canvas, {}, "B")->AddComponent<Text>();
    // Two labels share each bad path, so that the single log line below shows the report is made
    // per font and not per label.
    for (Text* t : {a, b}) {
      t->font = path.string();
      t->fontSize = 50;
      t->text = "12345";
    }
    EXPECT_FALSE(a->GetFont().ok());
    // Without a usable font each character counts as 0.6 of the font size: 5 * 0.6 * 50 = 150.
    // Layout can go on, but there is no glyph to draw.
    EXPECT_NEAR(a->preferredWidth(), 5 * 0.6f * 50, 1e-3f);
    EXPECT_NEAR(b->preferredWidth(), 5 * 0.6f * 50, 1e-3f);
    EXPECT_GT(a->preferredHeight(), 0);
    GlyphBitmap glyph;
    EXPECT_FALSE(a->GetFont().RasterizeGlyph('1', 32, glyph));
    ASSERT_EQ(w.log().Count(), 1u);
    EXPECT_NE(w.log().Lines()[0].find(path.string()), std::string::npos) << w.log().Lines()[0];
  }
  std::filesystem::remove_all(dir);
}

TEST(UiFont, Utf8DecodesAndReplacesMalformedBytes) {
  struct Case {
    const char* bytes;
    std::vector<uint32_t> codepoints;
  };
  // A malformed sequence gives one U+FFFD for each of its bytes, not one for the whole, and
  // decoding resumes at the very next byte, which is why the 'x' and 'z' after bad bytes survive.
  const Case cases[] = {
      {"a\xC3\xA9\xE2\x82\xAC", {'a', 0xE9, 0x20AC}},
      {"\xF0\x9F\x98\x80!", {0x1F600, '!'}},
      {"\xE2\x82", {0xFFFD, 0xFFFD}},              // truncated
      {"\xC0\xAFx", {0xFFFD, 0xFFFD, 'x'}},        // overlong
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // surrogate
      {"\xFF\x80z", {0xFFFD, 0xFFFD, 'z'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string_view s(c.bytes);
    std::vector<uint32_t> got;
    // NextCodepoint moves pos forward itself. It has to do so on malformed input too, or this loop
    // would not end.
    for (size_t pos = 0; pos < s.size();) got.push_back(NextCodepoint(s, pos));
    EXPECT_EQ(got, c.codepoints);
  }
}

TEST(UiFont, RasterizesGlyphsForTheAtlas) {
  const auto font = Font::Load(DefaultFontPath(true));
  ASSERT_TRUE(font->ok());
  GlyphBitmap a;
  ASSERT_TRUE(font->RasterizeGlyph('A', 32, a));
  EXPECT_GT(a.width, 10);
  EXPECT_GT(a.height, 15);
  EXPECT_LE(a.height, 32);
  EXPECT_LT(a.top, 0);  // drawn above the baseline
  EXPECT_EQ(a.pixels.size(), static_cast<size_t>(a.width * a.height));
  // Some pixel must be nearly fully covered, which a bitmap of the right size left blank would
  // fail.
  EXPECT_GT(*std::max_element(a.pixels.begin(), a.pixels.end()), 200);
  EXPECT_NEAR(a.advance, font->Advance('A', 32), 1e-4f);
  GlyphBitmap space;
  // A space succeeds without any pixels, so success does not mean there is something to copy into
  // an atlas; the advance still counts.
  EXPECT_TRUE(font->RasterizeGlyph(' ', 32, space));
  EXPECT_TRUE(space.pixels.empty());
  EXPECT_GT(space.advance, 0);
}

// --- pointer hits and clicks ---

TEST(UiPointer, OverUiOnlyOverActiveRaycastTargets) {
  World w;
  w.input().SetScreenSize(540, 960);
  Node* canvas = MakeCanvas(w);
  // Image in the lower-left quarter of the screen, label in the upper-right one.
  Node* image = MakeRect(w, canvas, {{0, 0}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, "Img");
  image->AddComponent<Image>();
  Node* label = MakeRect(w, canvas, {{0.5f, 0.5f}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, "Txt");
  label->AddComponent<Text>()->text = "Level1";
  UISystem& ui = w.System<UISystem>();

  // The press also sets the pointer position that IsPointerOverUI uses when called without a
  // point.
  Press(w, {100, 100});
  EXPECT_TRUE(ui.IsPointerOverUI());
  EXPECT_FALSE(ui.IsPointerOverUI({400, 800}));  // text is not a target by default
  EXPECT_FALSE(ui.IsPointerOverUI({400, 100}));  // nothing there
  // No tick follows this or the changes below: each query must see the current fields. Every
  // switch is put back before the next is tried, so one cause at a time explains the answer.
  label->GetComponent<Text>()->raycastTarget = true;
  EXPECT_TRUE(ui.IsPointerOverUI({400, 800}));
  image->GetComponent<Image>()->raycastTarget = false;
  EXPECT_FALSE(ui.IsPointerOverUI());
  image->GetComponent<Image>()->raycastTarget = true;
  image->SetActive(false);
  EXPECT_FALSE(ui.IsPointerOverUI());
  image->SetActive(true);
  canvas->GetComponent<Canvas>()->SetEnabled(false);
  EXPECT_FALSE(ui.IsPointerOverUI());
}

TEST(UiClick, FiresOnPressAndReleaseOnTheSameInteractableButton) {
  struct Case {
    const char* name;
    Vec2 press, release;
    bool interactable;
    int clicks;
  };
  // The button is 200 x 100 around (540, 960), so it spans x from 440 to 640: onEdge, 50 to the
  // right of the centre, is still on it, and off is well outside.
  const Vec2 on{540, 960}, off{100, 100}, onEdge{590, 960};
  const Case cases[] = {
      {"press and release on it", on, onEdge, true, 1},
      {"released elsewhere", on, off, true, 0},
      {"pressed elsewhere, released on it", off, on, true, 0},
      {"not interactable", on, on, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    Node* canvas = MakeCanvas(w);
    int clicks = 0;
    Node* button = MakeButton(w, canvas, {kMid, kMid, kMid, {0, 0}, {200, 100}}, &clicks, "B");
    Button* b = button->GetComponent<Button>();
    b->interactable = c.interactable;
    Press(w, c.press);
    // Being pressed needs both a press on the button and interactable; releasing on it later does
    // not make up for a press elsewhere.
    EXPECT_EQ(b->pressed(), c.press == on && c.interactable);
    EXPECT_EQ(b->state(), !c.interactable ? ButtonState::Disabled
                          : b->pressed()  ? ButtonState::Pressed
                                          : ButtonState::Normal);
    Release(w, c.release);
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_FALSE(b->pressed());
    w.Tick(kFrame);
    EXPECT_EQ(clicks, c.clicks);  // once per click, not per frame
  }
}

TEST(UiClick, TapWithinOneFrameClicks) {
  World w;
  Node* canvas = MakeCanvas(w);
  int clicks = 0;
  MakeButton(w, canvas, {kMid, kMid, kMid, {0, 0}, {200, 100}}, &clicks, "B");
  // Both events are waiting when the tick starts, so they must be handled in order. Looking only
  // at the pointer's final state would miss the tap.
  w.input().QueuePointerDown({540, 960});
  w.input().QueuePointerUp({540, 960});
  w.Tick(kFrame);
  EXPECT_EQ(clicks, 1);
}

TEST(UiClick, TopmostElementTakesThePress) {
  World w;
  Node* lower = MakeCanvas(w, "Lower", 0);
  const RectFields middle{kMid, kMid, kMid, {0, 0}, {300, 300}};
  int first = 0, second = 0;
  // Both buttons have the same rect and parent, so sibling order alone decides: the later one is
  // on top.
  MakeButton(w, lower, middle, &first, "First");
  Node* top = MakeButton(w, lower, middle, &second, "Second");
  // A label over the later button does not block it.
  Node* caption = MakeRect(w, top, {{0, 0}, {1, 1}, kMid, {0, 0}, {0, 0}}, "Caption");
  // The caption fills the button, but text is no raycast target by default, so the press goes
  // through to the button below.
  caption->AddComponent<Text>()->text = "500";
  Press(w, {540, 960});
  Release(w, {540, 960});
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);

  // Reordering siblings changes which one is on top.
  top->SetAsFirstSibling();
  Press(w, {540, 960});
  Release(w, {540, 960});
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);

  // A canvas with a higher sort order covers both, even when it comes first in
  // scene order; an image without a button still takes the press.
  Node* overlay = MakeCanvas(w, "Overlay", 5);
  overlay->SetAsFirstSibling();
  MakeRect(w, overlay, middle, "Blocker")->AddComponent<Image>();
  Press(w, {540, 960});
  EXPECT_TRUE(w.System<UISystem>().IsPointerOverUI());
  Release(w, {540, 960});
  // The counters run through the whole test. The sum is still 2, so neither button received the
  // click that the overlay took.
  EXPECT_EQ(first + second, 2);
  // Now below the lower canvas with its order of 0, the overlay no longer covers the buttons, and
  // the next click reaches First, which is still on top of Second.
  overlay->GetComponent<Canvas>()->sortOrder = -1;
  Press(w, {540, 960});
  Release(w, {540, 960});
  EXPECT_EQ(first, 2);
}

// --- layout controllers ---

TEST(UiLayout, FitterKeepsTheBackgroundAsWideAsItsContent) {
  World w;
  Node* canvas = MakeCanvas(w);
  // Coin display: a row (icon + label) whose width follows the label.
  Node* row = MakeRect(w, canvas, {{0, 1}, {0, 1}, {0, 1}, {30, -30}, {10, 60}}, "CoinBG");
  row->AddComponent<Image>();
  auto* group = row->AddComponent<HorizontalLayoutGroup>();
  group->paddingLeft = 10;
  group->paddingRight = 20;
  group->spacing = 5;
  group->childAlignment = TextAnchor::MiddleLeft;
  row->AddComponent<ContentSizeFitter>()->horizontalFit = FitMode::PreferredSize;
  MakeRect(w, row, {kMid, kMid, kMid, {0, 0}, {50, 50}}, "Icon")->AddComponent<Image>();
  Node* labelNode = MakeRect(w, row, {kMid, kMid, kMid, {0, 0}, {10, 60}}, "Coin");
  Text* label = labelNode->AddComponent<Text>();
  label->fontSize = 48;
  label->bold = true;
  labelNode->AddComponent<ContentSizeFitter>()->horizontalFit = FitMode::PreferredSize;
  const RectTransform* labelRt = labelNode->GetComponent<RectTransform>();
  const RectTransform* rowRt = row->GetComponent<RectTransform>();

  // Rebuilding the row fits the label first, then the row around it.
  label->text = "1234567";
  RebuildLayoutNow(*row);
  EXPECT_NEAR(labelRt->rect().width, label->preferredWidth(), 1e-3f);
  // Left padding, icon, one gap, label and right padding. The label must have its new width before
  // this sum is taken, or the row would fit the old text.
  EXPECT_NEAR(rowRt->rect().width, 10 + 50 + 5 + label->preferredWidth() + 20, 1e-3f);

  // A shorter text this time, so both widths have to shrink as well as grow.
  label->text = "12";
  w.Tick(kFrame);  // the frame's layout pass
  const float labelWidth = label->preferredWidth();
  EXPECT_NEAR(labelRt->rect().width, labelWidth, 1e-3f);
  EXPECT_NEAR(rowRt->rect().width, 10 + 50 + 5 + labelWidth + 20, 1e-3f);
  // Children sit left to right after the padding, centred vertically.
  const UIRect rowScreen = rowRt->GetScreenRect();
  // The icon was created first, so it is child 0 and comes first in the row. The scale is 1 here,
  // so pixels and canvas units are the same.
  const UIRect iconScreen = row->GetChild(0)->GetComponent<RectTransform>()->GetScreenRect();
  const UIRect labelScreen = labelRt->GetScreenRect();
  EXPECT_NEAR(iconScreen.x, rowScreen.x + 10, 1e-3f);
  EXPECT_NEAR(labelScreen.x, iconScreen.x + 50 + 5, 1e-3f);
  EXPECT_NEAR(iconScreen.center().y, rowScreen.center().y, 1e-3f);
  EXPECT_NEAR(rowScreen.x, 30, 1e-3f);  // the pivot corner stays put
}

TEST(UiTypes, ComponentsAreRegisteredWithTheirEditorFields) {
  // Each list names fields that must exist; further registered fields do not fail the test.
  const std::pair<const char*, std::vector<const char*>> types[] = {
      {"Canvas", {"referenceResolution", "matchWidthOrHeight", "renderMode", "sortOrder"}},
      {"RectTransform", {"anchorMin", "anchorMax", "pivot", "anchoredPosition", "sizeDelta"}},
      {"Text", {"color", "raycastTarget", "text", "font", "fontSize", "alignment", "bold"}},
      {"Image", {"color", "raycastTarget", "sprite", "imageType", "fillMethod", "fillAmount"}},
      {"Button", {"interactable", "targetGraphic", "normalColor", "disabledColor"}},
      {"ContentSizeFitter", {"horizontalFit", "verticalFit"}},
      {"HorizontalLayoutGroup", {"paddingLeft", "spacing", "childAlignment"}},
  };
  for (const auto& [name, fields] : types) {
    const ComponentType* type = Registry().Find(name);
    ASSERT_NE(type, nullptr) << name;
    for (const char* field : fields)
      EXPECT_NE(type->FindField(field), nullptr) << name << "." << field;
  }
  // The pointer tests rest on these defaults: a label lets a press through to what is below it,
  // while an image takes it.
  EXPECT_EQ(Registry().Find("Text")->FindField("raycastTarget")->defaultValue, false);
  EXPECT_EQ(Registry().Find("Image")->FindField("raycastTarget")->defaultValue, true);
}

}  // namespace
}  // namespace sy
