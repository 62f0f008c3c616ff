#pragma once
// Small worlds for the items tests, built in code: the player root with its
// hand and label, items with their four kind looks, piles with slots, and a
// stand-in staff member for the stations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/colliders.h"
#include "engine/physics.h"
#include "engine/physics_body.h"
#include "engine/prefs.h"
#include "engine/render_components.h"
#include "engine/world.h"
#include "items/item_control.h"
#include "items/player_hand.h"
#include "items/station_agent.h"
#include "tests/game/world_fixture.h"

namespace game::items_testing {

using namespace game::world_testing;

struct Player {
  sy::Node* root = nullptr;  // "PlayerRoot", tag "Player"
  sy::Node* body = nullptr;  // child 0, the animator
  PlayerHand* hand = nullptr;
  sy::Node* label = nullptr;  // the full-stack label, beside the hand
  sy::BoxCollider* collider = nullptr;
  sy::Animator* animator = nullptr;
};

// Away from everything unless moved.
inline constexpr sy::Vec3 kAway{100, 0, 100};

inline Player MakePlayer(sy::World& w, sy::Vec3 at = kAway) {
  Player p;
  p.root = MakePlayerRoot(w, at, &p.collider);
  p.body = w.CreateNode("Body", p.root);
  p.animator = p.body->AddComponent<sy::Animator>();
  p.animator->bools = {"Hand"};
  sy::Node* handNode = w.CreateNode("Hand", p.root);
  p.label = w.CreateNode("MaxLabel", p.root);
  p.label->SetLocalPosition({0.5f, 0, -1});
  p.hand = handNode->AddComponent<PlayerHand>();
  p.hand->maxCvs = p.label;
  return p;
}

// A pile owner's layout: child 0 the pile, child 1 the slots (spaced along x
// from the root), a trigger of `size` on the root.
inline sy::Node* MakePileNode(sy::World& w, const char* name, sy::Vec3 at, int slots,
                              sy::Vec3 size = {4, 4, 4}) {
  sy::Node* n = w.CreateNode(name);
  n->SetPosition(at);
  w.CreateNode("Pile", n);
  sy::Node* holder = w.CreateNode("Slots", n);
  for (int i = 0; i < slots; ++i)
    w.CreateNode("Slot" + std::to_string(i), holder)->SetLocalPosition({1.5f * i, 0, 0});
  auto* trigger = n->AddComponent<sy::BoxCollider>();
  trigger->isTrigger = true;
  trigger->size = size;
  return n;
}

inline sy::Node* PileOf(sy::Node* owner) {
  return owner->GetChild(0);
}
inline sy::Node* SlotOf(sy::Node* owner, int i) {
  return owner->GetChild(1)->GetChild(i);
}

// Bought level of the carrying capacity (upgrade button 1), through the panel.
inline void SetCapacityLevel(sy::World& w, int level) {
  SetLevel(w, 1, level);
}

inline std::vector<ItemType> HandTypes(const PlayerHand& hand) {
  std::vector<ItemType> out;
  for (const sy::Node* c : hand.node().children())
    out.push_back(c->GetComponent<ItemControl>()->type);
  return out;
}

// A staff member as the station sees it: records its landing set-up.
class ItemsTestAgent : public StationAgent {
 public:
  int initCount = 0;
  bool worker = false;
  void JumpPos(sy::Vec3 tarPos, float time, bool islocal) override {
    sy::TweenEngine& tw = world().tweens();
    (islocal ? tw.LocalJump(&node(), tarPos, 1, 1, time) : tw.Jump(&node(), tarPos, 1, 1, time))
        .SetEase(sy::Ease::Linear);
  }
  void Init() override { ++initCount; }
  bool IsWorker() const override { return worker; }
};

}  // namespace game::items_testing
