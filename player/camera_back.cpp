#include "player/camera_back.h"

#include <algorithm>

namespace game {

SY_COMPONENT(CameraBack);

void CameraBack::Awake() {
  sy::Node* p = node().parent();
  oldTrans = p;
  if (p) oldSelfPos = node().position() - p->position();
  homeIndex_ = node().GetSiblingIndex();
}

void CameraBack::BackTrans(float time) {
  sy::World* w = sy::World::Current();
  backing->on = true;
  *backNeedTime = time;
  *areadyTime = 0;
  *startTime = w ? static_cast<float>(w->time().fixedTime) : 0.f;
}

void CameraBack::Update() {
  if (!backing->on) return;
  sy::Node* home = oldTrans.get();
  if (!home) return;  // nowhere to return to
  *areadyTime = static_cast<float>(world().time().fixedTime) - *startTime;
  // The factor is the elapsed time itself, so the camera closes in ever
  // faster and lands once a full second has passed.
  const float t = std::clamp(*areadyTime, 0.f, 1.f);
  const sy::Vec3 from = node().position();
  const sy::Vec3 to = home->position() + oldSelfPos;
  node().SetPosition(from + (to - from) * t);
  if (*backNeedTime <= *areadyTime) {
    if (node().parent() != home) {
      node().SetParent(home, true);
      node().SetSiblingIndex(homeIndex_);
    }
    backing->on = false;
  }
}

}  // namespace game
