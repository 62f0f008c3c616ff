#pragma once
// Easing curves: map a tween's linear progress t in [0, 1] to the eased
// progress. Every curve gives 0 at t = 0 and 1 at t = 1; the Back curves
// overshoot in between. Evaluate is inline because it sits on the tween
// engine's per-tween update path.
#include <cmath>
#include <optional>
#include <string_view>

#include "engine/fields.h"

namespace sy {

// The order is the order of the names below; scene data names a curve by its name.
enum class Ease : uint8_t {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InExpo,
  OutExpo,
  InOutExpo,
  InBack,
  OutBack,
  InOutBack,
  InBounce,
  OutBounce,
  InOutBounce,
};

inline constexpr Ease kDefaultEase = Ease::OutQuad;

namespace ease_detail {
inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kBack = 1.70158f;             // overshoot of the Back curves (about 10 %)
inline constexpr float kBackInOut = kBack * 1.525f;  // same overshoot for the two-sided curve

inline float OutBounce(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}
}  // namespace ease_detail

// For t strictly inside (0, 1).
[[gnu::always_inline]] inline float EvaluateInside(Ease ease, float t) {
  using namespace ease_detail;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InSine:
      return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine:
      return std::sin(t * kPi / 2);
    case Ease::InOutSine:
      return 0.5f * (1 - std::cos(t * kPi));
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return t * (2 - t);
    case Ease::InOutQuad:
      return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic: {
      const float u = 1 - t;
      return 1 - u * u * u;
    }
    case Ease::InOutCubic: {
      if (t < 0.5f) return 4 * t * t * t;
      const float u = 1 - t;
      return 1 - 4 * u * u * u;
    }
    case Ease::InQuart:
      return t * t * t * t;
    case Ease::OutQuart: {
      const float u = 1 - t;
      return 1 - u * u * u * u;
    }
    case Ease::InOutQuart: {
      if (t < 0.5f) return 8 * t * t * t * t;
      const float u = 1 - t;
      return 1 - 8 * u * u * u * u;
    }
    case Ease::InExpo:
      return std::exp2(10 * (t - 1));
    case Ease::OutExpo:
      return 1 - std::exp2(-10 * t);
    case Ease::InOutExpo:
      return t < 0.5f ? 0.5f * std::exp2(20 * t - 10) : 1 - 0.5f * std::exp2(10 - 20 * t);
    case Ease::InBack:
      return t * t * ((kBack + 1) * t - kBack);
    case Ease::OutBack: {
      const float u = t - 1;
      return 1 + u * u * ((kBack + 1) * u + kBack);
    }
    case Ease::InOutBack: {
      if (t < 0.5f) {
        const float u = 2 * t;
        return 0.5f * u * u * ((kBackInOut + 1) * u - kBackInOut);
      }
      const float u = 2 * t - 2;
      return 0.5f * (u * u * ((kBackInOut + 1) * u + kBackInOut) + 2);
    }
    case Ease::InBounce:
      return 1 - OutBounce(1 - t);
    case Ease::OutBounce:
      return OutBounce(t);
    case Ease::InOutBounce:
      return t < 0.5f ? 0.5f * (1 - OutBounce(1 - 2 * t)) : 0.5f * (1 + OutBounce(2 * t - 1));
  }
  return t;
}

// t is clamped to [0, 1], so both ends are exact for every curve.
[[gnu::always_inline]] inline float Evaluate(Ease ease, float t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  return EvaluateInside(ease, t);
}

// Name as scene data writes it ("OutQuad"); "" for a value outside the enum.
std::string_view EaseName(Ease ease);
// The curve with that exact name, or none for an unknown name (the caller reports it).
std::optional<Ease> EaseFromName(std::string_view name);

}  // namespace sy

SY_ENUM_NAMES(sy::Ease, "Linear", "InSine", "OutSine", "InOutSine", "InQuad", "OutQuad",
              "InOutQuad", "InCubic", "OutCubic", "InOutCubic", "InQuart", "OutQuart", "InOutQuart",
              "InExpo", "OutExpo", "InOutExpo", "InBack", "OutBack", "InOutBack", "InBounce",
              "OutBounce", "InOutBounce");
