#pragma once
// Small worlds for the haul tests, built in code: finish cars with their body,
// seat, cargo and slots, and the supply stations they unload onto.
#include <gtest/gtest.h>

#include <string>

#include "engine/colliders.h"
#include "engine/world.h"
#include "items/item_get_and_put.h"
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
  // The rig's animator woke before its parameter list was filled in.
  p.animator->params().DeclareBool("Skate");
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

}  // namespace game::haul_testing
