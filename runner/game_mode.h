#pragma once
// The two modes of the game: running a road, or walking the site.
#include <cstdint>

#include "engine/fields.h"

namespace game {

enum class GameMode : int32_t { runner = 0, idrk = 1 };

}  // namespace game

SY_ENUM_NAMES(game::GameMode, "runner", "idrk");
