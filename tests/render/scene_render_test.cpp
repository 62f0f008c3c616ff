// Pixel checks on offscreen frames of small scenes built in code.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "engine/input.h"
#include "engine/render_components.h"
#include "engine/sinks.h"
#include "engine/world.h"
#include "render/image_io.h"
#include "render/offscreen.h"
#include "tests/support/offscreen_suite.h"

namespace sy::render {
namespace {

constexpr int kWidth = 180, kHeight = 320;
const Color kSky{0.2f, 0.4f, 0.6f, 1};

class SceneRender : public stackyard_test::OffscreenSuite<SceneRender, kWidth, kHeight> {
 public:
  static constexpr const char* kAssetFolder = "stackyard_render_test_assets";

 protected:
  // A camera high above looking down at 50 degrees, a light from above.
  static Camera* AddCamera(World& w, Vec3 position = {0, 12, -10}, Vec3 euler = {50, 0, 0}) {
    Node* n = w.CreateNode("Camera");
    n->SetTag("MainCamera");
    n->SetPosition(position);
    n->SetEulerAngles(euler);
    auto* c = n->AddComponent<Camera>();
    c->clearColor = kSky;
    c->fieldOfView = 50;
    Node* sun = w.CreateNode("Sun");
    sun->SetEulerAngles({70, 20, 0});
    sun->AddComponent<DirectionalLight>();
    w.input().SetScreenSize(kWidth, kHeight);
    return c;
  }
  static MeshRenderer* AddMesh(World& w, PrimitiveShape shape, Vec3 at, Vec3 size, Color color) {
    Node* n = w.CreateNode("Mesh");
    n->SetPosition(at);
    auto* m = n->AddComponent<MeshRenderer>();
    m->shape = shape;
    m->size = size;
    m->color = color;
    return m;
  }
};

bool IsSky(Bitmap::Rgba p) {
  return std::abs(p.r - 51) <= 1 && std::abs(p.g - 102) <= 1 && std::abs(p.b - 153) <= 1;
}
// Lighting scales a colour; a pure red stays red-dominant.
bool IsReddish(Bitmap::Rgba p) {
  return p.r > 60 && p.r > 3 * p.g && p.r > 3 * p.b;
}
bool IsGreenish(Bitmap::Rgba p) {
  return p.g > 60 && p.g > 3 * p.r && p.g > 3 * p.b;
}

TEST_F(SceneRender, ClearColourFillsTheEmptyFrame) {
  World w;
  AddCamera(w);
  const Bitmap img = offscreen_->Draw(w);
  ASSERT_EQ(img.width, kWidth);
  for (auto [x, y] :
       {std::pair{0, 0}, {kWidth - 1, 0}, {0, kHeight - 1}, {kWidth / 2, kHeight / 2}})
    EXPECT_TRUE(IsSky(img.At(x, y))) << x << "," << y;
}

TEST_F(SceneRender, EachShapeIsDrawnWhereTheCameraProjectsIt) {
  const PrimitiveShape shapes[] = {PrimitiveShape::Box,     PrimitiveShape::Sphere,
                                   PrimitiveShape::Capsule, PrimitiveShape::Cylinder,
                                   PrimitiveShape::Cone,    PrimitiveShape::Plane};
  const Vec3 places[] = {{0, 0, 0}, {2.5f, 0, 3}, {-2, 1, -1}};
  for (PrimitiveShape shape : shapes) {
    for (Vec3 at : places) {
      World w;
      Camera* camera = AddCamera(w);
      AddMesh(w, shape, at, Vec3(1.2f), {1, 0, 0, 1});
      const Bitmap img = offscreen_->Draw(w);
      const Vec3 s = camera->WorldToScreenPoint(at);
      EXPECT_TRUE(IsReddish(img.AtScreen(s.x, s.y)))
          << "shape " << static_cast<int>(shape) << " at " << at.x << "," << at.y << "," << at.z;
      // And nothing red far from it: the corners stay sky.
      EXPECT_TRUE(IsSky(img.At(0, 0)));
      EXPECT_TRUE(IsSky(img.At(kWidth - 1, kHeight - 1)));
    }
  }
}

TEST_F(SceneRender, NearerObjectHidesTheFartherOne) {
  World w;
  Camera* camera = AddCamera(w);
  const Vec3 far{0, 0, 2};
  const Vec3 toCamera = glm::normalize(camera->node().position() - far);
  AddMesh(w, PrimitiveShape::Box, far, Vec3(1), {1, 0, 0, 1});
  AddMesh(w, PrimitiveShape::Box, far + toCamera * 3.f, Vec3(1), {0, 1, 0, 1});
  const Bitmap img = offscreen_->Draw(w);
  const Vec3 s = camera->WorldToScreenPoint(far);
  EXPECT_TRUE(IsGreenish(img.AtScreen(s.x, s.y)));
}

TEST_F(SceneRender, InactiveAndDisabledRenderersAreNotDrawn) {
  World w;
  Camera* camera = AddCamera(w);
  AddMesh(w, PrimitiveShape::Box, {-2, 0, 0}, Vec3(1), {1, 0, 0, 1})->node().SetActive(false);
  AddMesh(w, PrimitiveShape::Box, {2, 0, 0}, Vec3(1), {1, 0, 0, 1})->SetEnabled(false);
  const Bitmap img = offscreen_->Draw(w);
  for (Vec3 at : {Vec3(-2, 0, 0), Vec3(2, 0, 0)}) {
    const Vec3 s = camera->WorldToScreenPoint(at);
    EXPECT_TRUE(IsSky(img.AtScreen(s.x, s.y)));
  }
  EXPECT_EQ(offscreen_->renderer().stats().instances, 0u);
}

TEST_F(SceneRender, FiveHundredBoxesTakeAHandfulOfDrawCalls) {
  World w;
  AddCamera(w);
  for (int i = 0; i < 500; ++i)
    AddMesh(w, PrimitiveShape::Box,
            {static_cast<float>(i % 25) * 0.25f - 3, 0, static_cast<float>(i / 25) * 0.25f - 2},
            Vec3(0.2f), {0.7f, 0.5f, 0.3f, 1});
  offscreen_->Draw(w);
  const FrameStats& s = offscreen_->renderer().stats();
  EXPECT_EQ(s.instances, 500u);
  // One batch: a shadow pass draw and a main pass draw.
  EXPECT_LE(s.drawCalls, 4);
  EXPECT_GE(s.drawCalls, 1);
}

TEST_F(SceneRender, ObjectsOutsideTheViewAreNotDrawn) {
  World w;
  Camera* camera = AddCamera(w);
  AddMesh(w, PrimitiveShape::Box, {0, 0, 0}, Vec3(1), {1, 0, 0, 1});
  for (int i = 0; i < 100; ++i)  // behind the camera
    AddMesh(w, PrimitiveShape::Box,
            {static_cast<float>(i % 10), 0, -30.f - static_cast<float>(i / 10)}, Vec3(1),
            {0, 1, 0, 1});
  const Bitmap img = offscreen_->Draw(w);
  const FrameStats& s = offscreen_->renderer().stats();
  EXPECT_EQ(s.instances, 1u);
  EXPECT_EQ(s.culled, 100u);
  const Vec3 p = camera->WorldToScreenPoint({0, 0, 0});
  EXPECT_TRUE(IsReddish(img.AtScreen(p.x, p.y)));
}

// Both shadow modes darken the ground on the side away from the light, and
// leave it lit on the side toward it; without shadows neither side darkens.
TEST_F(SceneRender, ABoxShadowsTheGroundAwayFromTheLight) {
  for (ShadowMode mode : {ShadowMode::Blob, ShadowMode::Map, ShadowMode::Off}) {
    RendererOptions options;
    options.shadows = mode;
    std::string error;
    auto offscreen = Offscreen::Open(kWidth, kHeight, options, &error);
    ASSERT_TRUE(offscreen) << error;
    World w;
    Camera* camera = AddCamera(w, {0, 14, -8}, {60, 0, 0});
    // The light comes down steeply, travelling toward +x.
    w.Find("Sun")->SetEulerAngles({60, 90, 0});
    AddMesh(w, PrimitiveShape::Plane, {0, 0, 0}, {30, 1, 30}, {1, 1, 1, 1});
    AddMesh(w, PrimitiveShape::Box, {0, 1.5f, 0}, {1, 3, 1}, {1, 0, 0, 1});
    const Bitmap img = offscreen->Draw(w);
    const Vec3 shaded = camera->WorldToScreenPoint({0.8f, 0, 0});
    const Vec3 lit = camera->WorldToScreenPoint({-1.1f, 0, 0});
    const Bitmap::Rgba a = img.AtScreen(shaded.x, shaded.y), b = img.AtScreen(lit.x, lit.y);
    const int darker = (b.r + b.g + b.b) - (a.r + a.g + a.b);
    if (mode == ShadowMode::Off)
      EXPECT_LT(std::abs(darker), 10);
    else
      EXPECT_GT(darker, 60) << "mode " << static_cast<int>(mode) << ": " << a.r << " vs " << b.r;
  }
}

// Blob shadows of a stack merge: the ground under a pile of ten is no darker
// than under a single item.
TEST_F(SceneRender, BlobsOfAStackDoNotDarkenTwice) {
  const auto groundUnder = [&](int count) {
    World w;
    Camera* camera = AddCamera(w, {0, 14, -8}, {60, 0, 0});
    w.Find("Sun")->SetEulerAngles({90, 0, 0});  // straight down
    AddMesh(w, PrimitiveShape::Plane, {0, 0, 0}, {30, 1, 30}, {1, 1, 1, 1});
    for (int i = 0; i < count; ++i)
      AddMesh(w, PrimitiveShape::Box, {0, 0.15f + 0.35f * static_cast<float>(i), 0},
              {0.6f, 0.3f, 0.6f}, {1, 0, 0, 1});
    const Bitmap img = offscreen_->Draw(w);
    // Just beside the stack, in its soft edge.
    const Vec3 p = camera->WorldToScreenPoint({0.4f, 0, 0});
    const Bitmap::Rgba c = img.AtScreen(p.x, p.y);
    return c.r + c.g + c.b;
  };
  const int one = groundUnder(1), ten = groundUnder(10);
  EXPECT_LT(one, 3 * 245);  // some shadow
  EXPECT_NEAR(one, ten, 12);
}

// A pole's blob is one soft streak along the light, not a chain of dots: along
// its length the ground darkens towards one trough and lightens once, without
// bumps between patches.
TEST_F(SceneRender, ATallPoleCastsOneUnbrokenStreak) {
  World w;
  Camera* camera = AddCamera(w, {0, 14, -8}, {60, 0, 0});
  w.Find("Sun")->SetEulerAngles({50, 90, 0});  // travelling toward +x
  AddMesh(w, PrimitiveShape::Plane, {0, 0, 0}, {30, 1, 30}, {1, 1, 1, 1});
  AddMesh(w, PrimitiveShape::Cylinder, {0, 2, 0}, {0.15f, 4, 0.15f}, {0.3f, 0.3f, 0.3f, 1});
  const Bitmap img = offscreen_->Draw(w);
  const auto brightness = [&](Vec3 at) {
    const Vec3 p = camera->WorldToScreenPoint(at);
    const Bitmap::Rgba c = img.AtScreen(p.x, p.y);
    return c.r + c.g + c.b;
  };
  const int lit = brightness({-3, 0, 2});
  int lightest = 0, turns = 0, trend = 0, last = brightness({0.3f, 0, 0});
  for (float x = 0.35f; x <= 1.5f; x += 0.05f) {
    const int b = brightness({x, 0, 0});
    lightest = std::max(lightest, b);
    const int step = b - last;
    if (std::abs(step) > 2) {  // past rounding noise
      const int sign = step > 0 ? 1 : -1;
      if (trend != 0 && sign != trend) ++turns;
      trend = sign;
    }
    last = b;
  }
  EXPECT_LT(lightest, lit - 25) << "a gap in the streak";
  EXPECT_LE(turns, 1) << "bumps along the streak";
}

// The darker band at a box's edge is a fixed width in world units: a 70-unit
// path shows its own colour a short step in from its end, not a dark smudge.
TEST_F(SceneRender, ALongPathHasNoDarkBandAtItsEnds) {
  World w;
  Camera* camera = AddCamera(w, {0, 12, -12}, {45, 0, 0});
  w.Find("Sun")->SetEulerAngles({90, 0, 0});
  const Color sand{0.85f, 0.76f, 0.55f, 1};
  MeshRenderer* path = AddMesh(w, PrimitiveShape::Box, {0, 0.01f, 35}, {6, 0.02f, 70}, sand);
  path->castShadow = false;
  const Bitmap img = offscreen_->Draw(w);
  const auto at = [&](Vec3 p) {
    const Vec3 s = camera->WorldToScreenPoint(p);
    return img.AtScreen(s.x, s.y);
  };
  const Bitmap::Rgba middle = at({0, 0.02f, 4});
  for (float z : {0.15f, 0.3f, 0.6f}) {
    const Bitmap::Rgba end = at({0, 0.02f, z});
    EXPECT_NEAR(end.r, middle.r, 3) << z;
    EXPECT_NEAR(end.g, middle.g, 3) << z;
  }
}

TEST_F(SceneRender, TextureColoursTheMeshAndAMissingOneIsReportedOnce) {
  // A 2x2 pure green PNG.
  Bitmap green;
  green.width = green.height = 2;
  green.rgba.assign(16, 0);
  for (int i = 0; i < 4; ++i)
    green.rgba[static_cast<size_t>(i) * 4 + 1] = green.rgba[static_cast<size_t>(i) * 4 + 3] = 255;
  std::string error;
  ASSERT_TRUE(SavePng(AssetDir() / "green.png", green, &error)) << error;

  World w;
  Camera* camera = AddCamera(w);
  AddMesh(w, PrimitiveShape::Box, {-2, 0, 0}, Vec3(1.5f), {1, 1, 1, 1})->texture = "green.png";
  AddMesh(w, PrimitiveShape::Box, {2, 0, 0}, Vec3(1.5f), {1, 0, 0, 1})->texture = "missing.png";
  offscreen_->Draw(w);
  const Bitmap img = offscreen_->Draw(w);
  const Vec3 textured = camera->WorldToScreenPoint({-2, 0, 0});
  const Vec3 fallback = camera->WorldToScreenPoint({2, 0, 0});
  EXPECT_TRUE(IsGreenish(img.AtScreen(textured.x, textured.y)));
  EXPECT_TRUE(IsReddish(img.AtScreen(fallback.x, fallback.y)));
  ASSERT_EQ(Logged().size(), 1u);
  EXPECT_NE(Logged()[0].find("missing.png"), std::string::npos) << Logged()[0];
}

// The texture offset scrolls the texture across the mesh: half a turn swaps
// the halves of a two-colour texture.
TEST_F(SceneRender, TextureOffsetScrollsTheTexture) {
  Bitmap halves;  // left half red, right half green
  halves.width = 2;
  halves.height = 1;
  halves.rgba = {255, 0, 0, 255, 0, 255, 0, 255};
  std::string error;
  ASSERT_TRUE(SavePng(AssetDir() / "halves.png", halves, &error)) << error;
  for (float offset : {0.f, 0.5f}) {
    World w;
    // Straight down onto a plane: u runs along +x.
    Node* cam = w.CreateNode("Camera");
    cam->SetPosition({0, 10, 0});
    cam->SetEulerAngles({90, 0, 0});
    Camera* camera = cam->AddComponent<Camera>();
    w.CreateNode("Sun")->AddComponent<DirectionalLight>()->node().SetEulerAngles({90, 0, 0});
    MeshRenderer* plane = AddMesh(w, PrimitiveShape::Plane, {0, 0, 0}, {4, 1, 4}, {1, 1, 1, 1});
    plane->texture = "halves.png";
    plane->textureOffset = {offset, 0};
    const Bitmap img = offscreen_->Draw(w);
    const Vec3 left = camera->WorldToScreenPoint({-1, 0, 0});
    const Vec3 right = camera->WorldToScreenPoint({1, 0, 0});
    const Bitmap::Rgba l = img.AtScreen(left.x, left.y), r = img.AtScreen(right.x, right.y);
    EXPECT_EQ(IsReddish(l), offset == 0) << "offset " << offset;
    EXPECT_EQ(IsGreenish(r), offset == 0) << "offset " << offset;
    EXPECT_EQ(IsGreenish(l), offset != 0) << "offset " << offset;
  }
}

TEST_F(SceneRender, WithoutACameraOnlyTheDefaultSkyIsDrawn) {
  World w;
  AddMesh(w, PrimitiveShape::Box, {0, 0, 0}, Vec3(1), {1, 0, 0, 1});
  const Bitmap img = offscreen_->Draw(w);
  EXPECT_FALSE(IsReddish(img.At(kWidth / 2, kHeight / 2)));
  EXPECT_EQ(offscreen_->renderer().stats().instances, 0u);
}

}  // namespace
}  // namespace sy::render
