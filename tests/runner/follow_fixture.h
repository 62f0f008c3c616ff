#pragma once
// Small worlds for the follower tests, built in code: the formation under the
// player root (four slots at x -3, -1.5, 1.5, 3), road staff with the full
// worker layout, the staff road's layouts with their end trigger, and the
// staff road's finish car unloading onto the staff waiting station.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/ai_car_control.h"
#include "runner/ai_end_trigger.h"
#include "runner/player_follow.h"
#include "tests/game/staff_fixture.h"
#include "tests/runner/haul_fixture.h"

namespace game::follow_testing {

using namespace game::haul_testing;

inline constexpr int kStaffRoad = 1;
inline constexpr float kMid = ModeChangeManager::kMid[kStaffRoad];  // 30
inline constexpr float kSide = 8.5f;
inline constexpr float kSlotX[] = {-3, -1.5f, 1.5f, 3};
inline constexpr int kSlots = 4;

// The formation node as the last child of the player root; the model gets a
// child (hidden during the ride).
inline PlayerFollow* AddFormation(sy::World& w, const RunnerRig& p, int slots = kSlots) {
  if (p.model->childCount() == 0) w.CreateNode("Figure", p.model);
  sy::Node* f = w.CreateNode("Formation", p.root);
  for (int i = 0; i < slots; ++i)
    w.CreateNode("Slot" + std::to_string(i), f)->SetLocalPosition({kSlotX[i % kSlots], 0, 0});
  return f->AddComponent<PlayerFollow>();
}

// A staff member as the road carries it: a worker with its trigger volume.
inline AIWorker* MakeRoadWorker(sy::World& w, sy::Node* parent, sy::Vec3 localAt) {
  AIWorker* worker = staff_testing::MakeWorker(w, {.parent = parent});
  worker->node().SetLocalPosition(localAt);
  return worker;
}

// A staff road layout template, laid out as the item road's.
inline sy::Node* MakeStaffLayout(sy::World& w, const std::string& name, float endZ) {
  return MakeEndLayout<AIEndTrigger>(w, name, endZ);
}

// An obstacle tagged "Obs": a trigger volume of `size`.
inline sy::Node* MakeObs(sy::World& w, sy::Node* parent, sy::Vec3 localAt,
                         sy::Vec3 size = {1, 2, 1}) {
  sy::Node* n = w.CreateNode("Obstacle", parent);
  n->SetTag("Obs");
  n->SetLocalPosition(localAt);
  auto* box = n->AddComponent<sy::BoxCollider>();
  box->isTrigger = true;
  box->size = size;
  box->center = {0, 1, 0};
  return n;
}

// The runner world with the formation, the staff road's finish car (3 slots,
// on child 3 of the road) and, far off the player's way, the staff waiting
// station it unloads onto. The staff road's only layout is `layout`.
struct FollowWorld : RoadRunWorld<AIEndTrigger, kStaffRoad> {
  PlayerFollow* follow = nullptr;
  AICarControl* car = nullptr;
  CarNodes carNodes;
  staff_testing::StaffStation staff;
};

inline constexpr sy::Vec3 kStationAt{300, 0, -300};

inline FollowWorld BuildFollowWorld(sy::World& w, const std::string& layout) {
  FollowWorld h;
  h.r = BuildRunnerWorld(w);
  h.follow = AddFormation(w, h.r.player);
  h.staff = staff_testing::MakeStaffStation(w, kStationAt);
  h.car = MakeCarOn<AICarControl>(w, h.r.roads[kStaffRoad]->GetChild(3), 3, h.staff.station,
                                  &h.carNodes);
  h.r.roads[kStaffRoad]->GetComponent<ItemRunnerRoad>()->itemRoadsList = {{layout}};
  w.Tick(kStep);
  return h;
}

// Enters the staff road and waits until the runner stands at the start.
inline void EnterStaffRoad(sy::World& w, FollowWorld& h) {
  h.r.manager->ChangeMode(GameMode::runner, kStaffRoad, h.r.player.root);
  RunSeconds(w, RunnerPlayerMove::kTweenTime);
}

// The worker wears its own look (base material 0), not the neutral one of
// staff not yet recruited.
inline bool WearsOwnLook(const AIWorker& w) {
  const sy::Color c = w.Mesh()->sharedMaterials[0];
  const sy::Color own = staff_testing::kMaterials[0];
  return c.r == own.r && c.g == own.g && c.b == own.b;
}

// A light world for the formation alone: the runner rig, running the staff
// road (centre line 30) on the spot, without the mode switch, and the
// formation.
struct Formation {
  sy::World w;
  RunnerRig p = MakeRunnerRig(w, {kMid, 0, 0});
  PlayerFollow* follow = AddFormation(w, p);

  Formation() {
    StartRunning(*p.runner, kStaffRoad);
    p.runner->moveForward = 0;  // running on the spot: staff ahead are touched only on purpose
    p.runner->midCameraPos = kMid;
    p.runner->limitMin = kMid - kSide;
    p.runner->limitMax = kMid + kSide;
  }
  // A staff member on the road ahead, `i` giving it a place of its own.
  AIWorker* Staff(int i = 0) {
    return staff_testing::MakeWorker(w, {.at = {kMid + 2.f * i, 0, 40.f + 3.f * i}});
  }
  std::vector<AIWorker*> Recruit(int n) {
    std::vector<AIWorker*> out;
    for (int i = 0; i < n; ++i) {
      out.push_back(Staff(i));
      follow->OnGetAI(out.back());
    }
    return out;
  }
  float Min() const { return p.runner->limitMin; }
  float Max() const { return p.runner->limitMax; }
};

// The followers in slot order (null for a free slot).
inline std::vector<AIBase*> Slots(const PlayerFollow& f) {
  std::vector<AIBase*> out;
  for (int i = 0; i < f.SlotCount(); ++i) out.push_back(f.FollowerIn(i));
  return out;
}

}  // namespace game::follow_testing
