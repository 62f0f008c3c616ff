#pragma once
// One starting-money bundle, worth 10 coins. The player walking into it sends
// it flying; when it has shrunk it is counted in "InitialMoney", pays and is
// destroyed, all in the same step, so it never vanishes unpaid.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/type_registry.h"

namespace game {

class InitialMoneyTrigger : public sy::Component {
 public:
  static constexpr int kValue = 10;

  bool collected() const { return isUse; }

  void OnTriggerEnter(sy::Collider& other) override;

  static void Describe(sy::TypeBuilder<InitialMoneyTrigger>& t);

 private:
  void Pay();

  sy::Ref<sy::Node> player;  // the collector's node
  float flyNeedTime = 0.3f;
  bool isUse = false;
};

}  // namespace game
