#pragma once
// A carrier: bought staff that ferries items without the player. Sent out by
// the dispatcher, it walks to the dispatcher's pile, loads a stack into its
// hands up to its capacity (one item per physics tick), walks to the drop-off
// point holding the fewest items and unloads there bottom first (one item per
// physics tick), then idles again. Speed 5 + 0.5 x upgrade 4, capacity
// 2 + upgrade 5.
//
// Layout: child 0 the body (its child 0 carries the animator), child 1 hidden
// at creation, child 2 the hands.
#include "engine/handle.h"
#include "staff/ai_base.h"

namespace game {

class OnlyPut;

class AICarrier : public AIBase {
 public:
  static constexpr float kCheckRange = 3;
  static constexpr float kBaseSpeed = 5;
  static constexpr float kSpeedPerLevel = 0.5f;
  static constexpr int kSpeedButton = 4;
  static constexpr int kBaseCapacity = 2;
  static constexpr int kCapacityButton = 5;
  static constexpr float kStackBase = 4.8f;  // local height of the bottom item in the hands
  static constexpr float kStackZ = 2;
  static constexpr float kStackTime = 0.5f;

  // 0 never sent, 1 to the pile, 2 loading, 3 to the drop-off point,
  // 4 unloading, 5 just finished, 6 idle. Idle: 0, 5, 6.
  int state = 0;

  int HandItemNum() const;
  static int MaxNum();
  bool IsIdle() const { return state == 0 || state == 5 || state == 6; }

  void Awake() override;
  void Init() override;
  void Arrived() override;

  // Sends an idle carrier to `pos`; a busy one ignores the order.
  void GetOrder(sy::Vec3 pos);
  // Loads the top item of the dispatcher's pile.
  void GetItem();
  // Unloads the bottom item at the chosen drop-off point.
  void PutItem();
  void RefreshSpeed();
  void Sorting();

  OnlyPut* target() const;
  float stackHeight() const { return itemHight; }

  static void Describe(sy::TypeBuilder<AICarrier>& t);

 private:
  sy::Node* Hands() const;
  void SetHandPose();
  void HeadForDropOff();

  float itemHight = 0;
  sy::Ref<OnlyPut> putTar;
};

}  // namespace game
