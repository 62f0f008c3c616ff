#include "core/destroy_control.h"

#include <algorithm>

#include "engine/tween.h"
#include "engine/world.h"

namespace game {

SY_COMPONENT(DestroyControl);

namespace {

int SubtreeSize(const sy::Node& n) {
  int count = 1;
  for (const sy::Node* c : n.children()) count += SubtreeSize(*c);
  return count;
}

}  // namespace

void DestroyControl::Awake() {
  ins = this;
}

void DestroyControl::Quiet(sy::Node& n) {
  sy::TweenEngine& tweens = n.world().tweens();
  tweens.KillAll(&n);
  for (int i = 0; i < n.componentCount(); ++i) n.componentAt(i)->CancelInvoke();
  for (sy::Node* c : n.children()) Quiet(*c);
}

int DestroyControl::QueuedNodes() const {
  return node().childCount() == 0 ? 0 : queued_;
}

void DestroyControl::AddWaitDestroy(sy::Node* trans) {
  // Re-parenting the queue under its own piece would make a cycle.
  if (!trans || trans->destroying() || node().IsChildOf(trans)) return;
  trans->SetParent(&node(), true);
  trans->SetActive(false);
  Quiet(*trans);
  queued_ += SubtreeSize(*trans);
  // The pace only rises while the queue drains, so what is queued goes in
  // about kSpreadSteps steps and the tail does not linger.
  quota_ = std::clamp(std::max(quota_, queued_ / kSpreadSteps), 1, kNodesPerStep);
  if (!isRunning) {
    WaitDestroy();
    isRunning = true;
  }
}

void DestroyControl::WaitDestroy() {
  if (node().childCount() == 0) {
    isRunning = false;
    queued_ = 0;
    quota_ = 1;
    return;
  }
  int taken = 0;
  while (taken < quota_ && node().childCount() > 0) {
    sy::Node* piece = node().GetChild(0);
    for (int descents = 0; descents < kMaxDescent && piece->childCount() > 0; ++descents)
      piece = piece->GetChild(0);
    taken += SubtreeSize(*piece);
    // Now, so the next piece of this step sees the tree without this one.
    world().DestroyImmediate(piece);
  }
  queued_ = std::max(0, queued_ - taken);
  Invoke("WaitDestroy", kStepInterval);
}

}  // namespace game
