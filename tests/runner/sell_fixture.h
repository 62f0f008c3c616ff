#pragma once
// Small worlds for the selling-road tests, built in code: buyers with their
// bodies, sign and wish renewal; the selling car (its body carries the
// CarControl: child 1 the cargo area, child 2 the seat); the money station
// whose runnerTrigger is the selling road's entrance; segments of the road
// with the water; and the coin template the buyers pay with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/main_control.h"
#include "core/prefeb_need.h"
#include "engine/colliders.h"
#include "engine/template_store.h"
#include "engine/ui_graphics.h"
#include "engine/world.h"
#include "items/car_control.h"
#include "items/item_get_and_put.h"
#include "items/money_control.h"
#include "runner/ai_buy_item.h"
#include "runner/ai_buy_item_change.h"
#include "runner/far_scale.h"
#include "runner/road_control.h"
#include "runner/water_scale.h"
#include "tests/game/items_fixture.h"
#include "tests/runner/runner_fixture.h"

namespace game::sell_testing {

using namespace game::items_testing;
using namespace game::runner_testing;

inline constexpr int kSelling = 2;
inline constexpr const char* kCoin = "Bundle";
inline const std::vector<std::string> kPictures = {"want-fin1", "want-fin2", "want-fin3"};
inline const std::vector<std::string> kBackgrounds = {"sign-can", "sign-cannot"};
inline constexpr sy::Vec3 kBuyerBox{3, 4, 3};

// The frame hub with the template holder; coinPF names `coin`.
inline PrefebNeed* MakeMain(sy::World& w, const std::string& coin = kCoin) {
  sy::Node* n = w.CreateNode("Main");
  auto* pf = n->AddComponent<PrefebNeed>();
  pf->coinPF = {coin};
  n->AddComponent<MainControl>()->prefeb = pf;
  return pf;
}

// A coin template: a money bundle with its trigger volume, or (`money`
// false) a plain flying coin.
inline void AddCoinTemplate(sy::World& w, const std::string& name = kCoin, bool money = true) {
  sy::Node* t = w.CreateNode(name, &w.templateRoot());
  auto* box = t->AddComponent<sy::BoxCollider>();
  box->isTrigger = true;
  box->size = {1, 1, 1.6f};
  if (money) t->AddComponent<MoneyControl>();
  w.templates().Add(name, t);
}

struct Buyer {
  AIBuyItem* buy = nullptr;
  FarScale* sign = nullptr;
  sy::Node* bodies = nullptr;
  sy::Text* price = nullptr;
  sy::Image* picture = nullptr;
  sy::Image* background = nullptr;
  sy::Node& node() const { return buy->node(); }
};

// A buyer with `models` body models: child 0 the bodies, child 1 the sign
// (child 0 of it: background, frame, price, picture), child 2 the wish renewal.
inline Buyer MakeBuyer(sy::World& w, sy::Node* parent, sy::Vec3 localAt, int models = 2) {
  Buyer b;
  sy::Node* n = w.CreateNode("Buyer", parent);
  n->SetLocalPosition(localAt);
  b.bodies = w.CreateNode("Bodies", n);
  for (int i = 0; i < models; ++i)
    w.CreateNode("Model" + std::to_string(i), b.bodies)
        ->AddComponent<sy::Animator>()
        ->params()
        .DeclareBool("Happy");
  sy::Node* sign = w.CreateNode("Sign", n);
  sign->SetLocalPosition({0, 8, 0});
  sy::Node* panel = w.CreateNode("Panel", sign);
  b.background = w.CreateNode("Background", panel)->AddComponent<sy::Image>();
  w.CreateNode("Frame", panel);
  b.price = w.CreateNode("Price", panel)->AddComponent<sy::Text>();
  b.picture = w.CreateNode("Picture", panel)->AddComponent<sy::Image>();
  w.CreateNode("Change", n)->AddComponent<AIBuyItemChange>();
  auto* box = n->AddComponent<sy::BoxCollider>();
  box->isTrigger = true;
  box->size = kBuyerBox;
  box->center = {0, 2, 0};
  b.buy = n->AddComponent<AIBuyItem>();
  b.buy->itemSprite = kPictures;
  b.sign = sign->AddComponent<FarScale>();
  b.sign->tmp = b.price;
  b.sign->bgImg = b.background;
  b.sign->sprites = kBackgrounds;
  return b;
}

struct SellingCar {
  sy::Node* car = nullptr;   // the car node
  sy::Node* body = nullptr;  // child 0: carries the CarControl (the runner's carTrans)
  sy::Node* seat = nullptr;  // child 2 of the body
  CarControl* control = nullptr;
};

// The selling car at `at`; its body faces back (0, 180, 0).
inline SellingCar MakeSellingCar(sy::World& w, sy::Node* car, ItemGetAndPut* station,
                                 int slots = 6) {
  SellingCar c;
  c.car = car;
  c.body = w.CreateNode("Body", car);
  c.body->SetLocalEulerAngles({0, 180, 0});
  w.CreateNode("Shell", c.body);
  sy::Node* area = w.CreateNode("Cargo", c.body);
  area->SetLocalPosition({0, 1.6f, 2.6f});
  w.CreateNode("Load", area);
  sy::Node* holder = w.CreateNode("Slots", area);
  for (int i = 0; i < slots; ++i)
    w.CreateNode("Slot" + std::to_string(i), holder)
        ->SetLocalPosition({i % 2 ? 0.8f : -0.8f, 0, 1.2f * (i / 2 - 1)});
  c.seat = w.CreateNode("Seat", c.body);
  c.seat->SetLocalPosition({0, 1.6f, 0});
  c.control = c.body->AddComponent<CarControl>();
  c.control->unload = station;
  c.control->isSell = true;
  return c;
}

// The money station at `at`; its runnerTrigger is `entrance`.
inline ItemGetAndPut* MakeMoneyStation(sy::World& w, sy::Vec3 at, sy::Collider* entrance) {
  sy::Node* n = MakePileNode(w, "MoneyStation", at, 3);
  auto* station = n->AddComponent<ItemGetAndPut>();
  station->isMoney = true;
  station->runnerTrigger = dynamic_cast<sy::BoxCollider*>(entrance);
  return station;
}

// One segment of the selling road: its trigger at the segment's start
// (20.4 x 4 x 10), the given buyers at segment-local z on the centre line.
inline sy::Node* MakeSegment(sy::World& w, sy::Node* segments, float z,
                             const std::vector<float>& buyersZ, std::vector<Buyer>* buyers) {
  sy::Node* n = w.CreateNode("Segment", segments);
  n->SetLocalPosition({0, 0, z});
  auto* box = n->AddComponent<sy::BoxCollider>();
  box->isTrigger = true;
  box->center = {0, 2, 5};
  box->size = {20.4f, 4, 10};
  for (float bz : buyersZ) {
    Buyer b = MakeBuyer(w, n, {0, 0, bz});
    if (buyers) buyers->push_back(b);
  }
  n->AddComponent<RoadControl>();
  return n;
}

// The runner world with the selling road set up: one scene segment (also the
// template) holding `buyersZ` buyers, the water, the selling car and the
// money station far off the road.
struct SellWorld {
  RunnerWorld r;
  SellingCar car;
  ItemGetAndPut* station = nullptr;
  sy::Node* segments = nullptr;
  sy::Node* segment = nullptr;
  WaterScale* water = nullptr;
  std::vector<Buyer> buyers;

