#include "items/money_control.h"

#include <cstdio>

#include "core/m_coin.h"
#include "engine/sinks.h"
#include "engine/world.h"
#include "items/collect_flight.h"
#include "items/player_contact.h"

namespace game {

SY_COMPONENT(MoneyControl);

namespace {

std::string CheckBundleLayout(const sy::Node& n) {
  for (const sy::Collider* c : n.GetComponents<sy::Collider>())
    if (c->isTrigger) return "";
  return "has no trigger collider on the root (the player is detected in it)";
}

std::string FormatScale(sy::Vec3 s) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.2f, %.2f, %.2f)", s.x, s.y, s.z);
  return text;
}

}  // namespace

void MoneyControl::Describe(sy::TypeBuilder<MoneyControl>& t) {
  t.Method("PhysicsOff", &MoneyControl::PhysicsOff)
      .Method("PhysicsOpen", &MoneyControl::PhysicsOpen)
      .Requires("a trigger collider on the root", CheckBundleLayout);
}

void MoneyControl::JumpPos(sy::Vec3 tarPos, float time, bool islocal) {
  PhysicsOff();
  sequence.Kill(false);
  landing.Kill(false);
  sy::TweenEngine& tw = world().tweens();
  sequence = (islocal ? tw.LocalJump(&node(), tarPos, kJumpHeight, 1, time)
                      : tw.Jump(&node(), tarPos, kJumpHeight, 1, time))
                 .SetEase(sy::Ease::Linear);
  tw.LocalRotate(&node(), sy::Quat(1, 0, 0, 0), time).SetEase(sy::Ease::Linear);
  const sy::Ref<MoneyControl> self(this);
  landing = tw.Delay(time).SetTarget(&node()).OnComplete([self] {
    if (MoneyControl* m = self.get()) m->PhysicsOpen();
  });
}

void MoneyControl::PhysicsOff() {
  sy::BoxCollider* box = cld.get();
  sy::Rigidbody* body = rgbd.get();
  if (!box || !body) return;
  world().Destroy(box);
  world().Destroy(body);
  cld.Reset();
  rgbd.Reset();
}

void MoneyControl::PhysicsOpen() {
  // Landing twice must not stack a second box or body on the bundle.
  if (!cld) {
    sy::BoxCollider* box = node().AddComponent<sy::BoxCollider>();
    box->size = kLandedBoxSize;
    box->SetEnabled(!carried_);
    cld = box;
  }
  if (!rgbd) rgbd = node().AddComponent<sy::Rigidbody>();
  rgbd->isKinematic = carried_;
  openTrigger = true;
}

void MoneyControl::SetCarried(bool carried) {
  carried_ = carried;
  if (sy::Rigidbody* body = rgbd.get()) body->isKinematic = carried;
  // A passenger needs no contacts: a full car would otherwise pay for every
  // pair of bundles touching each other in it.
  for (sy::Collider* c : node().GetComponents<sy::Collider>()) c->SetEnabled(!carried);
}

void MoneyControl::OnTriggerEnter(sy::Collider& other) {
  if (!openTrigger || isUse || carried_) return;
  if (!MoneyCollector::Accepts(other)) return;
  player = &other.node();
  isUse = true;
  sequence.Kill(false);
  // A flight through the pile with a solid box and a body would shove the
  // neighbours off the station.
  PhysicsOff();
  const sy::Ref<MoneyControl> self(this);
  FlyToCollector(node(), other.node(), flyNeedTime, [self] {
    MoneyControl* m = self.get();
    if (!m) return;
    m->world().log().Log(FormatScale(m->node().localScale()));
    MCoin::GetCoin(kValue);
    m->node().SetActive(false);
    m->world().Destroy(&m->node());
  });
}

}  // namespace game
