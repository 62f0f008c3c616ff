#pragma once
// Installs a runner seam for one scope and puts back whatever was there before,
// so a test never leaves its seam behind (not even for a later part of itself).
#include <type_traits>
#include <utility>

#include "core/runner_seams.h"

namespace game::world_testing {

template <class Fn>
class SeamGuard {
 public:
  SeamGuard(Fn& seam, std::type_identity_t<Fn> value)
      : seam_(seam), before_(std::exchange(seam, std::move(value))) {}
  ~SeamGuard() { seam_ = std::move(before_); }
  SeamGuard(const SeamGuard&) = delete;
  SeamGuard& operator=(const SeamGuard&) = delete;

 private:
  Fn& seam_;
  Fn before_;
};

}  // namespace game::world_testing