  RunnerRig& player() { return r.player; }
  RunnerPlayerMove& runner() { return *r.player.runner; }
  PlayerHand& hand() { return *r.player.hand; }
  sy::Collider& runnerCollider() { return *r.player.root->GetComponent<sy::Collider>(); }
  GameMode mode() const { return r.manager->modeNow(); }
};

inline constexpr sy::Vec3 kStationAt{300, 0, -300};

inline SellWorld BuildSellWorld(sy::World& w, const std::vector<float>& buyersZ) {
  SellWorld s;
  s.r = BuildRunnerWorld(w);
  AddCoinTemplate(w);
  MakeMain(w);
  s.station =
      MakeMoneyStation(w, kStationAt, s.r.entrances[kSelling]->node().GetComponent<sy::Collider>());
  s.car = MakeSellingCar(w, s.r.cars[kSelling], s.station);
  s.r.manager->carTrans[kSelling] = s.car.body;
  s.water = w.CreateNode("Water")->AddComponent<WaterScale>();
  s.water->BackOri();
  s.segments = w.CreateNode("Segments", s.r.roads[kSelling]);
  s.segment = MakeSegment(w, s.segments, 0, buyersZ, &s.buyers);
  w.Tick(kStep);
  return s;
}

// Enters the selling road (hand as it is) and waits until the runner stands
// at the start and runs.
inline void EnterSellingRoad(sy::World& w, SellWorld& s) {
  s.r.manager->ChangeMode(GameMode::runner, kSelling, s.r.player.root);
  RunSeconds(w, RunnerPlayerMove::kTweenTime);
}

}  // namespace game::sell_testing
