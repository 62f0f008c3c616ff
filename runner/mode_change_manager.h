#pragma once
// Switches between the idle mode on the site and the runner mode on one of the
// three roads: shows the entered road, swaps the player's controller, moves
// the camera, parks the carried stack at the road's waiting place and takes
// it back, and gives the item and staff roads a fresh layout.
// Layout: child 0 the idle-mode group, child 1 the runner-mode group; every
// entrance sits two levels below this node.
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/type_registry.h"
#include "runner/game_mode.h"

namespace game {

class ModeChangeManager : public sy::Component {
 public:
  static constexpr float kGroupDelay = 0.5f;
  // Centre line x of each road.
  static constexpr float kMid[3] = {-45, 30, -2.25f};

  static inline sy::Ref<ModeChangeManager> ins;

  std::vector<sy::Ref<sy::Node>> runnerStartPosList;
  std::vector<sy::Ref<sy::Node>> carTrans;
  std::vector<sy::Ref<sy::Node>> temporary;
  std::vector<sy::Ref<sy::Node>> runnerRoad;

  GameMode modeNow() const { return modeNow_; }
  int lastType() const { return lastType_; }
  sy::Node* lastPlayerRoot() const { return lastPlayerRoot_.get(); }

  // Switches to the runner mode on road `type` (0..2) from the idle mode, or
  // back (`type` and `playerRoot` ignored: the last run's are used). Any other
  // switch (to the current mode, a bad road, a root without the runner
  // controller) does nothing.
  void ChangeMode(GameMode mode, int type, sy::Node* playerRoot);

  // Centre line x of road `type`; 0 for an unknown road.
  static float MidOf(int type);

  void Awake() override;

  static void Describe(sy::TypeBuilder<ModeChangeManager>& t);

 private:
  // Entry `k` of a per-road list, or null (reported once at Awake).
  static sy::Node* At(const std::vector<sy::Ref<sy::Node>>& list, int k);
  void SetGroups(GameMode mode);

  GameMode modeNow_ = GameMode::idrk;
  int lastType_ = 0;
  sy::Ref<sy::Node> lastPlayerRoot_;
};

}  // namespace game
