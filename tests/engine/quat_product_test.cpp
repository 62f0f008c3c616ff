// The four-lane quaternion product and squared length must give glm's floats bit for bit: nodes
// under a parent turn through it, and a last-bit difference would move what the game sees (and its
// recorded runs).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine/math.h"

namespace sy {
namespace {

bool SameBits(const Quat& a, const Quat& b) {
  for (int i = 0; i < 4; ++i) {
    if (std::isnan(a[i]) && std::isnan(b[i])) continue;
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return false;
  }
  return true;
}

TEST(QuatProduct, ProductAndLengthGiveGlmsFloatsBitForBit) {
  const float inf = std::numeric_limits<float>::infinity();
  const float tiny = std::numeric_limits<float>::denorm_min();
  const Quat special[] = {
      Quat(1, 0, 0, 0),
      Quat(1, -0.f, 0, -0.f),
      Quat(-0.f, -0.f, -0.f, -0.f),
      Quat(0.5f, -0.5f, 0.5f, 0.5f),
      Quat(tiny, -tiny, 1e-30f, 3e30f),
      Quat(inf, 1, 0, -1),
      Quat(3e38f, 3e38f, -3e38f, 1),
  };
  for (const Quat& p : special)
    for (const Quat& q : special) EXPECT_TRUE(SameBits(MulQuat(p, q), p * q));
  for (const Quat& p : special) {
    const float squared = QuatLengthSquared(p), byGlm = glm::dot(p, p);
    EXPECT_TRUE(std::isnan(byGlm) ? std::isnan(squared)
                                  : std::memcmp(&squared, &byGlm, sizeof squared) == 0);
  }

  // Turns as the game makes them (unit length) and values of any size, sign and rounding.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::uniform_real_distribution<float> exponent(-40, 40);
  int mismatches = 0;
  for (int i = 0; i < 200000; ++i) {
    Quat p, q;
    for (int k = 0; k < 4; ++k) {
      const bool wide = i % 2;
      p[k] = wide ? unit(rng) * std::exp2(exponent(rng)) : unit(rng);
      q[k] = wide ? unit(rng) * std::exp2(exponent(rng)) : unit(rng);
    }
    if (i % 4 == 0) {
      p = glm::normalize(p);
      q = glm::normalize(q);
    }
    if (!SameBits(MulQuat(p, q), p * q)) ++mismatches;
    const float squared = QuatLengthSquared(p), byGlm = glm::dot(p, p);
    if (std::memcmp(&squared, &byGlm, sizeof squared) != 0) ++mismatches;
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace sy
