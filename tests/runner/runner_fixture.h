#pragma once
// A small runner world built in code, shared by the runner tests:
//   Rig / PlayerRoot ("Player": box collider, kinematic body, RunnerPlayerMove,
//     PlayerMove) with render (child 0: Model with its Animator, Hand), the
//     stack label (child 1) and the camera (child 2);
//   Modes (ModeChangeManager): Idle (child 0) holding the three entrances,
//     Runner (child 1);
//   three start nodes, cars, waiting places (child 0 parks, child 1 three
//   slots) and road objects (child 2 holds the layout; roads 0 and 1 carry an
//   ItemRunnerRoad with one layout template "Layout<k>" of a few items);
//   the deferred destruction queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/destroy_control.h"
#include "engine/colliders.h"
#include "engine/input.h"
#include "engine/physics_body.h"
#include "engine/render_components.h"
#include "engine/sinks.h"
#include "engine/template_store.h"
#include "engine/world.h"
#include "items/item_control.h"
#include "items/player_hand.h"
#include "player/camera_back.h"
#include "player/player_move.h"
#include "runner/item_runner_road.h"
#include "runner/mode_change_manager.h"
#include "runner/mode_change_trigger.h"
#include "runner/runner_player_move.h"
#include "tests/game/world_fixture.h"

