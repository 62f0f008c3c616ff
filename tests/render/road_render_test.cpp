// Runner roads seen through the runner camera: a road 2000 units long, water
// beside it, and shadows that stay crisp wherever the player is along it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/input.h"
#include "engine/render_components.h"
#include "engine/world.h"
#include "render/offscreen.h"

namespace sy::render {
namespace {

constexpr int kWidth = 270, kHeight = 480;  // the portrait window at half size
constexpr float kRoadLength = 2000;
const Color kRoad{0.361f, 0.404f, 0.490f, 1};   // slate #5C677D
const Color kLane{0.945f, 0.945f, 0.945f, 1};   // #F1F1F1
const Color kWater{0.298f, 0.788f, 0.941f, 1};  // #4CC9F0
const Color kCrate{0.710f, 0.514f, 0.353f, 1};  // raw item brown

MeshRenderer* AddBox(World& w, Vec3 centre, Vec3 size, Color color) {
  Node* n = w.CreateNode("Box");
  n->SetPosition(centre);
  auto* m = n->AddComponent<MeshRenderer>();
  m->size = size;
  m->color = color;
  return m;
}

// The road's top at y = 0 from z = 0 to 2000, lane marks on it, water on both sides.
void AddRoad(World& w) {
  AddBox(w, {0, -0.5f, kRoadLength / 2}, {17, 1, kRoadLength}, kRoad);
  for (float x : {-2.8f, 2.8f})
    AddBox(w, {x, 0.025f, kRoadLength / 2}, {0.4f, 0.05f, kRoadLength}, kLane);
  AddBox(w, {0, -1.5f, kRoadLength / 2}, {400, 1, kRoadLength + 400}, kWater);
}

// The runner view: the camera at (0, 30, -30) from the player, pitched 35 degrees down.
Camera* AddRunnerCamera(World& w, float playerZ) {
  Node* n = w.CreateNode("Camera");
  n->SetTag("MainCamera");
  n->SetPosition({0, 30, playerZ - 30});
  n->SetEulerAngles({35, 0, 0});
  auto* c = n->AddComponent<Camera>();
  c->clearColor = {0.804f, 0.906f, 0.941f, 1};
  Node* sun = w.CreateNode("Sun");
  sun->SetEulerAngles({50, -30, 0});  // as on the site: from the front right, high up
  sun->AddComponent<DirectionalLight>();
  w.input().SetScreenSize(kWidth, kHeight);
  return c;
}

std::unique_ptr<Offscreen> Open(ShadowMode mode, std::string* error) {
  RendererOptions options;
  options.shadows = mode;
  return Offscreen::Open(kWidth, kHeight, options, error);
}

int Brightness(Bitmap::Rgba p) {
  return p.r + p.g + p.b;
}
bool Near(Bitmap::Rgba a, Bitmap::Rgba b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}
// Slate: blue above red and green, darker than the lane marks.
bool IsRoad(Bitmap::Rgba p) {
  return p.b > p.r + 10 && p.b > p.g + 5 && Brightness(p) < 450;
}
bool IsWater(Bitmap::Rgba p) {
  return p.b > 150 && p.g > 120 && p.r < 110;
}

Bitmap::Rgba Pixel(const Bitmap& img, const Camera& camera, Vec3 world) {
  const Vec3 s = camera.WorldToScreenPoint(world);
  return img.AtScreen(s.x, s.y);
}

// The road looks the same under the player as 200 units ahead, at its start,
// its middle and near its end: no dark ends from box edge shading stretched
// over its length, no depth trouble; lane marks and water show where they lie.
TEST(RoadRender, ALongRoadDrawsEvenlyAlongItsLength) {
  std::string error;
  auto offscreen = Open(ShadowMode::Blob, &error);
  if (!offscreen) GTEST_SKIP() << "no OpenGL context: " << error;
  for (float playerZ : {0.f, 1000.f, 1790.f}) {
    World w;
    Camera* camera = AddRunnerCamera(w, playerZ);
    AddRoad(w);
    const Bitmap img = offscreen->Draw(w);
    const Bitmap::Rgba near = Pixel(img, *camera, {0, 0, playerZ + 2});
    const Bitmap::Rgba ahead = Pixel(img, *camera, {1, 0, playerZ + 200});
    EXPECT_TRUE(IsRoad(near)) << "at " << playerZ << ": " << near.r << "," << near.g << ","
                              << near.b;
    EXPECT_TRUE(Near(near, ahead, 6))
        << "at " << playerZ << ": " << near.r << " vs " << ahead.r << " ahead";
    const Bitmap::Rgba lane = Pixel(img, *camera, {2.8f, 0.05f, playerZ + 5});
    EXPECT_GT(Brightness(lane), 600) << "lane mark at " << playerZ;
    for (float x : {-14.f, 14.f}) {
      EXPECT_TRUE(IsWater(Pixel(img, *camera, {x, -1, playerZ + 20}))) << "water at " << x;
      EXPECT_TRUE(IsWater(Pixel(img, *camera, {x * 2, -1, playerZ + 150}))) << "water at " << x;
    }
  }
}

// The shadow map follows the camera: a 2-unit crate beside the player casts a
// shadow with a sharp end at the start of the road and 1800 units along it.
// A map stretched over the whole road would give it half a texel.
TEST(RoadRender, ShadowMapStaysCrispWhereverThePlayerIs) {
  std::string error;
  auto offscreen = Open(ShadowMode::Map, &error);
  if (!offscreen) GTEST_SKIP() << "no OpenGL context: " << error;
  for (float playerZ : {0.f, 1800.f}) {
    World w;
    Camera* camera = AddRunnerCamera(w, playerZ);
    AddRoad(w);
    const float z = playerZ + 8;
    AddBox(w, {0, 1, z}, {2, 2, 2}, kCrate);
    const Bitmap img = offscreen->Draw(w);
    // The light travels toward -x and +z: the shadow lies to the left.
    const int shaded = Brightness(Pixel(img, *camera, {-1.4f, 0, z}));
    const int lit = Brightness(Pixel(img, *camera, {-2.3f, 0, z}));
    const int open = Brightness(Pixel(img, *camera, {2.3f, 0, z}));
    EXPECT_LT(shaded, lit - 60) << "at " << playerZ;
    EXPECT_NEAR(lit, open, 12) << "at " << playerZ;
  }
}

}  // namespace
}  // namespace sy::render
