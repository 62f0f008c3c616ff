#pragma once
// The load label above a cargo car: "count/capacity", refreshed every physics
// tick. The selling car's label is switched off for good.
// Layout: a text label on its own node; its grandparent carries the CarControl.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/type_registry.h"
#include "engine/ui_graphics.h"

namespace game {

class CarControl;

class CarNumUI : public sy::Component {
 public:
  void Start() override;
  void FixedUpdate() override;

  static void Describe(sy::TypeBuilder<CarNumUI>& t);

 private:
  sy::Ref<CarControl> car;
  sy::Ref<sy::Text> text;
  int shownCount_ = -1;  // what the label says, so it is rebuilt only on change
  int shownMax_ = -1;
};

}  // namespace game
