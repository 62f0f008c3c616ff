#pragma once
// A small site for the showcase and guidance tests, built in one load: the
// player rig (idle controller, camera, hand) with the showcase controller, the
// three areas and the object that arms showcase 0, the three area walls with
// the further trigger, the guidance pivot with its arrow and three goals, and
// the upgrade panel with its shop button and a shop area.
#include <gtest/gtest.h>

#include <string>

#include "engine/colliders.h"
#include "engine/world.h"
#include "player/arrow.h"
#include "player/look_at_control.h"
#include "player/runner_wall_control.h"
#include "player/target.h"
#include "progression/level_up_ui_control.h"
#include "progression/trigger_shop.h"
#include "tests/runner/runner_fixture.h"

namespace game::showcase_testing {

using namespace game::runner_testing;

inline constexpr sy::Vec3 kWallSize{12, 5, 1};

struct Site {
  RunnerRig player;
  LookAtControl* look = nullptr;
  sy::Node* area[3] = {};
  sy::Node* arming = nullptr;  // needObj[0]
  RunnerWallControl* walls = nullptr;
  sy::Node* wall[3] = {};
  sy::Node* other = nullptr;  // otherTrigger
  Target* target = nullptr;
  sy::Node* arrow = nullptr;  // child 0 of the pivot
  sy::Node* first = nullptr;  // the guidance goals
  sy::Node* second = nullptr;
  sy::Node* second2 = nullptr;
  sy::Node* shopButton = nullptr;
};

struct SiteOptions {
  bool armingActive = false;
  bool baseActive = true;  // the arrow's first stage object
};

inline sy::Node* At(sy::World& w, const std::string& name, sy::Vec3 pos,
                    sy::Node* parent = nullptr) {
  sy::Node* n = w.CreateNode(name, parent);
  n->SetPosition(pos);
  return n;
}

inline Site BuildSite(sy::World& w, const SiteOptions& o = {}) {
  Site s;
  w.BeginLoad();
  s.player = MakeRunnerRig(w, {0, 0, 0});
  s.look = s.player.root->AddComponent<LookAtControl>();
  for (int i = 0; i < 3; ++i) {
    s.area[i] = At(w, "Area" + std::to_string(i), {40.f * (i + 1), 0, 60});
    s.look->lookTrans.emplace_back(s.area[i]);
  }
  s.arming = At(w, "Arming", {0, 0, -50});
  s.arming->SetActive(o.armingActive);
  s.look->needObj.emplace_back(s.arming);

  sy::Node* walls = w.CreateNode("Walls");
  s.walls = walls->AddComponent<RunnerWallControl>();
  for (int i = 0; i < 3; ++i) {
    s.wall[i] = At(w, "Wall" + std::to_string(i), {40.f * (i + 1), 0, 20}, walls);
    auto* box = s.wall[i]->AddComponent<sy::BoxCollider>();
    box->size = kWallSize;
    box->center = {0, kWallSize.y / 2, 0};
  }
  s.other = At(w, "OtherTrigger", {0, 0, 90});
  s.other->SetActive(false);
  s.walls->otherTrigger = s.other;

  sy::Node* pivot = At(w, "Guide", {0, 1, 0});
  s.target = pivot->AddComponent<Target>();
  s.arrow = w.CreateNode("Arrow", pivot);
  s.arrow->AddComponent<Arrow>();
  s.first = At(w, "FirstGoal", {20, 1, 0});
  s.second = At(w, "SecondGoal", {0, 1, 20});
  s.second2 = At(w, "SecondGoalFin1", {-20, 1, 0});
  s.target->tarTrans = s.first;
  s.target->secTrans = s.second;
  s.target->secTrans_2 = s.second2;
  sy::Node* base = At(w, "Base", {0, 0, 0});
  base->SetActive(o.baseActive);
  s.target->baseObject = base;

  sy::Node* ui = w.CreateNode("LevelUp");
  ui->AddComponent<LevelUpUIControl>();
  s.shopButton = w.CreateNode("ShopButton", ui);
  s.shopButton->SetActive(false);
  w.CreateNode("Panel", ui)->SetActive(false);
  sy::Node* shop = At(w, "ShopArea", {120, 0, 90});
  auto* trigger = shop->AddComponent<sy::BoxCollider>();
  trigger->isTrigger = true;
  trigger->size = {8, 4, 8};
  shop->AddComponent<TriggerShop>();
  w.CreateNode("Marker", shop);
  w.EndLoad();
  return s;
}

inline std::vector<sy::Node*> Queued(const RunnerRig& p) {
  std::vector<sy::Node*> out;
  if (const PlayerMove* move = p.root->GetComponent<PlayerMove>())
    for (const sy::Ref<sy::Node>& n : move->cTarTrans) out.push_back(n.get());
  return out;
}

}  // namespace game::showcase_testing
