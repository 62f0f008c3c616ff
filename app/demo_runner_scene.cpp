#include "app/demo_runner_scene.h"

#include <algorithm>
#include <cmath>

#include "app/demo_hud.h"
#include "app/demo_parts.h"
#include "engine/input.h"
#include "engine/world.h"

namespace sy::app {
namespace {

constexpr float kRoadLength = 2000;
constexpr float kHalfWidth = 8.5f;  // the road is 17 units wide
constexpr float kLaneX = 17.f / 6;  // lane marks split it in three
constexpr float kStartZ = 10;
constexpr float kTurnBackZ = 1900;  // starts over before the finish car
constexpr float kItemStep = 1.5f;   // height of one item on the pile under the feet

// Runs the demo player forward and steers it with horizontal drags; the
// camera stays on the road's centre line in the runner view.
class DemoRunner : public Component {
 public:
  float speed = 72;  // world units a second (1.2 a frame at 60 fps)
  static void Describe(TypeBuilder<DemoRunner>& t) { t.Field("speed", &DemoRunner::speed); }

  void Update() override {
    const Input& in = world().input();
    Vec3 p = node().position();
    p.z += speed * world().time().deltaTime;
    if (p.z > kTurnBackZ) p.z = kStartZ;
    if (in.GetPointerDown()) lastX_ = in.PointerPosition().x;
    if (in.GetPointer()) {
      const float width = static_cast<float>(std::max(in.ScreenSize().x, 1));
      // A drag across the whole screen crosses the road one and a half times.
      p.x += (in.PointerPosition().x - lastX_) / width * 17.f * 1.5f;
      p.x = std::clamp(p.x, -kHalfWidth + 1, kHalfWidth - 1);
      lastX_ = in.PointerPosition().x;
    }
    node().SetPosition(p);
    if (Node* cam = world().Find("Main Camera")) cam->SetPosition({0, 30, p.z - 30});
  }

