#pragma once
// The starting money: a column of bundles (the pile node's children, each with
// an InitialMoneyTrigger) that a new player collects once per installation.
// "InitialMoney" in the preference store counts the bundles collected; that
// many are hidden at every start, from the bottom of the column.
#include "engine/component.h"
#include "engine/type_registry.h"

namespace game {

class InitialMoney : public sy::Component {
 public:
  static constexpr const char* kKey = "InitialMoney";
  static constexpr float kSpacing = 0.6f;  // column step between bundles

  void Awake() override;
  // One more bundle collected.
  void GetMoney();

  static void Describe(sy::TypeBuilder<InitialMoney>& t);
};

}  // namespace game