namespace game::runner_testing {

using namespace game::world_testing;

inline constexpr int kRoads = 3;
inline constexpr sy::Vec3 kPlayerStart{0, 0, 0};
inline constexpr float kStartZ = 200;  // start nodes: centre line x, this z
inline constexpr int kLayoutItems = 4;

struct RunnerRig {
  sy::Node* rig = nullptr;
  sy::Node* root = nullptr;    // PlayerRoot
  sy::Node* render = nullptr;  // child 0
  sy::Node* model = nullptr;   // child 0 of render
  sy::Node* camera = nullptr;  // child 2
  sy::Animator* animator = nullptr;
  PlayerHand* hand = nullptr;
  RunnerPlayerMove* runner = nullptr;
};

struct RunnerWorld {
  RunnerRig player;
  ModeChangeManager* manager = nullptr;
  sy::Node* idleGroup = nullptr;
  sy::Node* runnerGroup = nullptr;
  ModeChangeTrigger* entrances[kRoads] = {};
  sy::Node* starts[kRoads] = {};
  sy::Node* cars[kRoads] = {};
  sy::Node* waiting[kRoads] = {};
  sy::Node* roads[kRoads] = {};
  DestroyControl* destroy = nullptr;
};

// A layout template of `items` raw items in a row, registered under `name`.
inline sy::Node* MakeLayoutTemplate(sy::World& w, const std::string& name, int items) {
  sy::Node* t = w.CreateNode(name, &w.templateRoot());
  for (int i = 0; i < items; ++i) MakeItem(w, ItemType::ori, t, {0, 0, 25.f * (i + 1)});
  w.templates().Add(name, t);
  return t;
}

// The player rig: the node layout the default scene gives the player.
inline RunnerRig MakeRunnerRig(sy::World& w, sy::Vec3 at = kPlayerStart) {
  RunnerRig p;
  p.rig = w.CreateNode("Rig");
  p.root = w.CreateNode("PlayerRoot", p.rig);
  p.root->SetTag("Player");
  p.root->SetPosition(at);
  p.render = w.CreateNode("render", p.root);
  p.model = w.CreateNode("Model", p.render);
  p.model->SetLocalScale(sy::Vec3(3.4f));
  // The animator declares its parameters when it wakes: held back until its
  // lists are filled in.
  p.model->SetActive(false);
  p.animator = p.model->AddComponent<sy::Animator>();
  p.animator->bools = {"Player", "Walk", "Hand", "Skate"};
  p.animator->floats = {"Speed"};
  p.model->SetActive(true);
  sy::Node* handNode = w.CreateNode("Hand", p.render);
  sy::Node* label = w.CreateNode("StackLabel", p.root);
  p.camera = w.CreateNode("Camera", p.root);
  p.camera->SetLocalPosition(RunnerPlayerMove::kIdleCamPos);
  p.camera->SetLocalEulerAngles(RunnerPlayerMove::kIdleCamRot);
  auto* cam = p.camera->AddComponent<sy::Camera>();
  p.camera->AddComponent<CameraBack>();
  auto* body = p.root->AddComponent<sy::Rigidbody>();
  body->isKinematic = true;
  auto* box = p.root->AddComponent<sy::BoxCollider>();
  box->size = {1, 2, 1};
  box->center = {0, 1, 0};
  p.hand = handNode->AddComponent<PlayerHand>();
  p.hand->maxCvs = label;
  p.runner = p.root->AddComponent<RunnerPlayerMove>();
  p.runner->mainCamera = cam;
  p.root->AddComponent<PlayerMove>();
  return p;
}

// The whole runner world, created as one load (Awake after every field is set).
inline RunnerWorld BuildRunnerWorld(sy::World& w) {
  RunnerWorld r;
  for (int k = 0; k < kRoads; ++k)
    MakeLayoutTemplate(w, "Layout" + std::to_string(k), kLayoutItems);
  w.BeginLoad();
  r.destroy = w.CreateNode("DestroyQueue")->AddComponent<DestroyControl>();
  r.player = MakeRunnerRig(w);
  sy::Node* modes = w.CreateNode("Modes");
  r.idleGroup = w.CreateNode("Idle", modes);
  r.runnerGroup = w.CreateNode("Runner", modes);
  r.runnerGroup->SetActive(false);
  r.manager = modes->AddComponent<ModeChangeManager>();
  for (int k = 0; k < kRoads; ++k) {
    const std::string n = std::to_string(k);
    const float mid = ModeChangeManager::kMid[k];
    sy::Node* e = w.CreateNode("Entrance" + n, r.idleGroup);
    e->SetPosition({-60.f + 40.f * k, 0, -60});
    auto* box = e->AddComponent<sy::BoxCollider>();
    box->isTrigger = true;
    box->size = {4, 4, 4};
    r.entrances[k] = e->AddComponent<ModeChangeTrigger>();
    r.entrances[k]->roadType = k;

    r.starts[k] = w.CreateNode("Start" + n);
    r.starts[k]->SetPosition({mid, 0, kStartZ});
    r.cars[k] = w.CreateNode("Car" + n);
    r.cars[k]->SetPosition({mid + 12, 0, kStartZ - 30});
    r.waiting[k] = w.CreateNode("Waiting" + n);
    r.waiting[k]->SetPosition({-30.f + 20.f * k, 0, -40});
    w.CreateNode("Parked", r.waiting[k]);
    sy::Node* slots = w.CreateNode("Slots", r.waiting[k]);
    for (int s = 0; s < 3; ++s)
      w.CreateNode("Slot" + std::to_string(s), slots)->SetLocalPosition({2.f * s, 0, 0});

    r.roads[k] = w.CreateNode("Road" + n);
    r.roads[k]->SetPosition({mid, 0, kStartZ});
    for (const char* child : {"Surface", "Marks", "Layout", "FinishCar"})
      w.CreateNode(child, r.roads[k]);
    if (k < 2) {
      auto* road = r.roads[k]->AddComponent<ItemRunnerRoad>();
      road->itemRoadsList = {{"Layout" + n}};
      road->oldRoad = w.Instantiate(*w.templates().Get("Layout" + n), r.roads[k]->GetChild(2));
    }
    r.manager->runnerStartPosList.emplace_back(r.starts[k]);
    r.manager->carTrans.emplace_back(r.cars[k]);
    r.manager->temporary.emplace_back(r.waiting[k]);
    r.manager->runnerRoad.emplace_back(r.roads[k]);
  }
  w.EndLoad();
  return r;
}

// Pointer helpers in screen pixels.
inline void PointerDown(sy::World& w, float x, float y = 500) {
  w.input().QueuePointerDown({x, y});
}
inline void PointerMove(sy::World& w, float x, float y = 500) {
  w.input().QueuePointerMove({x, y});
}
inline void PointerUp(sy::World& w, float x, float y = 500) {
  w.input().QueuePointerUp({x, y});
}

// Items of `types` put into the hand, bottom first.
inline void FillHand(sy::World& w, PlayerHand& hand, std::initializer_list<ItemType> types) {
  for (ItemType t : types) hand.GetItem(&MakeItem(w, t)->node());
}

}  // namespace game::runner_testing
