#pragma once
// A world with the test player (root, hand and label) and what a test places
// beside it, loaded together and ticked once, for tests of what the player
// meets on the site.
#include <gtest/gtest.h>

#include <functional>

#include "engine/world.h"
#include "tests/game/items_fixture.h"

namespace stackyard_test {

class PlayerWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.BeginLoad();
    p = game::items_testing::MakePlayer(w);
    Build();
    w.EndLoad();
    w.Tick(game::world_testing::kStep);
  }
  // What the test places, while the world loads.
  virtual void Build() = 0;

  // Ticks (one physics step each) until `done`, at most `limit`; the count.
  int TicksUntil(const std::function<bool()>& done, int limit = 500) {
    return game::world_testing::TicksUntil(w, done, limit);
  }
  void StandAt(sy::Vec3 at) { p.root->SetPosition(at); }

  sy::World w;
  game::items_testing::Player p;
};

}  // namespace stackyard_test
