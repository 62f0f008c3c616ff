#include "core/prefeb_need.h"

namespace game {

SY_COMPONENT(PrefebNeed);

}  // namespace game
