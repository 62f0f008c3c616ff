#include "sim/buyer_aim.h"

#include <algorithm>

#include "engine/node.h"
#include "engine/world.h"
#include "runner/ai_buy_item.h"
#include "runner/runner_player_move.h"

namespace game {

namespace {

struct Seen {
  bool found = false;
  float x = 0, z = 0;
};

struct Ahead {
  sy::Vec3 runner{0};
  Seen green, red;  // nearest of each ahead

  void Visit(const sy::Node& n) {
    if (!n.activeSelf()) return;
    if (const AIBuyItem* buyer = n.GetComponent<AIBuyItem>(); buyer && !buyer->sold()) {
      const sy::Vec3 at = n.position();
      const float ahead = at.z - runner.z;
      if (ahead > 0 && ahead < BuyerAim::kSight) {
        Seen& s = buyer->CheckType() ? green : red;
        if (!s.found || at.z < s.z) s = {true, at.x, at.z};
      }
      return;  // buyers hold no buyers
    }
    for (const sy::Node* c : n.children()) Visit(*c);
  }
};

// Beside `red` on `side` (+1 right), unless the road's edge leaves no room.
float PassBeside(const Seen& red, float side, const RunnerPlayerMove& runner) {
  const float x = red.x + side * BuyerAim::kClearance;
  const bool room = x > runner.limitMin && x < runner.limitMax;
  return room ? x : red.x - side * BuyerAim::kClearance;
}

}  // namespace

std::optional<float> BuyerAim::For(sy::World& world, const RunnerPlayerMove& runner) {
  Ahead ahead;
  ahead.runner = runner.node().position();
  for (const sy::Node* top : world.sceneRoot().children()) ahead.Visit(*top);
  const Seen& g = ahead.green;
  const Seen& r = ahead.red;
  const float x = ahead.runner.x;
  const float want = g.found ? g.x : x;
  const float gap = r.z - ahead.runner.z;
  const bool redFirst = r.found && gap < kDodgeFrom && (!g.found || r.z < g.z);
  // The way from here to `want` passes the red buyer: go round it, on the
  // green one's side while there is room to cross in front, else on this side.
  if (redFirst && r.x > std::min(x, want) - kClearance && r.x < std::max(x, want) + kClearance) {
    const float towards = gap > kCrossBefore ? want : x;
    return PassBeside(r, towards >= r.x ? 1.f : -1.f, runner);
  }
  if (g.found) return g.x;
  return std::nullopt;
}

}  // namespace game
