#pragma once
// Placeholder until the tween engine lands.
namespace sy {
class World;
class TweenEngine {
 public:
  explicit TweenEngine(World&) {}
  void Advance(float /*scaledDt*/, float /*unscaledDt*/) {}
};
}  // namespace sy
