/*
 * Checks a desk's node tree and turns seat names into conveyor positions. CheckDeskLayout returns
 * the message of the first problem it meets, testing the child count before it reaches into
 * children 0 to 3, then the seats, and the corner of big desks last. The seat check and
 * UsableStandPoint both read names through ParseStandPoint, but the check rejects a bad name where
 * UsableStandPoint falls back to a usable number.
 */
#include "staff/desk_layout.h"

#include <algorithm>
#include <charconv>

#include "items/item_type.h"
#include "items/only_put.h"
#include "items/only_take.h"
#include "staff/work_desk_control.h"

namespace game {

std::optional<int> ParseStandPoint(std::string_view name) {
  int value = 0;
  const char* end = name.data() + name.size();
  const auto [ptr, ec] = std::from_chars(name.data(), end, value);
  // Parsing stops at the first non-digit, so "2a" yields 2 and only the ptr test rejects it; an
  // overflowing number fails through ec, and "-1" by its sign.
  if (name.empty() || ec != std::errc() || ptr != end || value < 0) return std::nullopt;
  return value;
}

int UsableStandPoint(std::string_view seatName, int seatIndex, int waypointCount) {
  // Items meet the worker at waypoint s + 1, so with 5 waypoints s may reach 3; a seat named "7"
  // at index 4 ends up at 3. Counts below 2 leave only 0.
  const int highest = std::max(0, waypointCount - 2);
  const auto onConveyor = [&](int s) { return s >= 0 && s <= highest; };
  if (const auto named = ParseStandPoint(seatName); named && onConveyor(*named)) return *named;
  return std::clamp(seatIndex, 0, highest);
}

namespace {

std::string Quoted(const sy::Node& n) {
  return "\"" + n.name() + "\"";
}

std::string CheckSeats(const sy::Node& seats, int waypointCount) {
  int highest = -1;
  for (int i = 0; i < seats.childCount(); ++i) {
    const sy::Node& seat = *seats.GetChild(i);
    const auto s = ParseStandPoint(seat.name());
    if (!s)
      return "seat " + std::to_string(i) + " (" + Quoted(seat) +
             ") is not named by its stand point (a number)";
    highest = std::max(highest, *s);
  }
  // One stricter than UsableStandPoint: stand point 3 needs 6 waypoints here, so a leg remains
  // between waypoint 4 and the conveyor's end. Without seats, highest stays -1 and the test is
  // skipped.
  if (highest >= 0 && waypointCount < highest + 3)
    return "the conveyor (child 1) has " + std::to_string(waypointCount) +
           " waypoints; stand point " + std::to_string(highest) + " needs at least " +
           std::to_string(highest + 3);
  return "";
}

std::string CheckCorner(const sy::Node& waypoints) {
  for (int i = 0; i < waypoints.childCount(); ++i) {
    const int children = waypoints.GetChild(i)->childCount();
    if (i == WorkDeskControl::kCornerWaypoint && children != 2)
      return "waypoint 3 (the corner of a big desk) has " + std::to_string(children) +
             " children; needs its entry and exit points (2)";
    // ConveyorPath adds the first two children of each waypoint to the path, so children elsewhere
    // would bend an item's route.
    if (i != WorkDeskControl::kCornerWaypoint && children != 0)
      return "waypoint " + std::to_string(i) + " (" + Quoted(*waypoints.GetChild(i)) +
             ") has children; only the corner (waypoint 3) may";
  }
  if (waypoints.childCount() <= WorkDeskControl::kCornerWaypoint)
    return "a big desk needs the corner at waypoint 3; the conveyor has " +
           std::to_string(waypoints.childCount()) + " waypoints";
  return "";
}

}  // namespace

std::string CheckDeskLayout(const sy::Node& desk) {
  if (desk.childCount() < 4)
    return "has " + std::to_string(desk.childCount()) +
           " children; needs the input point, waypoints, output point and seats at 0..3";
  const OnlyPut* input = desk.GetChild(0)->GetComponent<OnlyPut>();
  if (!input) return "child 0 (" + Quoted(*desk.GetChild(0)) + ") has no OnlyPut";
  if (input->needType != ItemType::ori)
    return "the input point (child 0) must take raw items (needType \"ori\")";
  const sy::Node& waypoints = *desk.GetChild(1);
  if (waypoints.childCount() < 2)
    return "the conveyor (child 1, " + Quoted(waypoints) + ") has " +
           std::to_string(waypoints.childCount()) + " waypoints; needs at least 2";
  const sy::Node& output = *desk.GetChild(2);
  if (!output.GetComponent<OnlyTake>()) return "child 2 (" + Quoted(output) + ") has no OnlyTake";
  if (output.childCount() < 2 || output.GetChild(1)->childCount() == 0)
    return "the output point (child 2) needs its pile at 0 and at least one slot under child 1";
  if (std::string seats = CheckSeats(*desk.GetChild(3), waypoints.childCount()); !seats.empty())
    return seats;
  const WorkDeskControl* self = desk.GetComponent<WorkDeskControl>();
  if (self && self->big) return CheckCorner(waypoints);
  return "";
}

}  // namespace game
