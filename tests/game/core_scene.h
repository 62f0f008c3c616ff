/*
 * Puts a small working game core into a World without a scene file and steps it through time.
 * BuildCoreScene stores the optional level template first, then creates the nodes and links them
 * to each other between BeginLoad and EndLoad, so the links are in place when loading ends. It
 * hands back raw pointers to the parts that tests inspect, which are of use only while that world
 * lives. RunFor then drives the world frame by frame.
 */
#pragma once
// The start-up scene of the game core, built in code: the hub, the display
// (coin label with its background and icon, level label), the level loader
// with one level template, and the destruction queue.
#include <string>

#include "core/destroy_control.h"
#include "core/level_manager.h"
#include "core/main_control.h"
#include "core/prefeb_need.h"
#include "core/ui_manager.h"
#include "engine/template_store.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace game::testing {

struct CoreSceneOptions {
  bool withDisplay = true;
  bool withLevel = true;
  std::string levelName = "Level";
  bool addLevelTemplate = true;  // a template "<levelName>1"
};

// With withDisplay off, the display pointers (ui, both texts, coinBG, coinIcon, canvas) stay null;
// with withLevel off, level does. main and destroy are set either way.
struct CoreScene {
  MainControl* main = nullptr;
  UI_Manager* ui = nullptr;
  LevelManager* level = nullptr;
  DestroyControl* destroy = nullptr;
  sy::Text* coinText = nullptr;
  sy::Text* levelText = nullptr;
  sy::RectTransform* coinBG = nullptr;
  sy::Node* coinIcon = nullptr;
  sy::Node* canvas = nullptr;
};

inline sy::Node* UiNode(sy::World& w, const char* name, sy::Node* parent) {
  sy::Node* n = w.CreateNode(name, parent);
  n->AddComponent<sy::RectTransform>();
  return n;
}

inline CoreScene BuildCoreScene(sy::World& w, const CoreSceneOptions& o = {}) {
  if (o.addLevelTemplate) {
    // The template hangs under templateRoot, apart from the scene nodes, and its name is levelName
    // with 1 appended: the default gives "Level1".
    sy::Node* t = w.CreateNode(o.levelName + "1", &w.templateRoot());
    t->SetLocalPosition({0, 0, 5});
    w.CreateNode("Ground", t);
    w.templates().Add(o.levelName + "1", t);
  }
  CoreScene s;
  w.BeginLoad();
  sy::Node* mainNode = w.CreateNode("Main");
  s.main = mainNode->AddComponent<MainControl>();
  s.main->prefeb = mainNode->AddComponent<PrefebNeed>();
  if (o.withDisplay) {
    sy::Node* hud = w.CreateNode("HUD");
    s.ui = hud->AddComponent<UI_Manager>();
    s.canvas = w.CreateNode("Canvas", hud);
    s.canvas->AddComponent<sy::Canvas>();
    s.canvas->AddComponent<sy::RectTransform>();
    sy::Node* coin = UiNode(w, "Coin", s.canvas);
    sy::Node* bg = UiNode(w, "CoinBG", coin);
    bg->AddComponent<sy::Image>();
    s.coinBG = bg->GetComponent<sy::RectTransform>();
    sy::Node* label = UiNode(w, "CoinText", coin);
    s.coinText = label->AddComponent<sy::Text>();
    label->AddComponent<sy::ContentSizeFitter>()->horizontalFit = sy::FitMode::PreferredSize;
    s.coinIcon = UiNode(w, "CoinIcon", coin);
    s.coinIcon->AddComponent<sy::Image>();
    sy::Node* levelLabel = UiNode(w, "LevelText", s.canvas);
    s.levelText = levelLabel->AddComponent<sy::Text>();
    s.ui->coinText = s.coinText;
    s.ui->levelText = s.levelText;
    s.ui->coinBGMid = s.coinBG;
    s.main->ui = s.ui;
  }
  if (o.withLevel) {
    s.level = w.CreateNode("Level")->AddComponent<LevelManager>();
    s.level->levelName = o.levelName;
    s.main->level = s.level;
  }
  s.destroy = w.CreateNode("Destroy")->AddComponent<DestroyControl>();
  w.EndLoad();
  return s;
}

// Ticks whole frames of `dt` until `seconds` of game time have passed.
inline void RunFor(sy::World& w, float seconds, float dt = 0.02f) {
  // The small tolerance keeps rounding in the summed frame times from costing an extra frame. Only
  // whole frames run, so 0.06 s at 0.02 takes three ticks and 0.13 s takes seven.
  const double end = w.time().time + seconds - 1e-6;
  while (w.time().time < end) w.Tick(dt);
}

}  // namespace game::testing
