/*
 * Lengthens the node by a fixed z step, or resets its whole scale.
 */
#include "runner/water_scale.h"

namespace game {

SY_COMPONENT(WaterScale);

void WaterScale::AddScale() {
  node().SetLocalScale(node().localScale() + kGrowth);
}

void WaterScale::BackOri() {
  node().SetLocalScale(kOriScale);
}

}  // namespace game
