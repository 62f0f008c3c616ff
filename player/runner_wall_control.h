#pragma once
// The three area walls on the site (children 0..2), one per showcase. A wall
// stands solid until its area is shown, then sinks 5.5 units over 6.5 s; walls
// of areas shown in earlier launches are gone at start-up. Opening wall 1
// switches on the guidance arrow's second stage; 3 s after wall 2 starts to
// sink the shop button becomes available, `otherTrigger` turns active and
// the special worker is marked as retired.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/tween.h"
#include "engine/type_registry.h"

namespace game {

class RunnerWallControl : public sy::Component {
 public:
  static constexpr int kWalls = 3;
  static constexpr float kSinkY = -5.5f;  // local y of a sunk wall
  static constexpr float kSinkTime = 6.5f;
  static constexpr float kShopDelay = 3;  // from wall 2's sinking to the shop

  static inline sy::Ref<RunnerWallControl> ins;

  sy::Ref<sy::Node> otherTrigger;  // active once the third area opens

  void Awake() override;
  void Start() override;

  // Lowers wall `i` (0..2) and sets off what its area's opening brings.
  void OnWallOpen(int i);

  sy::Node* Wall(int i) const;

  static void Describe(sy::TypeBuilder<RunnerWallControl>& t);

 private:
  // The shop, the further trigger and the special worker's retirement.
  void OpenThirdArea();
};

}  // namespace game
