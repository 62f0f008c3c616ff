#pragma once
// Small worlds for the staff and unlock-point tests, built in code: a walkable
// floor, items with their four kind looks, workers with their full layout,
// the staff waiting station with the registry, desks, carriers, the player
// root and upgrade levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/colliders.h"
#include "engine/nav_agent.h"
#include "engine/physics.h"
#include "engine/physics_body.h"
#include "engine/prefs.h"
#include "engine/render_components.h"
#include "engine/ui_graphics.h"
#include "engine/world.h"
#include "items/item_control.h"
#include "items/item_get_and_put.h"
#include "items/only_put.h"
#include "items/only_take.h"
#include "staff/ai_manager.h"
#include "staff/ai_worker.h"
#include "staff/work_desk_control.h"
#include "tests/game/world_fixture.h"

namespace game::staff_testing {

using namespace game::world_testing;

inline float FlatDistance(sy::Vec3 a, sy::Vec3 b) {
  return glm::length(sy::Vec2(a.x - b.x, a.z - b.z));
}

// A walkable floor centred on `center`.
inline sy::Node* MakeFloor(sy::World& w, sy::Vec3 center = {0, 0, 0},
                           sy::Vec3 size = {60, 0.1f, 60}) {
  sy::Node* n = w.CreateNode("Floor");
  n->SetPosition(center - sy::Vec3(0, 0.05f, 0));
  n->AddComponent<sy::NavSurface>()->size = size;
  return n;
}

// The four looks of the worker tests: base, two accents, neutral.
inline const std::vector<sy::Color> kMaterials = {
    {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0.5f, 0.5f, 0.5f, 1}};

struct WorkerOptions {
  bool special = false;
  int variants = 2;
  bool collider = true;
  sy::Vec3 at{0, 0, 0};
  sy::Node* parent = nullptr;
};

// A worker with the full layout: body variants (rig with ragdoll at 1, figure
// with animator at 2, mesh slots under the figure), the element Init hides,
// the work indicator with its fill image, the dozing effect.
inline AIWorker* MakeWorker(sy::World& w, const WorkerOptions& o = {}) {
  w.BeginLoad();
  sy::Node* root = w.CreateNode(o.special ? "SpecialWorker" : "Worker", o.parent);
  root->SetPosition(o.at);
  sy::Node* bodies = w.CreateNode("Bodies", root);
  for (int v = 0; v < o.variants; ++v) {
    sy::Node* body = w.CreateNode("Body" + std::to_string(v), bodies);
    w.CreateNode("Armature", body);
    sy::Node* rig = w.CreateNode("Rig", body);
    rig->AddComponent<RagdollControl>();
    rig->SetActive(false);
    sy::Node* figure = w.CreateNode("Figure", body);
    figure->AddComponent<sy::Animator>()->bools = {"Walk", "Sit", "Work", "Sleep", "Die"};
    w.CreateNode("Mesh", figure)->AddComponent<MaterialSlots>();
  }
  w.CreateNode("Hidden", root);
  sy::Node* indicator = w.CreateNode("Indicator", root);
  w.CreateNode("Back", indicator);
  auto* fill = w.CreateNode("Fill", indicator)->AddComponent<sy::Image>();
  fill->type = sy::ImageType::Filled;
  fill->fillAmount = 1;
  w.CreateNode("Zzz", root)->SetActive(false);
  if (o.collider) {
    auto* c = root->AddComponent<sy::BoxCollider>();
    c->isTrigger = true;
    c->size = {1, 2, 1};
  }
  auto* worker = root->AddComponent<AIWorker>();
  worker->materials = kMaterials;
  worker->isSpecil = o.special;
  w.EndLoad();
  return worker;
}

struct StaffStation {
  ItemGetAndPut* station = nullptr;
  AIManager* registry = nullptr;
};

// The staff waiting station with 4 slots at `at` and the registry pointing at it.
inline StaffStation MakeStaffStation(sy::World& w, sy::Vec3 at = {-10, 0, 10}) {
  StaffStation s;
  w.BeginLoad();
  sy::Node* n = w.CreateNode("StaffStation");
  n->SetPosition(at);
  w.CreateNode("Pile", n);
  sy::Node* slots = w.CreateNode("Slots", n);
  for (int i = 0; i < 4; ++i)
    w.CreateNode("Slot" + std::to_string(i), slots)->SetLocalPosition({1.5f * i, 0, 0});
  auto* trigger = n->AddComponent<sy::BoxCollider>();
  trigger->isTrigger = true;
  trigger->size = {6, 2, 3};
  sy::Node* entrance = w.CreateNode("StaffRoadEntrance");
  entrance->SetPosition(at + sy::Vec3(0, 0, 30));
  auto* gate = entrance->AddComponent<sy::BoxCollider>();
  gate->isTrigger = true;
  s.station = n->AddComponent<ItemGetAndPut>();
  s.station->isAI = true;
  s.station->runnerTrigger = gate;
  sy::Node* reg = w.CreateNode("AIManager");
  s.registry = reg->AddComponent<AIManager>();
  s.registry->aiGit = s.station;
  w.EndLoad();
  return s;
}

// A walk-ready worker waiting at the station, as after its landing.
inline void WaitAtStation(ItemGetAndPut& station, AIWorker& worker) {
  worker.node().SetParent(station.node().GetChild(0), true);
  worker.node().SetPosition(station.node().position());
  worker.Init();
  station.workers.emplace_back(&worker);
}

struct DeskOptions {
  int seats = 3;
  int waypoints = 5;  // at least seats + 2
  int outSlots = 4;
  bool big = false;
  bool cameraLook = false;
  ItemType spawnType = ItemType::fin2;
  sy::Vec3 at{0, 0, 0};
  sy::Node* parent = nullptr;
};

// A desk: input point (raw items), waypoints 2 apart along +x at height 1,
// output point with its slots, seats named 0.. beside waypoints 1.. (at -z).
// A big desk's waypoint 3 gets its corner entry and exit children.
inline WorkDeskControl* MakeDesk(sy::World& w, const DeskOptions& o = {}) {
  w.BeginLoad();
  sy::Node* root = w.CreateNode("Desk", o.parent);
  root->SetPosition(o.at);
  sy::Node* input = w.CreateNode("Input", root);
  input->SetLocalPosition({-4, 0, 0});
  w.CreateNode("Pile", input);
  w.CreateNode("Slot", w.CreateNode("Slots", input));
  auto* inTrigger = input->AddComponent<sy::BoxCollider>();
  inTrigger->isTrigger = true;
  input->AddComponent<OnlyPut>()->needType = ItemType::ori;
  sy::Node* waypoints = w.CreateNode("Waypoints", root);
  for (int k = 0; k < o.waypoints; ++k) {
    sy::Node* p = w.CreateNode("W" + std::to_string(k), waypoints);
    p->SetLocalPosition({2.f * k, 1, 0});
    if (o.big && k == WorkDeskControl::kCornerWaypoint) {
      w.CreateNode("CornerIn", p)->SetLocalPosition({0, 0, 3});
      w.CreateNode("CornerOut", p)->SetLocalPosition({1, 0, 3});
    }
  }
  sy::Node* output = w.CreateNode("Output", root);
  output->SetLocalPosition({2.f * o.waypoints + 4, 0, 0});
  w.CreateNode("Pile", output);
  sy::Node* outSlots = w.CreateNode("Slots", output);
  for (int i = 0; i < o.outSlots; ++i)
    w.CreateNode("Slot" + std::to_string(i), outSlots)->SetLocalPosition({1.5f * i, 0, 0});
  auto* outTrigger = output->AddComponent<sy::BoxCollider>();
  outTrigger->isTrigger = true;
  output->AddComponent<OnlyTake>();
  sy::Node* seats = w.CreateNode("Seats", root);
  for (int i = 0; i < o.seats; ++i)
    w.CreateNode(std::to_string(i), seats)->SetLocalPosition({2.f * (i + 1), 0, -3});
  auto* desk = root->AddComponent<WorkDeskControl>();
  desk->big = o.big;
  desk->cameraLook = o.cameraLook;
  desk->spawnType = o.spawnType;
  w.EndLoad();
  return desk;
}

inline sy::Node* Seat(WorkDeskControl* desk, int i) {
  return desk->node().GetChild(3)->GetChild(i);
}
inline sy::Node* Waypoint(WorkDeskControl* desk, int k) {
  return desk->node().GetChild(1)->GetChild(k);
}
inline sy::Node* RawPile(WorkDeskControl* desk) {
  return desk->node().GetChild(0)->GetChild(0);
}
inline sy::Node* FinishedPile(WorkDeskControl* desk) {
  return desk->node().GetChild(2)->GetChild(0);
}
inline sy::Node* OutSlot(WorkDeskControl* desk, int i) {
  return desk->node().GetChild(2)->GetChild(1)->GetChild(i);
}

// Puts a raw item on the desk's input pile (as the player or a carrier does).
inline ItemControl* FeedDesk(sy::World& w, WorkDeskControl* desk) {
  ItemControl* item = MakeItem(w, ItemType::ori, nullptr, desk->node().GetChild(0)->position());
  desk->InputPoint()->PutDown(item);
  return item;
}

// Opens `n` seats (as paid seat points do).
inline void OpenSeats(WorkDeskControl* desk, int n) {
  for (int i = 0; i < n; ++i) desk->AddSit();
}

struct Player {
  sy::Node* root = nullptr;  // "PlayerRoot", tag "Player"
  sy::BoxCollider* collider = nullptr;
};

inline Player MakePlayer(sy::World& w, sy::Vec3 at = {100, 0, 100}) {
  Player p;
  p.root = MakePlayerRoot(w, at, &p.collider);
  return p;
}

}  // namespace game::staff_testing

namespace game::staff_testing {

// `n` workers waiting at the station, then hired by the desks and seated.
inline std::vector<AIWorker*> SeatWorkers(sy::World& w, const StaffStation& s, int n) {
  std::vector<AIWorker*> out;
  for (int i = 0; i < n; ++i) {
    AIWorker* worker = MakeWorker(w, {.at = s.station->node().position()});
    WaitAtStation(*s.station, *worker);
    out.push_back(worker);
  }
  const bool seated = RunUntil(
      w,
      [&] {
        return std::all_of(out.begin(), out.end(),
                           [](const AIWorker* wk) { return wk->seatState() == 2; });
      },
      20);
  EXPECT_TRUE(seated) << "workers did not reach their seats";
  return out;
}

}  // namespace game::staff_testing

namespace game::staff_testing {

// The first complaint of the scene check of `T`'s layout rules on `n`, or "".
template <class T>
std::string LayoutProblem(const sy::Node& n) {
  for (const sy::LayoutRule& rule : sy::TypeOf<T>().layout)
    if (std::string what = rule.check(n); !what.empty()) return what;
  return "";
}

}  // namespace game::staff_testing
