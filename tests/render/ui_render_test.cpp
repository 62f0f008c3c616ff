// Pixel checks of the UI pass: images, fills, button tints, shapes and text.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "engine/input.h"
#include "engine/render_components.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "render/offscreen.h"
#include "tests/support/offscreen_suite.h"

namespace sy::render {
namespace {

constexpr int kWidth = 180, kHeight = 320;  // a 1080x1920 canvas at 1/6 scale

class UiRender : public stackyard_test::OffscreenSuite<UiRender, kWidth, kHeight> {
 public:
  static constexpr const char* kAssetFolder = "stackyard_ui_test_assets";

 protected:
  void SetUp() override {
    OffscreenSuite::SetUp();
    if (!IsSkipped()) NewWorld();
  }
  // A fresh world with an overlay canvas.
  void NewWorld() {
    world_.reset();
    world_ = std::make_unique<World>();
    world_->input().SetScreenSize(kWidth, kHeight);
    canvas_ = world_->CreateNode("Canvas");
    canvas_->AddComponent<Canvas>();
  }
  // A rect of `size` canvas units centred at `at` (canvas units from the centre).
  Node* AddRect(Vec2 at, Vec2 size) {
    Node* n = world_->CreateNode("Rect", canvas_);
    auto* rt = n->AddComponent<RectTransform>();
    rt->anchoredPosition = at;
    rt->sizeDelta = size;
    return n;
  }
  Image* AddImage(Vec2 at, Vec2 size, Color color) {
    auto* image = AddRect(at, size)->AddComponent<Image>();
    image->color = color;
    return image;
  }
  // Centred text of `fontSize` in `color` on a rect as AddRect places it.
  Text* AddText(Vec2 at, Vec2 size, const char* content, float fontSize, Color color) {
    auto* text = AddRect(at, size)->AddComponent<Text>();
    text->text = content;
    text->fontSize = fontSize;
    text->alignment = TextAnchor::MiddleCenter;
    text->color = color;
    return text;
  }
  static UIRect ScreenRect(const Component& c) {
    return c.node().GetComponent<RectTransform>()->GetScreenRect();
  }
  // Looks down at the origin from behind and above, as the game's camera does.
  Camera* AddSceneCamera() {
    Node* cam = world_->CreateNode("Camera");
    cam->SetPosition({0, 6, -8});
    cam->SetEulerAngles({30, 0, 0});
    return cam->AddComponent<Camera>();
  }
  // A red 2 x 1 unit label facing that camera, built as a scene file would
  // build it: fields first, then Awake.
  void AddLabel(Vec3 at) {
    world_->BeginLoad();
    Node* label = world_->CreateNode("Label");
    label->SetPosition(at);
    label->SetEulerAngles({30, 0, 0});
    label->SetLocalScale(Vec3(0.01f));
    label->AddComponent<Canvas>()->renderMode = CanvasRenderMode::WorldSpace;
    label->AddComponent<RectTransform>()->sizeDelta = {200, 100};
    label->AddComponent<Image>()->color = {1, 0, 0, 1};
    world_->EndLoad();
  }
  Bitmap::Rgba PixelAt(Vec2 screen) const { return image_.AtScreen(screen.x, screen.y); }
  void Draw() { image_ = offscreen_->Draw(*world_); }

  static bool IsSky(Bitmap::Rgba p) {
    return std::abs(p.r - 205) <= 2 && std::abs(p.g - 231) <= 2 && std::abs(p.b - 240) <= 2;
  }
  static bool Is(Bitmap::Rgba p, int r, int g, int b) {
    return std::abs(p.r - r) <= 3 && std::abs(p.g - g) <= 3 && std::abs(p.b - b) <= 3;
  }

