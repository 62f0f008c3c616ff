/*
 * Turns one reading into a three-way verdict: distance and stillness rule out Walking first, and
 * only then can an unready path hold back Arrived.
 */
#include "staff/agent_arrival.h"

namespace game {

Arrival CheckArrival(const AgentReading& r, float checkRange) {
  const bool inRange = r.remainingDistance <= checkRange;
  const bool stoppedShort = !r.pathPending &&
                            r.remainingDistance <= r.stoppingDistance + kArrivalTolerance &&
                            r.speed <= kStillSpeed;
  if (!inRange && !stoppedShort) return Arrival::Walking;
  if (r.pathPending) return Arrival::Pending;
  return Arrival::Arrived;
}

}  // namespace game
