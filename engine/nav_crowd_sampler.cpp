#include "engine/nav_crowd_sampler.h"

#include <DetourCommon.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace sy {
namespace {

constexpr float kPi = 3.14159265f;

// Four candidates at a time, one per lane.
using F4 = float __attribute__((vector_size(16)));
using I4 = int __attribute__((vector_size(16)));  // lane masks: all ones or zero

F4 Splat(float v) {
  return F4{v, v, v, v};
}
F4 Load(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void Store(float* p, F4 v) {
  std::memcpy(p, &v, sizeof v);
}
F4 Select(I4 mask, F4 a, F4 b) {
  return reinterpret_cast<F4>((reinterpret_cast<I4>(a) & mask) | (reinterpret_cast<I4>(b) & ~mask));
}
F4 Abs(F4 v) {
  return reinterpret_cast<F4>(reinterpret_cast<I4>(v) & 0x7fffffff);
}
// a < b ? a : b and a > b ? a : b in every lane, as the one-candidate scorer's min and clamp
// (what the SSE instructions do, NaN and signed zeros included).
F4 Min(F4 a, F4 b) {
#if defined(__SSE__)
  return reinterpret_cast<F4>(_mm_min_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
#else
  return Select(a < b, a, b);
#endif
}
F4 Max(F4 a, F4 b) {
#if defined(__SSE__)
  return reinterpret_cast<F4>(_mm_max_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
#else
  return Select(a > b, a, b);
#endif
}
// The correctly rounded root in every lane, as the scalar root gives.
F4 Sqrt(F4 v) {
#if defined(__SSE__)
  return reinterpret_cast<F4>(_mm_sqrt_ps(reinterpret_cast<__m128>(v)));
#else
  return F4{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

// Every sum and product below is written in the order the scores have always been computed in,
// so the walks (and the recorded runs built on them) stay bit for bit the same.
float Dot2D(const float* a, const float* b) {
  return a[0] * b[0] + a[2] * b[2];
}

float Perp2D(const float* u, const float* v) {
  return u[2] * v[0] - u[0] * v[2];
}

void Rotate2D(float* dest, const float* v, float c, float s) {
  dest[0] = v[0] * c - v[2] * s;
  dest[2] = v[0] * s + v[2] * c;
  dest[1] = v[1];
}

}  // namespace

void NavCrowdSampler::Prepare(const float* pos, float rad, const float* dvel) {
  for (int i = 0; i < circleCount_; ++i) {
    Circle& c = circles_[i];
    // Which side to pass on: the one the relative desired velocity already leans to.
    dtVsub(c.dp, c.p, pos);
    dtVnormalize(c.dp);
    float dv[3];
    dtVsub(dv, c.dvel, dvel);
    const float orig[3] = {0, 0, 0};
    if (dtTriArea2D(orig, c.dp, dv) < 0.01f) {
      c.np[0] = -c.dp[2];
      c.np[2] = c.dp[0];
    } else {
      c.np[0] = c.dp[2];
      c.np[2] = -c.dp[0];
    }
    dtVsub(c.s, c.p, pos);
    const float r = rad + c.rad;
    c.c = Dot2D(c.s, c.s) - r * r;
  }
  for (int i = 0; i < segmentCount_; ++i) {
    Segment& s = segments_[i];
    float t;
    s.touch = dtDistancePtSegSqr2D(pos, s.p, s.q, t) < dtSqr(0.01f);
    dtVsub(s.v, s.q, s.p);
    dtVsub(s.w, pos, s.p);
    s.vw = Perp2D(s.v, s.w);
    s.snorm[0] = -s.v[2];
    s.snorm[1] = 0.0f;
    s.snorm[2] = s.v[0];
  }
}

// Every lane below does, in the same order, the float operations the one-candidate scorer did, so
// each candidate's figures are bit for bit the same. That scorer stopped early once a candidate
// could not beat the best so far; Sample applies the same cut-offs, in candidate order, and
// scores a group of four only when one of its candidates may still beat the best.
void NavCrowdSampler::StrayAll(int count, const float* vel, const float* dvel) {
  const dtObstacleAvoidanceParams& prm = params_;
  for (int at = 0; at < count; at += 4) {
    const F4 cx = Load(candX_ + at), cz = Load(candZ_ + at);
    F4 dx = dvel[0] - cx, dz = dvel[2] - cz;
    Store(strayPen_ + at, prm.weightDesVel * (Sqrt(dx * dx + dz * dz) * invVmax_));
    dx = vel[0] - cx;
    dz = vel[2] - cz;
    Store(strayCurPen_ + at, prm.weightCurVel * (Sqrt(dx * dx + dz * dz) * invVmax_));
  }
}

void NavCrowdSampler::ScoreGroup(int at, const float* vel) {
  const dtObstacleAvoidanceParams& prm = params_;
  const int circles = circleCount_, segments = segmentCount_;
  {
    const F4 cx = Load(candX_ + at), cz = Load(candZ_ + at);
    const F4 vpen = Load(strayPen_ + at), vcpen = Load(strayCurPen_ + at);
    F4 tmin = Splat(prm.horizTime);
    F4 side = Splat(0.0f);
    // Reciprocal velocity against each neighbour: the share of the dodge each of the two takes.
    const F4 twiceX = cx * 2.0f - vel[0], twiceZ = cz * 2.0f - vel[2];
    for (int i = 0; i < circles; ++i) {
      const Circle& c = circles_[i];
      const F4 vx = twiceX - c.vel[0], vz = twiceZ - c.vel[2];
      const F4 s1 = (c.dp[0] * vx + c.dp[2] * vz) * 0.5f + 0.5f;
      const F4 s2 = (c.np[0] * vx + c.np[2] * vz) * 2.0f;
      side += Max(Splat(0.0f), Min(Splat(1.0f), Min(s1, s2)));  // clamp(min(s1, s2), 0, 1)
      // Sweep the two circles against each other; lanes not moving apart or together, or never
      // touching, keep their time.
      const F4 a = vx * vx + vz * vz;
      const F4 b = vx * c.s[0] + vz * c.s[2];
      const F4 d = b * b - a * c.c;
      const I4 sweeps = (a < 0.0001f) == 0 && (d < 0.0f) == 0;
      const F4 ai = 1.0f / a;
      const F4 rd = Sqrt(Select(sweeps, d, Splat(0.0f)));
      F4 htmin = (b - rd) * ai;
      const F4 htmax = (b + rd) * ai;
      // Overlapping already: avoid harder.
      htmin = Select(htmin < 0.0f && htmax > 0.0f, -htmin * 0.5f, htmin);
      tmin = Select(sweeps && htmin >= 0.0f && htmin < tmin, htmin, tmin);
    }
    for (int i = 0; i < segments; ++i) {
      const Segment& s = segments_[i];
      if (s.touch) {
        // Standing on the wall: only a velocity away from it is free.
        const I4 away = (s.snorm[0] * cx + s.snorm[2] * cz < 0.0f) == 0;
        tmin = Select(away && Splat(0.0f) < tmin, Splat(0.0f), tmin);
        continue;
      }
      F4 d = cz * s.v[0] - cx * s.v[2];
      const I4 crosses = (Abs(d) < 1e-6f) == 0;
      d = 1.0f / d;
      const F4 t = s.vw * d;
      const F4 u = (cz * s.w[0] - cx * s.w[2]) * d;
      const I4 hits = crosses && (t < 0.0f || t > 1.0f) == 0 && (u < 0.0f || u > 1.0f) == 0;
      // Walls count half as near as they are: walkers slide along them rather than stop.
      const F4 htmin = t * 2.0f;
      tmin = Select(hits && htmin < tmin, htmin, tmin);
    }
    if (circles > 0) side /= static_cast<float>(circles);
    const F4 spen = prm.weightSide * side;
    const F4 tpen = prm.weightToi * (1.0f / (0.1f + tmin * invHorizTime_));
    Store(toi_ + at, tmin);
    Store(penalty_ + at, vpen + vcpen + spen + tpen);
  }
}

int NavCrowdSampler::Sample(const float* pos, float rad, float vmax, const float* vel,
                            const float* dvel, float* nvel,
                            const dtObstacleAvoidanceParams& params) {
  Prepare(pos, rad, dvel);
  params_ = params;
  invHorizTime_ = 1.0f / params.horizTime;
  invVmax_ = vmax > 0 ? 1.0f / vmax : FLT_MAX;
  dtVset(nvel, 0, 0, 0);

  // The pattern: the origin, then rings shrinking inwards, each a fan of directions around the
  // desired one, every other ring turned by half a step.
  float pat[(DT_MAX_PATTERN_DIVS * DT_MAX_PATTERN_RINGS + 1) * 2];
  int npat = 0;
  const int nd = dtClamp(static_cast<int>(params.adaptiveDivs), 1, DT_MAX_PATTERN_DIVS);
  const int nr = dtClamp(static_cast<int>(params.adaptiveRings), 1, DT_MAX_PATTERN_RINGS);
  const int depth = params.adaptiveDepth;
  if (nd != fanDivs_) {
    // The fan's turns depend on its size alone: worked out once, not per walker.
    fanDivs_ = nd;
    fanStep_ = (1.0f / static_cast<float>(nd)) * kPi * 2;
    fanCos_ = std::cos(fanStep_);
    fanSin_ = std::sin(fanStep_);
    fanHalfCos_ = std::cos(fanStep_ * 0.5f);
    fanHalfSin_ = std::sin(fanStep_ * 0.5f);
  }
  const float ca = fanCos_;
  const float sa = fanSin_;
  float ddir[6];
  dtVcopy(ddir, dvel);
  {
    // Normalised in the plane; a zero direction stays zero.
    const float len = std::sqrt(ddir[0] * ddir[0] + ddir[2] * ddir[2]);
    if (len != 0.0f) {
      const float inv = 1.0f / len;
      ddir[0] *= inv;
      ddir[2] *= inv;
    }
  }
  Rotate2D(ddir + 3, ddir, fanHalfCos_, fanHalfSin_);
  pat[0] = 0;
  pat[1] = 0;
  npat++;
  for (int j = 0; j < nr; ++j) {
    const float r = static_cast<float>(nr - j) / static_cast<float>(nr);
    pat[npat * 2 + 0] = ddir[(j % 2) * 3] * r;
    pat[npat * 2 + 1] = ddir[(j % 2) * 3 + 2] * r;
    float* last1 = pat + npat * 2;
    float* last2 = last1;
    npat++;
    for (int i = 1; i < nd - 1; i += 2) {
      // The next point on the right, then on the left.
      pat[npat * 2 + 0] = last1[0] * ca + last1[1] * sa;
      pat[npat * 2 + 1] = -last1[0] * sa + last1[1] * ca;
      pat[npat * 2 + 2] = last2[0] * ca - last2[1] * sa;
      pat[npat * 2 + 3] = last2[0] * sa + last2[1] * ca;
      last1 = pat + npat * 2;
      last2 = last1 + 2;
      npat += 2;
    }
    if ((nd & 1) == 0) {
      // An even fan ends on the point straight behind, one more step left.
      pat[npat * 2 + 0] = last2[0] * ca - last2[1] * sa;
      pat[npat * 2 + 1] = last2[0] * sa + last2[1] * ca;
      npat++;
    }
  }

  float cr = vmax * (1.0f - params.velBias);
  float res[3];
  dtVset(res, dvel[0] * params.velBias, 0, dvel[2] * params.velBias);
  int ns = 0;
  const float vmaxSqr = dtSqr(vmax + 0.001f);
  for (int k = 0; k < depth; ++k) {
    float minPenalty = FLT_MAX;
    float bvel[3];
    dtVset(bvel, 0, 0, 0);
    int count = 0;
    for (int i = 0; i < npat; ++i) {
      const float x = res[0] + pat[i * 2 + 0] * cr;
      const float z = res[2] + pat[i * 2 + 1] * cr;
      if (dtSqr(x) + dtSqr(z) > vmaxSqr) continue;
      candX_[count] = x;
      candZ_[count] = z;
      ++count;
    }
    for (int i = count; i % 4 != 0; ++i) candX_[i] = candZ_[i] = 0.0f;  // the last group's rest
    StrayAll(count, vel, dvel);
    ns += count;
    int scored = 0;  // groups [0, scored / 4) have their times of impact and penalties
    for (int i = 0; i < count; ++i) {
      // The time of impact below which this candidate scores worse than the best; past the
      // horizon, it cannot beat the best whatever it hits.
      const float minPen = minPenalty - strayPen_[i] - strayCurPen_[i];
      const float tThreshold = (params.weightToi / minPen - 0.1f) * params.horizTime;
      if (tThreshold - params.horizTime > -FLT_EPSILON) continue;
      if (i >= scored) {
        scored = i - i % 4;
        ScoreGroup(scored, vel);
        scored += 4;
      }
      if (toi_[i] < tThreshold) continue;
      if (penalty_[i] < minPenalty) {
        minPenalty = penalty_[i];
        dtVset(bvel, candX_[i], 0, candZ_[i]);
      }
    }
    dtVcopy(res, bvel);
    cr *= 0.5f;
  }
  dtVcopy(nvel, res);
  return ns;
}

}  // namespace sy
