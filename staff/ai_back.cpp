/*
 * Restores the parent in its own local space, so movement further up the hierarchy is kept.
 */
#include "staff/ai_back.h"

#include "engine/node.h"

namespace game {

SY_COMPONENT(AIBack);
SY_COMPONENT(AIOnTrigger);

void AIBack::Describe(sy::TypeBuilder<AIBack>& t) {
  // Start schedules GetOriPos by this string, so both spellings must match.
  t.Field("oriPos", &AIBack::oriPos).Method("GetOriPos", &AIBack::GetOriPos);
}

void AIBack::Start() {
  Invoke("GetOriPos", kRecordDelay);
}

void AIBack::GetOriPos() {
  if (const sy::Node* p = node().parent()) oriPos = p->localPosition();
}

void AIBack::OnDisable() {
  if (oriPos == sy::Vec3(0, 0, 0)) return;
  if (sy::Node* p = node().parent()) p->SetLocalPosition(oriPos);
}

}  // namespace game
