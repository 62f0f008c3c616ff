#pragma once
// When a walking agent counts as standing at its destination.
//
// The plain rule compares the path left with the agent's arrival radius
// (`checkRange`, default 1). Agents stop walking at their stopping distance
// (1.75), which is outside that radius, so an agent that has stopped short
// within its stopping distance also counts as arrived once its path is ready.
namespace game {

struct AgentReading {
  bool pathPending = false;
  float remainingDistance = 0;  // infinite while the path is pending or failed
  float stoppingDistance = 0;
  float speed = 0;  // length of the agent's velocity
};

enum class Arrival {
  Walking,  // too far from the destination
  Pending,  // close enough, but the path is not ready yet
  Arrived,
};

inline constexpr float kArrivalTolerance = 0.25f;  // slack beyond the stopping distance
inline constexpr float kStillSpeed = 0.1f;         // below this the agent has stopped

Arrival CheckArrival(const AgentReading& r, float checkRange);

}  // namespace game
