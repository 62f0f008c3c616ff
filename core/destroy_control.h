#pragma once
// Deferred destruction: discarded objects are parked (hidden) under this
// component's node and taken apart piece by piece, one step every 0.2 s, so
// removing a big road piece never costs one long frame. A piece is the object
// at most three first-child levels below the first queued node. Small things
// go one piece a step; a big queue goes about a tenth of its size a step
// (never more than kNodesPerStep nodes), so a 100-item layout is gone within
// about two seconds and layouts handed over one after another never pile up.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/type_registry.h"

namespace game {

class DestroyControl : public sy::Component {
 public:
  static constexpr float kStepInterval = 0.2f;
  // At most this many first-child descents below a queued node per piece.
  static constexpr int kMaxDescent = 3;
  // A step takes about this fraction of the queued nodes...
  static constexpr int kSpreadSteps = 10;
  // ...but never more nodes than this (bench/runner.cpp: a whole 100-item
  // layout of 1700 nodes takes about 0.1 ms, so a step stays far below 2 ms).
  static constexpr int kNodesPerStep = 2000;

  static inline sy::Ref<DestroyControl> ins;

  bool isRunning = false;

  void Awake() override;

  // Hands a node over; the caller does not use it again. Its tweens and
  // delayed calls stop at once, so the hidden object costs nothing until it
  // is gone. A null node, a node already being destroyed, or an ancestor of
  // the queue itself is ignored.
  void AddWaitDestroy(sy::Node* trans);
  // One destruction step; reschedules itself while the queue is not empty.
  void WaitDestroy();

  // Nodes waiting in the queue.
  int QueuedNodes() const;

  // Stops every tween and delayed call in the subtree of `n`.
  static void Quiet(sy::Node& n);

  static void Describe(sy::TypeBuilder<DestroyControl>& t) {
    t.Order(-11).Method("WaitDestroy", &DestroyControl::WaitDestroy);
  }

 private:
  int queued_ = 0;  // nodes below the queue node, kept as they come and go
  int quota_ = 1;   // nodes a step takes, until the queue is empty again
};

}  // namespace game
