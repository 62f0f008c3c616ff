#pragma once
// The kind of an item: one raw good and three finished goods. Stored as a
// 32-bit signed integer; scene data names the kind ("ori", "fin1", ...).
#include <cstdint>

#include "engine/fields.h"

namespace game {

enum class ItemType : int32_t { ori = 0, fin1 = 1, fin2 = 2, fin3 = 3 };

inline constexpr int kItemTypeCount = 4;

inline constexpr bool IsItemType(int value) {
  return value >= 0 && value < kItemTypeCount;
}

// Vertical room one item of the kind takes in a stack, in the stack node's
// local units; 0 for a value that is no kind.
inline constexpr float ItemHeight(ItemType type) {
  switch (type) {
    case ItemType::ori:
      return 1.8f;
    case ItemType::fin1:
      return 1.1f;
    case ItemType::fin2:
      return 2.2f;
    case ItemType::fin3:
      return 1.3f;
  }
  return 0;
}

}  // namespace game

SY_ENUM_NAMES(game::ItemType, "ori", "fin1", "fin2", "fin3");
