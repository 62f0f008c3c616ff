#include "items/collect_flight.h"

#include <utility>

#include "engine/world.h"

namespace game {

void FlyToCollector(sy::Node& bundle, const sy::Node& collector, float flyNeedTime,
                    std::function<void()> onShrunk) {
  sy::TweenEngine& tw = bundle.world().tweens();
  // The hop's height is the same short time value the shrink uses.
  tw.Jump(&bundle, collector.position() + sy::kUp * kCollectRise, flyNeedTime, 1,
          kCollectFlightTime);
  tw.Scale(&bundle, kCollectScale, flyNeedTime).OnComplete(std::move(onShrunk));
}

}  // namespace game
