#include "engine/nav_crowd_sampler.h"

#include <DetourCommon.h>

#include <cfloat>
#include <cmath>

namespace sy {
namespace {

constexpr float kPi = 3.14159265f;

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

void NavCrowdSampler::AddCircle(const float* p, float rad, const float* vel, const float* dvel) {
  if (circleCount_ >= kMaxCircles) return;
  Circle& c = circles_[circleCount_++];
  dtVcopy(c.p, p);
  c.rad = rad;
  dtVcopy(c.vel, vel);
  dtVcopy(c.dvel, dvel);
}

void NavCrowdSampler::AddSegment(const float* p, const float* q) {
  if (segmentCount_ >= kMaxSegments) return;
  Segment& s = segments_[segmentCount_++];
  dtVcopy(s.p, p);
  dtVcopy(s.q, q);
}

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

// A candidate's penalty; minPenalty when it cannot beat the best so far.
float NavCrowdSampler::Score(const float* vcand, const float* vel, const float* dvel,
                             float minPenalty) const {
  const dtObstacleAvoidanceParams& prm = params_;
  const float vpen = prm.weightDesVel * (dtVdist2D(vcand, dvel) * invVmax_);
  const float vcpen = prm.weightCurVel * (dtVdist2D(vcand, vel) * invVmax_);
  // The time of impact below which this candidate scores worse than the best.
  const float minPen = minPenalty - vpen - vcpen;
  const float tThreshold = (prm.weightToi / minPen - 0.1f) * prm.horizTime;
  if (tThreshold - prm.horizTime > -FLT_EPSILON) return minPenalty;

  float tmin = prm.horizTime;
  float side = 0;
  // Reciprocal velocity against each neighbour: the share of the dodge each of the two takes.
  float twice[3];
  dtVscale(twice, vcand, 2);
  dtVsub(twice, twice, vel);
  for (int i = 0; i < circleCount_; ++i) {
    const Circle& c = circles_[i];
    float vab[3];
    dtVsub(vab, twice, c.vel);
    side += dtClamp(dtMin(Dot2D(c.dp, vab) * 0.5f + 0.5f, Dot2D(c.np, vab) * 2), 0.0f, 1.0f);
    // Sweep the two circles against each other.
    float a = Dot2D(vab, vab);
    if (a < 0.0001f) continue;  // not moving apart or together
    const float b = Dot2D(vab, c.s);
    const float d = b * b - a * c.c;
    if (d < 0.0f) continue;  // never touching
    a = 1.0f / a;
    const float rd = std::sqrt(d);
    float htmin = (b - rd) * a;
    const float htmax = (b + rd) * a;
    // Overlapping already: avoid harder.
    if (htmin < 0.0f && htmax > 0.0f) htmin = -htmin * 0.5f;
    if (htmin >= 0.0f && htmin < tmin) {
      tmin = htmin;
      if (tmin < tThreshold) return minPenalty;
    }
  }
  for (int i = 0; i < segmentCount_; ++i) {
    const Segment& s = segments_[i];
    float htmin = 0;
    if (s.touch) {
      // Standing on the wall: only a velocity away from it is free.
      if (Dot2D(s.snorm, vcand) < 0.0f) continue;
    } else {
      float d = Perp2D(vcand, s.v);
      if (std::fabs(d) < 1e-6f) continue;
      d = 1.0f / d;
      const float t = s.vw * d;
      if (t < 0 || t > 1) continue;
      const float u = Perp2D(vcand, s.w) * d;
      if (u < 0 || u > 1) continue;
      htmin = t;
    }
    // Walls count half as near as they are: walkers slide along them rather than stop.
    htmin *= 2.0f;
    if (htmin < tmin) {
      tmin = htmin;
      if (tmin < tThreshold) return minPenalty;
    }
  }
  if (circleCount_ > 0) side /= static_cast<float>(circleCount_);
  const float spen = prm.weightSide * side;
  const float tpen = prm.weightToi * (1.0f / (0.1f + tmin * invHorizTime_));
  return vpen + vcpen + spen + tpen;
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
    for (int i = 0; i < npat; ++i) {
      float vcand[3];
      vcand[0] = res[0] + pat[i * 2 + 0] * cr;
      vcand[1] = 0;
      vcand[2] = res[2] + pat[i * 2 + 1] * cr;
      if (dtSqr(vcand[0]) + dtSqr(vcand[2]) > vmaxSqr) continue;
      const float penalty = Score(vcand, vel, dvel, minPenalty);
      ns++;
      if (penalty < minPenalty) {
        minPenalty = penalty;
        dtVcopy(bvel, vcand);
      }
    }
    dtVcopy(res, bvel);
    cr *= 0.5f;
  }
  dtVcopy(nvel, res);
  return ns;
}

}  // namespace sy