  std::unique_ptr<World> world_;
  Node* canvas_ = nullptr;
  Bitmap image_;
};

TEST_F(UiRender, ImageColoursItsRectAndNothingElse) {
  Image* image = AddImage({-120, 300}, {420, 300}, {0, 1, 0, 1});
  Draw();
  const UIRect r = ScreenRect(*image);
  ASSERT_NEAR(r.width, 70, 0.5);  // 420 canvas units at 1/6
  const Vec2 inside[] = {r.center(), r.min() + Vec2(2), r.max() - Vec2(2)};
  for (Vec2 p : inside) EXPECT_TRUE(Is(PixelAt(p), 0, 255, 0)) << p.x << "," << p.y;
  const Vec2 outside[] = {{r.x - 3, r.center().y},
                          {r.x + r.width + 3, r.center().y},
                          {r.center().x, r.y - 3},
                          {r.center().x, r.y + r.height + 3}};
  for (Vec2 p : outside) EXPECT_TRUE(IsSky(PixelAt(p))) << p.x << "," << p.y;
  EXPECT_EQ(offscreen_->renderer().stats().uiDrawCalls, 1);
}

TEST_F(UiRender, FillAmountShowsTheFilledPartOnly) {
  struct Case {
    FillMethod method;
    int origin;
    float amount;
    Vec2 shown, hidden;  // fractions of the rect
  };
  const Case cases[] = {
      {FillMethod::Horizontal, 0, 0.5f, {0.25f, 0.5f}, {0.75f, 0.5f}},
      {FillMethod::Horizontal, 1, 0.5f, {0.75f, 0.5f}, {0.25f, 0.5f}},
      {FillMethod::Vertical, 0, 0.25f, {0.5f, 0.1f}, {0.5f, 0.4f}},
      // Radial from the top, clockwise: a quarter covers the upper right.
      {FillMethod::Radial360, 2, 0.25f, {0.8f, 0.8f}, {0.2f, 0.8f}},
      {FillMethod::Radial360, 0, 0.5f, {0.2f, 0.5f}, {0.8f, 0.5f}},
  };
  for (const Case& c : cases) {
    NewWorld();
    Image* image = AddImage({0, 0}, {600, 600}, {1, 0, 0, 1});
    image->type = ImageType::Filled;
    image->fillMethod = c.method;
    image->fillOrigin = c.origin;
    image->fillAmount = c.amount;
    Draw();
    const UIRect r = ScreenRect(*image);
    const auto at = [&](Vec2 f) { return r.min() + f * r.size(); };
    EXPECT_TRUE(Is(PixelAt(at(c.shown)), 255, 0, 0))
        << static_cast<int>(c.method) << " " << c.amount;
    EXPECT_TRUE(IsSky(PixelAt(at(c.hidden)))) << static_cast<int>(c.method) << " " << c.amount;
  }
}

TEST_F(UiRender, ButtonTintsItsImage) {
  Image* image = AddImage({0, 0}, {300, 300}, {1, 1, 1, 1});
  auto* button = image->node().AddComponent<Button>();
  button->disabledColor = {0.5f, 0.5f, 0.5f, 1};
  Draw();
  EXPECT_TRUE(Is(PixelAt(ScreenRect(*image).center()), 255, 255, 255));
  button->interactable = false;
  Draw();
  EXPECT_TRUE(Is(PixelAt(ScreenRect(*image).center()), 128, 128, 128));
}

// A disabled card reads as disabled in every part: its gold price pill (a
// child, not the button's own picture) turns grey of the same lightness.
TEST_F(UiRender, ADisabledButtonGreysEverythingUnderIt) {
  Image* face = AddImage({0, 0}, {400, 400}, {1, 1, 1, 1});
  auto* button = face->node().AddComponent<Button>();
  button->disabledColor = {0.8f, 0.8f, 0.8f, 1};
  Node* pill = world_->CreateNode("Pill", &face->node());
  auto* rt = pill->AddComponent<RectTransform>();
  rt->sizeDelta = {200, 100};
  auto* gold = pill->AddComponent<Image>();
  gold->color = {1, 0.82f, 0.4f, 1};  // #FFD166
  Image* outside = AddImage({0, 400}, {100, 100}, {1, 0.82f, 0.4f, 1});
  Draw();
  const Bitmap::Rgba before = PixelAt(ScreenRect(*gold).center());
  EXPECT_GT(before.r - before.b, 100);
  button->interactable = false;
  Draw();
  const Bitmap::Rgba after = PixelAt(ScreenRect(*gold).center());
  EXPECT_LE(std::abs(after.r - after.b), 3);                            // no hue left
  EXPECT_NEAR(after.g, 0.2126 * 255 + 0.7152 * 209 + 0.0722 * 102, 4);  // the same lightness
  const Bitmap::Rgba other = PixelAt(ScreenRect(*outside).center());
  EXPECT_GT(other.r - other.b, 100);  // nothing beside it changes
}

TEST_F(UiRender, CircleSpriteLeavesTheCornersEmpty) {
  Image* image = AddImage({0, 0}, {600, 600}, {0, 0, 1, 1});
  image->sprite = "circle";
  Draw();
  const UIRect r = ScreenRect(*image);
  EXPECT_TRUE(Is(PixelAt(r.center()), 0, 0, 255));
  EXPECT_TRUE(IsSky(PixelAt(r.min() + Vec2(3))));
}

TEST_F(UiRender, TextIsDrawnInsideItsRect) {
  Text* text = AddText({0, 200}, {700, 200}, "12345", 120, {0, 0, 0, 1});
  Draw();
  const UIRect r = ScreenRect(*text);
  int inside = 0, outside = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (IsSky(image_.At(x, y))) continue;
      const Vec2 p{static_cast<float>(x) + 0.5f, static_cast<float>(kHeight - 1 - y) + 0.5f};
      const bool in =
          p.x >= r.x - 1 && p.x <= r.x + r.width + 1 && p.y >= r.y - 1 && p.y <= r.y + r.height + 1;
      (in ? inside : outside)++;
    }
  EXPECT_GT(inside, 60);  // five digits, 20 px tall
  EXPECT_EQ(outside, 0);
  // The block is as wide as the font says the text is: the extent of the ink
  // is within a few pixels of the preferred width.
  int minX = kWidth, maxX = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (!IsSky(image_.At(x, y))) minX = std::min(minX, x), maxX = std::max(maxX, x);
  EXPECT_NEAR(static_cast<float>(maxX - minX + 1), text->preferredWidth() / 6.f, 4.f);
}

TEST_F(UiRender, OutlinedTextShowsBothColours) {
  Text* text = AddText({0, 0}, {900, 300}, "WWW", 200, {1, 1, 1, 1});
  text->outlineColor = {0, 0, 0, 1};
  text->outlineWidth = 12;
  Draw();
  int white = 0, black = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const Bitmap::Rgba p = image_.At(x, y);
      white += Is(p, 255, 255, 255);
      black += Is(p, 0, 0, 0);
    }
  EXPECT_GT(white, 20);
  EXPECT_GT(black, 20);
}

