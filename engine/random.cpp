#include "engine/random.h"

namespace sy {
namespace {

std::uint64_t SplitMix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::uint64_t RotateLeft(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

// 2^24 - 1: the largest count of evenly spaced steps a float holds exactly.
constexpr std::uint32_t kValueSteps = (1u << 24) - 1;

}  // namespace

void Random::Seed(std::uint64_t seed) {
  // splitmix64 never yields an all-zero xoshiro state from any seed.
  for (auto& word : state_) word = SplitMix64(seed);
}

std::uint64_t Random::NextU64() {
  const std::uint64_t result = RotateLeft(state_[1] * 5, 7) * 9;
  const std::uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = RotateLeft(state_[3], 45);
  return result;
}

int Random::Range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  const std::uint64_t span =
      static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - min);
  // Reject the low remainder so every value is equally likely.
  const std::uint64_t threshold = (0 - span) % span;
  std::uint64_t draw = NextU64();
  while (draw < threshold) draw = NextU64();
  return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(draw % span));
}

float Random::Value() {
  const auto step = static_cast<std::uint32_t>(NextU64() >> 40);  // top 24 bits
  return static_cast<float>(step) / static_cast<float>(kValueSteps);
}

float Random::Range(float min, float max) {
  const float t = Value();
  const float result = min + (max - min) * t;
  // Rounding in the multiply-add can land one step outside; keep both ends exact.
  const float low = min < max ? min : max;
  const float high = min < max ? max : min;
  if (result < low) return low;
  if (result > high) return high;
  return result;
}

}  // namespace sy
