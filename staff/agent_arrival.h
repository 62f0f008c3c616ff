#pragma once
// When a walking agent counts as standing at its destination.
//
// The plain rule compares the path left with the agent's arrival radius
// (`checkRange`, default 1). Agents stop walking at their stopping distance
// (1.75), which is outside that radius, so an agent that has stopped short
// within its stopping distance also counts as arrived once its path is ready.
#include <glm/geometric.hpp>

#include "engine/math.h"

namespace game {

struct AgentReading {
  bool pathPending = false;
  float remainingDistance = 0;  // infinite while the path is pending or failed
  float stoppingDistance = 0;
  sy::Vec3 velocity{0};
};

enum class Arrival {
  Walking,  // too far from the destination
  Pending,  // close enough, but the path is not ready yet
  Arrived,
};

inline constexpr float kArrivalTolerance = 0.25f;  // slack beyond the stopping distance
inline constexpr float kStillSpeed = 0.1f;         // below this the agent has stopped

// Asked of every agent on every physics tick: inline, and the speed (a square
// root) is worked out only for an agent outside its range that may have
// stopped short.
inline Arrival CheckArrival(const AgentReading& r, float checkRange) {
  const bool inRange = r.remainingDistance <= checkRange;
  if (!inRange) {
    const bool stoppedShort = !r.pathPending &&
                              r.remainingDistance <= r.stoppingDistance + kArrivalTolerance &&
                              glm::length(r.velocity) <= kStillSpeed;
    if (!stoppedShort) return Arrival::Walking;
  }
  if (r.pathPending) return Arrival::Pending;
  return Arrival::Arrived;
}

}  // namespace game
