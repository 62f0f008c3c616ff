#pragma once
// A buyer's sign: full size within 20 units of the runner, shrinking to
// nothing at 120; the buyer's body shows only within 200 units. While it
// belongs to a buyer its price turns green and its background switches to
// the first picture when the hand holds the wanted kind, red and the second
// picture otherwise. A sign marked `buyWorker` has no buyer and keeps its
// colours as the scene sets them.
// Layout: on the sign node, a direct child of the buyer; child 0 of the
// sign's parent holds the body models.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/type_registry.h"
#include "engine/ui_graphics.h"

namespace game {

class AIBuyItem;

class FarScale : public sy::Component {
 public:
  static constexpr float kFullNear = 20;
  static constexpr float kGoneFar = 120;
  static constexpr float kBodyFar = 200;

  sy::Ref<sy::Text> tmp;             // the price label whose colour is set
  std::vector<std::string> sprites;  // backgrounds: 0 can serve, 1 cannot
  sy::Ref<sy::Image> bgImg;
  bool buyWorker = false;  // not a buyer's sign: no buyer is looked up

  float Distance() const { return distance; }

  void Start() override;
  void Update() override;

  static void Describe(sy::TypeBuilder<FarScale>& t);

 private:
  sy::Ref<sy::Node> player;
  sy::Ref<AIBuyItem> aiBuy;
  float distance = 0;
  int shownServe_ = -1;  // the colour state shown: -1 none yet, 0 cannot, 1 can
  // The runner and the placement stamps (its and the sign's) the distance was measured at.
  sy::HandleId measuredPlayer_;
  std::uint32_t ownStamp_ = 0;
  std::uint32_t playerStamp_ = 0;
};

}  // namespace game