 private:
  float lastX_ = 0;
};
SY_COMPONENT(DemoRunner);

// A label facing the runner camera: `text` in bold white on a dark panel.
void WorldLabel(World& w, Node* parent, Vec3 at, const char* text, const render::Theme& theme) {
  Node* n = w.CreateNode("Label", parent);
  n->SetLocalPosition(at);
  n->SetLocalEulerAngles({35, 0, 0});
  n->SetLocalScale(Vec3(0.02f));
  n->AddComponent<Canvas>()->renderMode = CanvasRenderMode::WorldSpace;
  auto* rt = n->AddComponent<RectTransform>();
  rt->sizeDelta = {220, 90};
  Color panel = theme.Get("uiPanel");
  panel.a = 0.85f;
  Picture(rt, "rounded", panel)->border = 30;
  Label(Rect(w, "Text", n, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {220, 90}), text, 64,
        TextAnchor::MiddleCenter, theme);
}

void BuildRoad(World& w, Node* road, const render::Theme& theme) {
  Mesh(w, "Surface", road, PrimitiveShape::Box, {0, -0.5f, kRoadLength / 2},
       {2 * kHalfWidth, 1, kRoadLength}, theme.Get("road"), false);
  // Dashes 4 long every 10: most lie outside the view and are culled.
  for (float side : {-1.f, 1.f})
    for (float z = 5; z < kRoadLength; z += 10)
      Mesh(w, "LaneMark", road, PrimitiveShape::Box, {side * kLaneX, 0.02f, z}, {0.3f, 0.04f, 4},
           theme.Get("laneMark"), false);
  for (float side : {-1.f, 1.f}) {
    Mesh(w, "Water", road, PrimitiveShape::Box, {side * (kHalfWidth + 100), -0.8f, kRoadLength / 2},
         {200, 1, kRoadLength + 400}, theme.Get("water"), false);
    // A walkway for the buyers.
    Mesh(w, "Walkway", road, PrimitiveShape::Box, {side * (kHalfWidth + 1.5f), -0.25f, 1000},
         {3, 0.5f, kRoadLength}, theme.Get("path"), false);
  }
}

// Rows of raw items across the lanes, and a hazard bar every 180 units.
void BuildPickupsAndHazards(World& w, Node* road, const render::Theme& theme) {
  for (int row = 0; row < 20; ++row) {
    const float z = 40 + static_cast<float>(row) * 90;
    for (int i = 0; i < 5; ++i)
      Mesh(w, "Item", road, PrimitiveShape::Box,
           {-5.f + static_cast<float>(i) * 2.5f, 0.65f, z + static_cast<float>(i % 2) * 3},
           {1.4f, 1.3f, 1.4f}, theme.Get("itemRaw"));
  }
  for (int h = 0; h < 10; ++h) {
    Node* bar = Mesh(w, "Hazard", road, PrimitiveShape::Box,
                     {h % 2 == 0 ? -3.f : 3.f, 0.6f, 175 + static_cast<float>(h) * 180},
                     {8, 1.2f, 0.8f}, theme.Get("hazard"));
    for (int s = -1; s <= 1; ++s)
      Mesh(w, "Stripe", bar, PrimitiveShape::Box, {static_cast<float>(s) * 2.4f, 0, 0},
           {0.6f, 1.22f, 0.82f}, theme.Get("hazardStripe"));
  }
}

// The finish car: a box body and cabin on cylinder wheels, with its load label.
void BuildFinishCar(World& w, Node* road, const render::Theme& theme) {
  Node* car = w.CreateNode("FinishCar", road);
  car->SetLocalPosition({0, 0, kTurnBackZ + 30});  // in view as the run starts over
  Mesh(w, "Body", car, PrimitiveShape::Box, {0, 1.5f, 0}, {5, 1.6f, 9}, theme.Get("goods2"));
  Mesh(w, "Cabin", car, PrimitiveShape::Box, {0, 2.9f, -2.6f}, {4.4f, 1.4f, 3},
       theme.Get("accent"));
  for (float x : {-2.5f, 2.5f})
    for (float z : {-3.f, 3.f}) {
      Node* wheel = Mesh(w, "Wheel", car, PrimitiveShape::Cylinder, {x, 0.7f, z},
                         {1.4f, 0.6f, 1.4f}, theme.Get("uiOutline"));
      wheel->SetLocalEulerAngles({0, 0, 90});
    }
  WorldLabel(w, car, {0, 5, 0}, "12/40", theme);
}

// Buyers along the walkways; every other one cheers.
void BuildBuyers(World& w, Node* road, const render::Theme& theme) {
  const char* goods[] = {"goods1", "goods2", "goods3"};
  for (int i = 0; i < 40; ++i) {
    const float side = i % 2 == 0 ? -1.f : 1.f;
    Node* buyer = Character(w, "Buyer", road,
                            {side * (kHalfWidth + 1.5f), 0, 60 + static_cast<float>(i) * 45},
                            side * 90, theme.Get(goods[i % 3]), {});
    buyer->SetLocalScale(Vec3(1.6f));
    if (i % 4 < 2) buyer->GetComponent<Animator>()->SetBool("Happy", true);
  }
}

void BuildPlayer(World& w, const render::Theme& theme) {
  Node* player = w.CreateNode("Player");
  player->SetTag("Player");
  player->SetPosition({0, 0, kStartZ});
  player->AddComponent<DemoRunner>();
  constexpr int kPile = 6;
  Node* foot = w.CreateNode("Foot", player);
  for (int i = 0; i < kPile; ++i)
    Mesh(w, "Item", foot, PrimitiveShape::Box, {0, 0.65f + kItemStep * static_cast<float>(i), 0},
         {1.4f, 1.3f, 1.4f}, theme.Get("itemRaw"));
  Node* model =
      Character(w, "Model", player, {0, kItemStep * kPile, 0}, 0, theme.Get("player"), {"Skate"});
  model->SetLocalScale(Vec3(1.8f));
  model->GetComponent<Animator>()->SetFloat("Speed", 1);
  WorldLabel(w, player, {0, kItemStep * kPile + 7.5f, 0}, "MAX", theme);
  // Followers run behind in a row.
  for (int i = 0; i < 3; ++i) {
    Node* f = Character(w, "Follower", player, {-3.f + static_cast<float>(i) * 3, 0, -5}, 0,
                        theme.Get("worker"), {});
    f->SetLocalScale(Vec3(1.6f));
    f->GetComponent<Animator>()->SetFloat("Speed", 1);
  }
}

}  // namespace

void BuildDemoRunnerScene(World& w, const render::Theme& theme) {
  w.BeginLoad();
  Node* road = w.CreateNode("ItemRoad");
  BuildRoad(w, road, theme);
  BuildPickupsAndHazards(w, road, theme);
  BuildFinishCar(w, road, theme);
  BuildBuyers(w, road, theme);
  BuildPlayer(w, theme);

  Node* cam = w.CreateNode("Main Camera");
  cam->SetTag("MainCamera");
  cam->SetPosition({0, 30, kStartZ - 30});
  cam->SetEulerAngles({35, 0, 0});
  auto* camera = cam->AddComponent<Camera>();
  // As the game's camera: the runner view reaches about 95 units down the road.
  camera->fieldOfView = 35;
  camera->nearClip = 1;
  camera->farClip = 400;
  camera->clearColor = theme.Get("sky");
  BuildHudTop(w, theme);

  Node* sun = w.CreateNode("Sun");
  sun->SetLocalEulerAngles({50, -30, 0});
  sun->AddComponent<DirectionalLight>()->intensity = 1.1f;
  w.EndLoad();
}

}  // namespace sy::app
