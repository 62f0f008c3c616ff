#pragma once
// Small worlds for the haul tests, built in code: finish cars with their body,
// seat, cargo and slots, and the supply stations they unload onto.
#include <gtest/gtest.h>

#include <string>

#include "engine/colliders.h"
#include "engine/world.h"
#include "items/item_get_and_put.h"
#include "runner/item_car_control.h"
#include "runner/item_end_trigger.h"
#include "runner/player_foot.h"
#include "tests/game/items_fixture.h"
#include "tests/runner/runner_fixture.h"

namespace game::haul_testing {

using namespace game::items_testing;
using namespace game::runner_testing;

// The foot node beside the model under render, with its stack; the model
// gets a child (hidden during the ride).
inline PlayerFoot* AddFoot(sy::World& w, const RunnerRig& p) {
  if (p.model->childCount() == 0) w.CreateNode("Figure", p.model);
  return w.CreateNode("Foot", p.render)->AddComponent<PlayerFoot>();
}

// Puts the runner on road `type` as if running, without the mode switch.
inline void StartRunning(RunnerPlayerMove& runner, int type = 0) {
  runner.runnerMove = true;
  runner.type = type;
  runner.back = false;
}

// A raw item lying on the road: its own collider a trigger volume of 2 x 2 x 2.
inline ItemControl* MakeRoadItem(sy::World& w, sy::Node* parent, sy::Vec3 localAt) {
  ItemControl* item = MakeItem(w, ItemType::ori, parent);
  item->node().SetLocalPosition(localAt);
  auto* box = item->node().GetComponent<sy::BoxCollider>();
  box->isTrigger = true;
  box->size = {2, 2, 2};
  return item;
}

struct CarNodes {
  sy::Node* node = nullptr;   // carries the car component
  sy::Node* body = nullptr;   // child 0; the ride moves and turns it
  sy::Node* seat = nullptr;   // child 2 of the body
  sy::Node* cargo = nullptr;  // insTrans
  sy::Node* slots = nullptr;  // posTrans, same placement as insTrans
};

// Gives `node` a finish car whose body faces back (0, 180, 0), with `slots`
// cargo slots 2 apart along x.
template <class Car>
Car* MakeCarOn(sy::World& w, sy::Node* node, int slots, ItemGetAndPut* station,
               CarNodes* out = nullptr) {
  CarNodes c;
  c.node = node;
  c.body = w.CreateNode("Body", c.node);
  c.body->SetLocalEulerAngles({0, 180, 0});
  w.CreateNode("Wheels", c.body);
  w.CreateNode("Frame", c.body);
  c.seat = w.CreateNode("Seat", c.body);
  c.seat->SetLocalPosition({0, 2, 1});
  c.cargo = w.CreateNode("Cargo", c.node);
  c.slots = w.CreateNode("Slots", c.node);
  for (int i = 0; i < slots; ++i)
    w.CreateNode("Slot" + std::to_string(i), c.slots)->SetLocalPosition({2.f * i, 1, -3});
  auto* car = c.node->AddComponent<Car>();
  car->insTrans = c.cargo;
  car->posTrans = c.slots;
  car->unload = station;
  if (out) *out = c;
  return car;
}

template <class Car>
Car* MakeCar(sy::World& w, sy::Vec3 at, int slots, ItemGetAndPut* station,
             CarNodes* out = nullptr) {
  sy::Node* n = w.CreateNode("Car");
  n->SetPosition(at);
  return MakeCarOn<Car>(w, n, slots, station, out);
}

// A supply station with `slots` slots and its road entrance.
inline ItemGetAndPut* MakeStation(sy::World& w, sy::Vec3 at, int slots, bool isAI = false) {
  sy::Node* n = MakePileNode(w, isAI ? "StaffStation" : "ItemStation", at, slots);
  auto* station = n->AddComponent<ItemGetAndPut>();
  station->isAI = isAI;
  sy::Node* gate = w.CreateNode("Entrance");
  gate->SetPosition(at + sy::Vec3(0, 0, -10));
  auto* entrance = gate->AddComponent<sy::BoxCollider>();
  entrance->isTrigger = true;
  station->runnerTrigger = entrance;
  return station;
}

// A road layout template: child 0 the ground, child 1 the end trigger `End`
// (a 20 x 6 x 4 volume at local z `endZ`), children 2 and 3 the gate and flag
// that the end hides; callers add items, staff and obstacles after them.
template <class End = ItemEndTrigger>
sy::Node* MakeEndLayout(sy::World& w, const std::string& name, float endZ) {
  sy::Node* t = w.CreateNode(name, &w.templateRoot());
  w.CreateNode("Ground", t);
  sy::Node* end = w.CreateNode("End", t);
  end->SetLocalPosition({0, 0, endZ});
  auto* box = end->AddComponent<sy::BoxCollider>();
  box->isTrigger = true;
  box->size = {20, 6, 4};
  end->AddComponent<End>();
  w.CreateNode("Gate", t);
  w.CreateNode("Flag", t);
  w.templates().Add(name, t);
  return t;
}

// The runner world running road `kRoad`, whose current layout ends in `End`
// on child 1.
template <class End, int kRoad>
struct RoadRunWorld {
  RunnerWorld r;

  RunnerRig& player() { return r.player; }
  sy::Node* layout() const { return r.roads[kRoad]->GetComponent<ItemRunnerRoad>()->oldRoad.get(); }
  End* end() const { return layout()->GetChild(1)->template GetComponent<End>(); }
  GameMode mode() const { return r.manager->modeNow(); }
};

// What firing a road's end leaves: the end used, `boarded` on the finish car,
// the gate and flag hidden, the trigger itself kept, the runner halted.
template <class RoadWorld>
void ExpectEndFired(RoadWorld& h, int boarded) {
  EXPECT_TRUE(h.end()->used());
  EXPECT_EQ(h.car->Count(), boarded);
  EXPECT_FALSE(h.layout()->GetChild(2)->activeSelf());
  EXPECT_FALSE(h.layout()->GetChild(3)->activeSelf());
  EXPECT_TRUE(h.layout()->GetChild(1)->activeSelf());
  EXPECT_TRUE(h.player().runner->back);
}

// The runner world with the foot stack, the item road's finish car (3 slots,
// on child 3 of the road) and, far off the player's way, the item station it
// unloads onto. The item road's only layout is `layout`.
struct HaulWorld : RoadRunWorld<ItemEndTrigger, 0> {
  PlayerFoot* foot = nullptr;
  ItemCarControl* car = nullptr;
  CarNodes carNodes;
  ItemGetAndPut* station = nullptr;
};

inline HaulWorld BuildHaulWorld(sy::World& w, const std::string& layout) {
  HaulWorld h;
  h.r = BuildRunnerWorld(w);
  h.foot = AddFoot(w, h.r.player);
  h.station = MakeStation(w, {300, 0, -300}, 3);
  h.car = MakeCarOn<ItemCarControl>(w, h.r.roads[0]->GetChild(3), 3, h.station, &h.carNodes);
  h.r.roads[0]->GetComponent<ItemRunnerRoad>()->itemRoadsList = {{layout}};
  w.Tick(kStep);
  return h;
}

// Enters the item road and waits until the runner stands at the start.
inline void EnterItemRoad(sy::World& w, HaulWorld& h) {
  h.r.manager->ChangeMode(GameMode::runner, 0, h.r.player.root);
  RunSeconds(w, RunnerPlayerMove::kTweenTime);
}

}  // namespace game::haul_testing
