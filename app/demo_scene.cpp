#include "app/demo_scene.h"

#include <cmath>

#include "app/demo_hud.h"
#include "app/demo_parts.h"
#include "engine/render_components.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace sy::app {
namespace {

// Walks the demo player around a loop and drives its walk parameters.
class DemoWalker : public Component {
 public:
  float radius = 6;
  float speed = 3;  // world units a second
  static void Describe(TypeBuilder<DemoWalker>& t) {
    t.Field("radius", &DemoWalker::radius).Field("speed", &DemoWalker::speed);
  }
  void Update() override {
    angle_ += speed / radius * world().time().deltaTime;
    const Vec3 p{std::cos(angle_) * radius, 0, std::sin(angle_) * radius};
    const Vec3 tangent{-std::sin(angle_), 0, std::cos(angle_)};
    node().SetPosition(p);
    node().SetRotation(LookRotation(tangent));
    if (Node* rig = world().Find("CameraRig")) rig->SetPosition(p);
    if (auto* a = node().GetComponentInChildren<Animator>()) {
      a->SetBool("Walk", true);
      a->SetFloat("Speed", 1);
      a->SetBool("Hand", true);
    }
  }

 private:
  float angle_ = 0;
};
SY_COMPONENT(DemoWalker);

// The HUD as LOOK.md lays it out: coins top left, level top centre, settings
// top right, the joystick where the thumb would press; a world-space label
// above the player.
void BuildHud(World& w, const render::Theme& theme, Node* cameraRig) {
  Node* hud = BuildHudTop(w, theme);
  RectTransform* settings = Rect(w, "Settings", hud, {1, 1}, {1, 1}, {-40, -40}, {120, 120});
  Picture(settings, "rounded", HudPanel(theme))->border = 30;
  settings->node().AddComponent<Button>();
  Picture(Rect(w, "Gear", &settings->node(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {70, 70}), "ring",
          theme.Get("uiText"))
      ->border = 14;
  Color base = theme.Get("uiText");
  base.a = 0.35f;
  RectTransform* stick = Rect(w, "Joystick", hud, {0.5f, 0}, {0.5f, 0.5f}, {0, 380}, {320, 320});
  Picture(stick, "circle", base);
  Picture(Rect(w, "Knob", &stick->node(), {0.5f, 0.5f}, {0.5f, 0.5f}, {40, 30}, {130, 130}),
          "circle", theme.Get("uiText"));

  // Full-stack label over the player, facing the camera (it rides the camera rig).
  Node* label = w.CreateNode("StackLabel", cameraRig);
  label->SetLocalPosition({0, 3.6f, 0});
  label->SetLocalEulerAngles({50, 31.5f, 0});
  label->SetLocalScale(Vec3(0.01f));
  auto* canvas = label->AddComponent<Canvas>();
  canvas->renderMode = CanvasRenderMode::WorldSpace;
  auto* rt = label->AddComponent<RectTransform>();
  rt->sizeDelta = {300, 110};
  Label(rt, "MAX", 90, TextAnchor::MiddleCenter, theme);
}

}  // namespace

void BuildDemoScene(World& w, const render::Theme& theme, int items) {
  w.BeginLoad();
  Node* site = w.CreateNode("Site");
  Mesh(w, "Ground", site, PrimitiveShape::Box, {0, -0.25f, 0}, {44, 0.5f, 60}, theme.Get("ground"));
  Mesh(w, "PathA", site, PrimitiveShape::Box, {0, 0.005f, 0}, {3, 0.02f, 56}, theme.Get("path"),
       false);
  Mesh(w, "PathB", site, PrimitiveShape::Box, {0, 0.006f, 6}, {40, 0.02f, 3}, theme.Get("path"),
       false);
  Mesh(w, "Water", site, PrimitiveShape::Box, {25, -0.3f, 0}, {6, 0.4f, 60}, theme.Get("water"),
       false);
  Mesh(w, "Wall", site, PrimitiveShape::Box, {0, 1, -24}, {44, 2, 1}, theme.Get("wall"));
  Mesh(w, "Hazard", site, PrimitiveShape::Box, {-14, 0.3f, 16}, {4, 0.6f, 1}, theme.Get("hazard"));
  // Unlock point: dark pad with a gold fill.
  Mesh(w, "UnlockBack", site, PrimitiveShape::Cylinder, {12, 0.02f, 16}, {4, 0.04f, 4},
       theme.Get("unlockBack"), false);
  Mesh(w, "UnlockFill", site, PrimitiveShape::Cylinder, {12, 0.05f, 16}, {2.6f, 0.04f, 2.6f},
       theme.Get("unlockFill"), false);

  // Desks in two rows, a worker at each; piles of raw items beside them.
  const char* goods[] = {"goods1", "goods2", "goods3"};
  int placed = 0;
  for (int row = 0; row < 2; ++row) {
    for (int d = 0; d < 4; ++d) {
      const Vec3 at{-12.f + static_cast<float>(d) * 5.f, 0, -8.f - static_cast<float>(row) * 7.f};
      Mesh(w, "Desk", site, PrimitiveShape::Box, at + Vec3(0, 0.5f, 0), {2.4f, 1, 1.2f},
           theme.Get("itemRaw"));
      Mesh(w, "Seat", site, PrimitiveShape::Box, at + Vec3(0, 0.25f, -1.3f), {0.8f, 0.5f, 0.8f},
           theme.Get("wall"));
      Character(w, "Worker", site, at + Vec3(0, 0.12f, -1.3f), 0, theme.Get("worker"),
                {"Sit", "Work"});
      const int n = 6 + (d + row) % 4;
      Stack(w, site, at + Vec3(1.8f, 0, 0), n, PrimitiveShape::Box, {0.7f, 0.35f, 0.7f},
            theme.Get(goods[(d + row) % 3]));
      placed += n;
    }
  }
  // Raw item piles beside the crossing, then money piles across the path,
  // up to the requested count: all in the camera's view of the loop.
  for (int i = 0; placed < items; ++i) {
    const int grid = i % 48, layer = i / 48;
    const bool money = (i / 48) % 2 == 1;
    const Vec3 at{(money ? 3.f : -11.f) + static_cast<float>(grid % 8) * 1.1f, 0,
                  -3.f + static_cast<float>(grid / 8) * 1.1f};
    const int n = std::min(money ? 4 : 8, items - placed);
    // Later rounds stack on top of earlier piles.
    const Vec3 base = at + Vec3(0, static_cast<float>(layer / 2) * 3.4f, 0);
    if (money)
      Stack(w, site, base, n, PrimitiveShape::Box, {0.9f, 0.25f, 0.5f}, theme.Get("money"));
    else
      Stack(w, site, base, n, PrimitiveShape::Box, {0.8f, 0.35f, 0.8f}, theme.Get("itemRaw"));
    placed += n;
  }
  for (int i = 0; i < 6; ++i)
    Mesh(w, "Coin", site, PrimitiveShape::Cylinder, {10.f + static_cast<float>(i) * 0.8f, 0.06f, 2},
         {0.6f, 0.12f, 0.6f}, theme.Get("coin"));
  Character(w, "Carrier", site, {8, 0, -4}, -90, theme.Get("carrier"), {"Sleep"});
  Character(w, "Fallen", site, {-8, 0, 3}, 30, theme.Get("hazard"), {"Die"});

  // The player walks a loop with a stack in hand; the camera rides along.
  Node* player =
      Character(w, "Player", nullptr, {6, 0, 0}, 0, theme.Get("player"), {"Walk", "Hand"});
  player->SetTag("Player");
  player->AddComponent<DemoWalker>();
  Node* hand = w.CreateNode("Hand", player);
  hand->SetLocalPosition({0, 1.05f, 0.75f});
  Stack(w, hand, {0, 0, 0}, 5, PrimitiveShape::Box, {0.6f, 0.3f, 0.6f}, theme.Get("goods2"));

  Node* cameraRig = w.CreateNode("CameraRig");
  Node* cam = w.CreateNode("Main Camera", cameraRig);
  cam->SetTag("MainCamera");
  cam->SetLocalPosition({-21, 50, -32});
  cam->SetLocalEulerAngles({50, 31.5f, 0});
  auto* camera = cam->AddComponent<Camera>();
  camera->fieldOfView = 30;
  camera->clearColor = theme.Get("sky");

  BuildHud(w, theme, cameraRig);

  Node* sun = w.CreateNode("Sun");
  sun->SetLocalEulerAngles({55, -35, 0});
  sun->AddComponent<DirectionalLight>();
  w.EndLoad();
}

}  // namespace sy::app