// A world-space label is drawn through the camera at its node's place, over
// the scene (a box stands in front of it and does not hide it).
TEST_F(UiRender, WorldSpaceLabelIsDrawnWhereTheCameraSeesIt) {
  Camera* camera = AddSceneCamera();
  AddLabel({0, 2, 0});
  Draw();
  const Vec3 centre = camera->WorldToScreenPoint({0, 2, 0});
  EXPECT_TRUE(Is(PixelAt({centre.x, centre.y}), 255, 0, 0));
  // Two units to the side is outside the 2 x 1 label.
  const Vec3 beside = camera->WorldToScreenPoint({2, 2, 0});
  EXPECT_FALSE(Is(PixelAt({beside.x, beside.y}), 255, 0, 0));
}

// Labels are depth-tested: a solid thing between the camera and the label
// hides it, while the object a label sits on (cutting through its lower
// half) leaves it whole.
TEST_F(UiRender, WorldSpaceLabelIsHiddenOnlyBySolidThingsInFront) {
  struct Case {
    const char* name;
    Vec3 boxAt, boxSize;
    Vec3 probe;  // a point of the label
    bool labelShows;
  };
  const Case cases[] = {
      {"in the open", {6, 0.5f, 0}, {1, 1, 1}, {0, 2, 0}, true},
      {"behind a crate", {0, 4, -4}, {0.6f, 0.6f, 0.6f}, {0, 2, 0}, false},
      {"the part the crate leaves free", {0, 4, -4}, {0.6f, 0.6f, 0.6f}, {0.85f, 2.3f, 0}, true},
      {"on its own car", {0, 1.5f, 0.2f}, {2.6f, 1.4f, 2}, {0, 1.7f, 0}, true},
  };
  for (const Case& c : cases) {
    NewWorld();
    Camera* camera = AddSceneCamera();
    Node* box = world_->CreateNode("Box");
    box->SetPosition(c.boxAt);
    auto* mesh = box->AddComponent<MeshRenderer>();
    mesh->color = {0, 0, 1, 1};
    mesh->size = c.boxSize;
    AddLabel({0, 2, 0});
    Draw();
    const Vec3 p = camera->WorldToScreenPoint(c.probe);
    EXPECT_EQ(Is(PixelAt({p.x, p.y}), 255, 0, 0), c.labelShows) << c.name;
  }
}

// The screen overlay stays on top of whatever the scene holds.
TEST_F(UiRender, OverlayIsNeverCutByTheScene) {
  AddSceneCamera();
  Node* wall = world_->CreateNode("Wall");
  wall->SetPosition({0, 5, -6});  // just in front of the camera, filling the view
  auto* mesh = wall->AddComponent<MeshRenderer>();
  mesh->color = {0, 0, 1, 1};
  mesh->size = {20, 20, 0.5f};
  Image* hud = AddImage({0, 0}, {400, 200}, {0, 1, 0, 1});
  AddLabel({0, 2, 0});
  Draw();
  EXPECT_TRUE(Is(PixelAt(ScreenRect(*hud).center()), 0, 255, 0));
}

// A sprite name reads sprites/<name>.png under the assets and tints it; a
// missing one is reported once and drawn as a plain rect.
TEST_F(UiRender, SpritesComeFromPngFilesAndAMissingOneIsReportedOnce) {
  Bitmap green;
  green.width = green.height = 4;
  green.rgba.assign(64, 0);
  for (size_t i = 0; i < 16; ++i) green.rgba[i * 4 + 1] = green.rgba[i * 4 + 3] = 255;
  std::string error;
  ASSERT_TRUE(SavePng(AssetDir() / "sprites" / "leaf.png", green, &error)) << error;
  Image* leaf = AddImage({-200, 0}, {300, 300}, {1, 1, 1, 1});
  leaf->sprite = "leaf";
  Image* missing = AddImage({200, 0}, {300, 300}, {1, 0, 0, 1});
  missing->sprite = "no_such_sprite";
  Logged().clear();
  Draw();
  Draw();
  EXPECT_TRUE(Is(PixelAt(ScreenRect(*leaf).center()), 0, 255, 0));
  EXPECT_TRUE(Is(PixelAt(ScreenRect(*missing).center()), 255, 0, 0));
  ASSERT_EQ(Logged().size(), 1u);
  EXPECT_NE(Logged()[0].find("sprites/no_such_sprite.png"), std::string::npos) << Logged()[0];
}

}  // namespace
}  // namespace sy::render
