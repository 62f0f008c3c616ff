/*
 * Puts the shared HUD together under one canvas node: Rect places each child by anchor and pivot,
 * and Picture or Label then gives it something to show.
 */
#include "app/demo_hud.h"

#include "app/demo_parts.h"
#include "engine/world.h"

namespace sy::app {

Color HudPanel(const render::Theme& theme) {
  Color panel = theme.Get("uiPanel");
  panel.a = 0.85f;
  return panel;
}

Node* BuildHudTop(World& w, const render::Theme& theme) {
  Node* hud = w.CreateNode("HUD");
  hud->AddComponent<Canvas>();
  // Anchor and pivot are both the top left corner, so {40, -40} moves the panel 40 right and 40
  // down.
  RectTransform* coins = Rect(w, "Coins", hud, {0, 1}, {0, 1}, {40, -40}, {360, 120});
  Picture(coins, "rounded", HudPanel(theme))->border = 60;
  Picture(Rect(w, "Icon", &coins->node(), {0, 0.5f}, {0, 0.5f}, {20, 0}, {84, 84}), "circle",
          theme.Get("coin"));
  Label(Rect(w, "Balance", &coins->node(), {0, 0.5f}, {0, 0.5f}, {125, 0}, {220, 100}), "1250", 64,
        TextAnchor::MiddleLeft, theme);
  Label(Rect(w, "Level", hud, {0.5f, 1}, {0.5f, 1}, {0, -50}, {400, 100}), "Level1", 70,
        TextAnchor::MiddleCenter, theme);
  return hud;
}

}  // namespace sy::app
