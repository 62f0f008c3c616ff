#pragma once
// A short line at the top of the window when the player's progress was recovered from damage or
// could not be saved, from the preference store's notices. Hidden again after a few seconds.
#include <cstddef>

#include "engine/handle.h"

namespace sy {
class World;
class Node;
class Text;
}  // namespace sy

namespace sy::app {

class SaveNotice {
 public:
  // Once per frame, after the world's tick; `now` is wall-clock seconds.
  void Update(World& world, double now);

 private:
  void Show(World& world, const char* message, double now);

  std::size_t seen_ = 0;  // notices of the store already looked at
  Ref<Node> root_;
  Ref<Text> text_;
  double hideAt_ = 0;
};

}  // namespace sy::app
