#pragma once
// Deferred destruction: discarded objects are parked (hidden) under this
// component's node and taken apart one piece every 0.2 s, so removing a big
// road piece never costs one long frame.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/type_registry.h"

namespace game {

class DestroyControl : public sy::Component {
 public:
  static constexpr float kStepInterval = 0.2f;
  // At most this many first-child descents below a queued node per step.
  static constexpr int kMaxDescent = 3;

  static inline sy::Ref<DestroyControl> ins;

  bool isRunning = false;

  void Awake() override;

  // Hands a node over; the caller does not use it again. A null node, a node
  // already being destroyed, or an ancestor of the queue itself is ignored.
  void AddWaitDestroy(sy::Node* trans);
  // One destruction step; reschedules itself while the queue is not empty.
  void WaitDestroy();

  static void Describe(sy::TypeBuilder<DestroyControl>& t) {
    t.Order(-11).Method("WaitDestroy", &DestroyControl::WaitDestroy);
  }
};

}  // namespace game
