// The one-compare rotation check must agree with float equality, signed zeros and NaN included:
// a setter that gets it wrong either drops a real turn or moves a node that did not turn.
#include <gtest/gtest.h>

#include <limits>

#include "engine/math.h"

namespace sy {
namespace {

TEST(SameQuat, AgreesWithFloatEqualityInEveryComponent) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Quat base(0.5f, -0.5f, 0.5f, 0.5f);
  const struct {
    const char* what;
    Quat a, b;
  } cases[] = {
      {"equal", base, base},
      {"w differs", base, Quat(0.4f, -0.5f, 0.5f, 0.5f)},
      {"x differs", base, Quat(0.5f, -0.4f, 0.5f, 0.5f)},
      {"y differs", base, Quat(0.5f, -0.5f, 0.4f, 0.5f)},
      {"z differs", base, Quat(0.5f, -0.5f, 0.5f, 0.4f)},
      {"signed zeros", Quat(1, 0, 0, 0), Quat(1, -0.f, 0, -0.f)},
      {"NaN", Quat(nan, 0, 0, 0), Quat(nan, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SameQuat(c.a, c.b), c.a == c.b);
  }
  EXPECT_TRUE(SameQuat(Quat(1, 0, 0, 0), Quat(1, -0.f, 0, 0)));
  EXPECT_FALSE(SameQuat(Quat(nan, 0, 0, 0), Quat(nan, 0, 0, 0)));
}

}  // namespace
}  // namespace sy
