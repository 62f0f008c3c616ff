#pragma once
// The category of an unlock point, stored as a 32-bit integer. Its name is
// the first half of the point's preference key ("sit2"). Only `sit` has
// behaviour of its own: it opens one more seat at a work desk.
#include <cstdint>
#include <string>

#include "engine/fields.h"

namespace game {

enum class BuildType : int32_t { build = 0, shop = 1, th = 2, sit = 3 };

inline const char* BuildTypeName(BuildType type) {
  switch (type) {
    case BuildType::build:
      return "build";
    case BuildType::shop:
      return "shop";
    case BuildType::th:
      return "th";
    case BuildType::sit:
      return "sit";
  }
  return "build";
}

// The preference key of an unlock point: the category's name, then the number.
inline std::string UnlockKey(BuildType type, int typeNum) {
  return BuildTypeName(type) + std::to_string(typeNum);
}

}  // namespace game

SY_ENUM_NAMES(game::BuildType, "build", "shop", "th", "sit");
