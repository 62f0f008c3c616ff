#pragma once
// What a card of the upgrade panel says about its level: "Lv 3" and what the
// next level gives ("Carry 10 → 12"), from the same formulas the readers use.
#include <string>

namespace game {

// "Lv N" for a bought level (negative levels read as 0).
std::string LevelText(int level);
// The next level's effect for `button` (0..7) at `level`; "" where no reader
// uses the level (button 3), at the top level, or for an unknown button.
std::string NextLevelText(int button, int level);

}  // namespace game
