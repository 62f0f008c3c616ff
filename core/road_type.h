#pragma once
// The three runner roads. The number indexes every per-road list (entrances,
// start nodes, cars, waiting places, road objects), so it is stored as an int
// in scene data.
namespace game {

enum class RoadType : int { items = 0, staff = 1, selling = 2 };

inline constexpr int kRoadCount = 3;

inline constexpr int RoadIndex(RoadType t) {
  return static_cast<int>(t);
}
inline constexpr bool IsRoadType(int t) {
  return t >= 0 && t < kRoadCount;
}

}  // namespace game
