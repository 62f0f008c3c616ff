/*
 * Checks the seeded generator's integer and float draws: equal seeds replay equal sequences, one
 * recorded sequence must hold everywhere, and ranges keep to their bounds. Each test builds its
 * own generator from a fixed seed, so the statistical limits give the same outcome on every run.
 */
#include "engine/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace sy {
namespace {

std::vector<int> Draws(Random& random, int count) {
  std::vector<int> values;
  for (int i = 0; i < count; ++i) values.push_back(random.Range(0, 1000));
  return values;
}

TEST(Random, SameSeedReplaysAndReseedRestarts) {
  Random a(1234), b(1234), c(1235);
  const std::vector<int> first = Draws(a, 50);
  EXPECT_EQ(first, Draws(b, 50));
  EXPECT_NE(first, Draws(c, 50));
  a.Seed(1234);
  EXPECT_EQ(first, Draws(a, 50));
}

TEST(Random, SequenceIsPinnedAcrossPlatforms) {
  // Replays of recorded runs depend on these exact values; a change here
  // breaks every saved seed.
  Random random(42);
  EXPECT_EQ(Draws(random, 6), (std::vector<int>{742, 102, 9, 193, 476, 584}));
  // Drawn after the six integers from the same generator, so adding or removing a draw above
  // changes this value.
  EXPECT_EQ(random.Range(-1.0f, 1.0f), 0.438517213f);
}

TEST(Random, IntRangeExcludesMaxAndHitsEveryValue) {
  Random random(7);
  std::vector<int> hits(5, 0);
  for (int i = 0; i < 5000; ++i) {
    const int value = random.Range(-2, 3);
    ASSERT_GE(value, -2);
    ASSERT_LT(value, 3);
    // Adding 2 maps -2..2 onto indexes 0..4; the asserts above keep the index inside the vector.
    ++hits[value + 2];
  }
  for (int count : hits) EXPECT_GT(count, 800);  // ~1000 each if uniform
}

TEST(Random, IntRangeDegenerateAndExtreme) {
  Random random(9);
  EXPECT_EQ(random.Range(5, 5), 5);
  // Reversed integer bounds give back the first argument, while reversed float bounds still draw
  // between the two.
  EXPECT_EQ(random.Range(5, 2), 5);
  EXPECT_EQ(random.Range(5, 6), 5);
  for (int i = 0; i < 1000; ++i) {
    // The width, 4294967295, does not fit in an int.
    const int value = random.Range(INT_MIN, INT_MAX);
    ASSERT_LT(value, INT_MAX);
  }
}

TEST(Random, FloatRangeStaysInsideBothEnds) {
  Random random(11);
  float lowest = 1.0f, highest = 0.0f;
  for (int i = 0; i < 100000; ++i) {
    const float value = random.Range(0.1f, 0.7f);
    ASSERT_GE(value, 0.1f);
    ASSERT_LE(value, 0.7f);
    const float unit = random.Value();
    ASSERT_GE(unit, 0.0f);
    ASSERT_LE(unit, 1.0f);
    lowest = std::min(lowest, unit);
    highest = std::max(highest, unit);
  }
  EXPECT_LT(lowest, 0.001f);
  EXPECT_GT(highest, 0.999f);
}

TEST(Random, FloatRangeDegenerateAndReversed) {
  Random random(13);
  EXPECT_EQ(random.Range(2.5f, 2.5f), 2.5f);
  for (int i = 0; i < 1000; ++i) {
    const float value = random.Range(3.0f, 1.0f);
    ASSERT_GE(value, 1.0f);
    ASSERT_LE(value, 3.0f);
  }
}

}  // namespace
}  // namespace sy
