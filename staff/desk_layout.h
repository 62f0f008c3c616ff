#pragma once
// The node layout of a work desk and the checks the scene loader runs on it:
// child 0 the input point (an OnlyPut for raw items), child 1 the conveyor
// waypoints, child 2 the output point (an OnlyTake, child 1 its slots),
// child 3 the seats, each named by its stand point.
#include <optional>
#include <string>
#include <string_view>

#include "engine/node.h"

namespace game {

// The stand point a seat's name gives (a decimal number), or none.
std::optional<int> ParseStandPoint(std::string_view name);

// The stand point used at run time. Waypoint s + 1 beside the seat must lie on
// a conveyor of `waypointCount` points, so a name that is no number or names
// a waypoint off the conveyor falls back to the seat's index, and that in turn
// is clamped onto the conveyor.
int UsableStandPoint(std::string_view seatName, int seatIndex, int waypointCount);

// Empty when the desk's layout is usable, otherwise what is wrong.
std::string CheckDeskLayout(const sy::Node& desk);

}  // namespace game
