#pragma once

// Seeded pseudo-random generator (xoshiro256** state, seeded by splitmix64).
// Every result is derived with integer arithmetic and one float multiply-add,
// so a seed replays the same sequence on any platform and standard library.

#include <array>
#include <cstdint>

namespace sy {

class Random {
 public:
  explicit Random(std::uint64_t seed) { Seed(seed); }

  void Seed(std::uint64_t seed);

  // Uniform in [min, maxExclusive); returns min when maxExclusive <= min.
  int Range(int min, int maxExclusive);
  // Uniform between min and max, both ends included (either order).
  float Range(float min, float max);
  // Uniform in [0, 1], both ends included.
  float Value();

  // Raw 64 random bits.
  std::uint64_t NextU64();

 private:
  std::array<std::uint64_t, 4> state_{};
};

}  // namespace sy
