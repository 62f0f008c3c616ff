#include "core/destroy_control.h"

#include "engine/world.h"

namespace game {

SY_COMPONENT(DestroyControl);

void DestroyControl::Awake() {
  ins = this;
}

void DestroyControl::AddWaitDestroy(sy::Node* trans) {
  // Re-parenting the queue under its own piece would make a cycle.
  if (!trans || trans->destroying() || node().IsChildOf(trans)) return;
  trans->SetParent(&node(), true);
  trans->SetActive(false);
  if (!isRunning) {
    WaitDestroy();
    isRunning = true;
  }
}

void DestroyControl::WaitDestroy() {
  if (node().childCount() == 0) {
    isRunning = false;
    return;
  }
  sy::Node* first = node().GetChild(0);
  sy::Node* piece = first;
  for (int descents = 0; descents < kMaxDescent && piece->childCount() > 0; ++descents)
    piece = piece->GetChild(0);
  world().Destroy(piece);
  Invoke("WaitDestroy", kStepInterval);
}

}  // namespace game
