#pragma once
// Where a player on the selling road steers, from what the road shows: toward
// the nearest buyer ahead whose sign is green (the hand holds what it wants),
// passing a red one in the way on the side of the green one; with no green
// sign in sight, clear of a red buyer straight ahead. No aim: run straight.
#include <optional>

namespace sy {
class World;
}

namespace game {

class RunnerPlayerMove;

class BuyerAim {
 public:
  static constexpr float kSight = 120;     // signs shrink to nothing beyond
  static constexpr float kDodgeFrom = 40;  // a red buyer this close ahead is stepped round
  // Buyer half width 1.5, runner half width 0.7, and room to spare.
  static constexpr float kClearance = 3;
  // Nearer than this a red buyer is passed on the runner's own side.
  static constexpr float kCrossBefore = 15;

  // The world x to steer to, or none.
  static std::optional<float> For(sy::World& world, const RunnerPlayerMove& runner);
};

}  // namespace game
