#include "engine/nav_crowd_sampler.h"

#include <DetourObstacleAvoidance.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

namespace sy {
namespace {

struct QueryFree {
  void operator()(dtObstacleAvoidanceQuery* q) const { dtFreeObstacleAvoidanceQuery(q); }
};

struct Settings {
  const char* name;
  unsigned char divs, rings, depth;
  float velBias;
};

// The crowd's own setting first, then other fans, rings and levels. Fans of an odd number of
// directions, as the crowd uses: with an even number ours adds the point straight behind, and
// Detour's pattern does not match that.
constexpr Settings kSettings[] = {
    {"crowd", 5, 2, 2, 0.5f},       {"library default", 7, 2, 5, 0.4f},
    {"three rings", 5, 3, 3, 0.3f}, {"one ring", 3, 1, 1, 0.0f},
    {"wide", 9, 4, 2, 0.6f},
};

// Random walkers among neighbours (some overlapping, some standing) and walls (some touched):
// the sampler must choose exactly the velocity Detour's adaptive sampler chooses, since the
// crowd's recorded walks depend on every bit of it.
TEST(NavCrowdSampler, ChoosesBitForBitWhatDetoursSamplerChooses) {
  std::unique_ptr<dtObstacleAvoidanceQuery, QueryFree> ref(dtAllocObstacleAvoidanceQuery());
  ASSERT_TRUE(ref->init(NavCrowdSampler::kMaxCircles, NavCrowdSampler::kMaxSegments));
  NavCrowdSampler ours;
  std::mt19937 rng(7);
  auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  for (const Settings& s : kSettings) {
    dtObstacleAvoidanceParams params{};
    params.velBias = s.velBias;
    params.weightDesVel = 2.0f;
    params.weightCurVel = 0.75f;
    params.weightSide = 0.75f;
    params.weightToi = 2.5f;
    params.horizTime = 2.5f;
    params.gridSize = 33;
    params.adaptiveDivs = s.divs;
    params.adaptiveRings = s.rings;
    params.adaptiveDepth = s.depth;
    int differing = 0, scored = 0;
    for (int round = 0; round < 2000; ++round) {
      const float pos[3] = {uni(-2, 2), uni(-0.1f, 0.1f), uni(-2, 2)};
      const float vmax = round % 50 == 0 ? 0.0f : uni(0.5f, 4.0f);
      const float vel[3] = {uni(-3, 3), 0, uni(-3, 3)};
      // Now and then standing, or wanting to stand.
      const float dvel[3] = {round % 7 == 0 ? 0.0f : uni(-3, 3), 0,
                             round % 7 == 0 ? 0.0f : uni(-3, 3)};
      const float rad = uni(0.3f, 0.6f);
      ref->reset();
      ours.Reset();
      const int circles = round % (NavCrowdSampler::kMaxCircles + 2);  // one too many at times
      for (int c = 0; c < circles; ++c) {
        const bool standing = c % 3 == 0;
        const float p[3] = {pos[0] + uni(-3, 3), pos[1] + uni(-0.2f, 0.2f), pos[2] + uni(-3, 3)};
        const float v[3] = {standing ? 0.0f : uni(-3, 3), 0, standing ? 0.0f : uni(-3, 3)};
        const float dv[3] = {standing ? 0.0f : uni(-3, 3), 0, standing ? 0.0f : uni(-3, 3)};
        const float r = uni(0.3f, 0.6f);
        ref->addCircle(p, r, v, dv);
        ours.AddCircle(p, r, v, dv);
      }
      const int segments = (round / 3) % (NavCrowdSampler::kMaxSegments + 2);
      for (int w = 0; w < segments; ++w) {
        float p[3] = {pos[0] + uni(-4, 4), 0, pos[2] + uni(-4, 4)};
        const float q[3] = {p[0] + uni(-3, 3), 0, p[2] + uni(-3, 3)};
        if (w == 1) {
          // The walker stands on this wall.
          p[0] = pos[0] - (q[0] - pos[0]) * 0.5f;
          p[2] = pos[2] - (q[2] - pos[2]) * 0.5f;
        }
        ref->addSegment(p, q);
        ours.AddSegment(p, q);
      }
      float want[3] = {}, got[3] = {};
      const int refCount = ref->sampleVelocityAdaptive(pos, rad, vmax, vel, dvel, want, &params);
      const int count = ours.Sample(pos, rad, vmax, vel, dvel, got, params);
      scored += count;
      if (count != refCount || std::memcmp(want, got, sizeof want) != 0) {
        if (++differing <= 3) {
          ADD_FAILURE() << s.name << " round " << round << ": " << got[0] << ", " << got[2] << " ("
                        << count << " scored) against " << want[0] << ", " << want[2] << " ("
                        << refCount << ")";
        }
      }
    }
    EXPECT_EQ(differing, 0) << s.name;
    EXPECT_GT(scored, 2000) << s.name;  // the walls and rings did leave candidates to score
  }
}

}  // namespace
}  // namespace sy
