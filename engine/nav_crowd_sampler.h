// Velocity sampling for a walker with neighbours or walls in reach: candidate velocities on rings
// around the desired one are scored by how far they stray from the desired and current
// velocities, which side of each neighbour they pass and how soon they hit something; the best
// is refined on smaller rings. Gives bit for bit what Detour's adaptive sampler gives for the
// same obstacles and settings, with each obstacle's per-walker terms worked out once instead of
// once per candidate. Holds no heap memory; one per crowd, reused for every walker.
#pragma once

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourObstacleAvoidance.h>

namespace sy {

class NavCrowdSampler {
 public:
  static constexpr int kMaxCircles = DT_CROWDAGENT_MAX_NEIGHBOURS;
  static constexpr int kMaxSegments = 8;  // as many walls as a local boundary keeps

  // Starts a walker's obstacle list.
  void Reset() {
    circleCount_ = 0;
    segmentCount_ = 0;
  }
  // Another agent at p with radius rad, moving at vel towards dvel. Past kMaxCircles, ignored.
  void AddCircle(const float* p, float rad, const float* vel, const float* dvel) {
    if (circleCount_ >= kMaxCircles) return;
    Circle& c = circles_[circleCount_++];
    dtVcopy(c.p, p);
    c.rad = rad;
    dtVcopy(c.vel, vel);
    dtVcopy(c.dvel, dvel);
  }
  // A wall from p to q. Past kMaxSegments, ignored.
  void AddSegment(const float* p, const float* q) {
    if (segmentCount_ >= kMaxSegments) return;
    Segment& s = segments_[segmentCount_++];
    dtVcopy(s.p, p);
    dtVcopy(s.q, q);
  }

  // The walker at pos with radius rad, moving at vel and wanting dvel (at most vmax): writes the
  // chosen velocity to nvel and returns the number of candidates scored.
  int Sample(const float* pos, float rad, float vmax, const float* vel, const float* dvel,
             float* nvel, const dtObstacleAvoidanceParams& params);

 private:
  struct Circle {
    float p[3], vel[3], dvel[3];
    float rad;
    // For the walker being sampled: the side terms' directions, the offset to it and the
    // squared gap when touching.
    float dp[3], np[3];
    float s[3];
    float c;
  };
  struct Segment {
    float p[3], q[3];
    bool touch;        // the walker stands on it
    float v[3], w[3];  // q - p, walker - p
    float vw;          // perp(v, w), the same for every candidate
    float snorm[3];    // its normal, for a touching walker
  };
  // Room for one level's candidates, rounded up to whole groups of four.
  static constexpr int kMaxCandidates =
      (DT_MAX_PATTERN_DIVS * DT_MAX_PATTERN_RINGS + 1 + 3) / 4 * 4;
  void Prepare(const float* pos, float rad, const float* dvel);
  // For candidates [0, count) of candX_/candZ_, four at a time: the penalties for straying from
  // the desired and the current velocity.
  void StrayAll(int count, const float* vel, const float* dvel);
  // For the four candidates from at: the nearest time of impact (toi_) and the whole penalty
  // (penalty_), with no cut-off against the best so far.
  void ScoreGroup(int at, const float* vel);

  alignas(16) float candX_[kMaxCandidates];
  alignas(16) float candZ_[kMaxCandidates];
  alignas(16) float strayPen_[kMaxCandidates];
  alignas(16) float strayCurPen_[kMaxCandidates];
  alignas(16) float toi_[kMaxCandidates];
  alignas(16) float penalty_[kMaxCandidates];
  Circle circles_[kMaxCircles];
  Segment segments_[kMaxSegments];
  int circleCount_ = 0;
  int segmentCount_ = 0;
  dtObstacleAvoidanceParams params_{};
  float invHorizTime_ = 0.0f;
  float invVmax_ = 0.0f;
  // The fan's turns for fanDivs_ directions.
  int fanDivs_ = 0;
  float fanStep_ = 0.0f, fanCos_ = 1.0f, fanSin_ = 0.0f, fanHalfCos_ = 1.0f, fanHalfSin_ = 0.0f;
};

}  // namespace sy
