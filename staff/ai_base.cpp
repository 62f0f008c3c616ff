/*
 * Drives a staff agent from target to arrival. Init prepares the navigation agent and animator,
 * SetTarPos gives a destination, and FixedUpdate turns the agent's status into the walk flag,
 * `collect` and the Arrived hook that derived classes act on. Nothing is checked until Init has
 * set `used`. Separately, a trigger contact can recruit the agent once, through callbacks held by
 * RunnerSeams.
 */
#include "staff/ai_base.h"

#include <glm/geometric.hpp>
#include <string>

#include "core/m_coin.h"
#include "core/runner_seams.h"
#include "engine/colliders.h"
#include "engine/node.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "staff/agent_arrival.h"

namespace game {

SY_COMPONENT(AIBase);

void AIBase::Describe(sy::TypeBuilder<AIBase>& t) {
  t.Field("agent", &AIBase::agent)
      .Field("tarPos", &AIBase::tarPos)
      .Field("collect", &AIBase::collect)
      .Field("checkRange", &AIBase::checkRange)
      .Field("anm", &AIBase::anm)
      .Requires("child 0 is the body and child 1 the element Init hides",
                [](const sy::Node& n) -> std::string {
                  if (n.childCount() >= 2) return "";
                  return "has " + std::to_string(n.childCount()) +
                         " children; needs the body at 0 and the element hidden by Init at 1";
                });
}

void AIBase::Awake() {
  needCoin = 0;
}

void AIBase::Init() {
  // An agent set in the field wins, then one on the node; one is added only when both are absent,
  // so a repeated Init reuses the first.
  sy::NavMeshAgent* a = agent.get();
  if (!a) a = node().GetComponent<sy::NavMeshAgent>();
  if (!a) a = node().AddComponent<sy::NavMeshAgent>();
  a->stoppingDistance = kStoppingDistance;
  a->speed = kWalkSpeed;
  agent = a;
  if (const sy::Node* body = sy::ChildOrNull(node(), 0))
    if (const sy::Node* figure = sy::ChildOrNull(*body, 0))
      anm = figure->GetComponent<sy::Animator>();
  used = true;
  if (sy::Node* hidden = sy::ChildOrNull(node(), 1)) hidden->SetActive(false);
}

void AIBase::SetTarPos(sy::Vec3 pos) {
  tarPos = {pos.x, node().position().y, pos.z};
  if (sy::NavMeshAgent* a = agent.get()) a->SetDestination(tarPos);
  SetWalk(true);
}

void AIBase::JumpPos(sy::Vec3 target, float time, bool islocal) {
  sy::TweenEngine& tw = world().tweens();
  (islocal ? tw.LocalJump(&node(), target, kHopHeight, 1, time)
           : tw.Jump(&node(), target, kHopHeight, 1, time))
      .SetEase(sy::Ease::Linear);
  tw.LocalRotate(&node(), sy::Quat(1, 0, 0, 0), time).SetEase(sy::Ease::Linear);
}

void AIBase::FixedUpdate() {
  if (!used) return;
  const sy::NavMeshAgent* a = agent.get();
  if (!a || !a->isActiveAndEnabled()) return;
  const sy::NavAgentStatus status = a->status();
  const AgentReading reading{status.pathPending, status.remainingDistance, a->stoppingDistance,
                             status.velocity};
  // With stopping distance 1.75 and checkRange 1, an agent halted with 1.9 left has arrived (1.9
  // <= 2.0), while one passing that point at speed 5 is still Walking.
  switch (CheckArrival(reading, checkRange)) {
    case Arrival::Walking:
      collect = false;
      SetWalk(true);
      return;
    case Arrival::Pending:
      return;
    case Arrival::Arrived:
      collect = true;
      // The walk flag is cleared before the hook runs, so an override that calls SetTarPos can set
      // it again for the next leg.
      SetWalk(false);
      Arrived();
      return;
  }
}

void AIBase::OnTriggerEnter(sy::Collider& other) {
  Recruit(other);
}

void AIBase::Recruit(sy::Collider& other) {
  if (follow) return;
  bool qualifies = other.node().CompareTag("Player");
  // A follower hangs under a slot of the formation: its grandparent carries it.
  const RunnerSeams& seams = RunnerSeams::Of();
  if (const sy::Node* slot = other.node().parent(); slot && seams.formationOn)
    if (sy::Node* formationNode = slot->parent())
      if (sy::Component* formation = seams.formationOn(*formationNode)) {
        // Stored before the coin check and join, so `follow`, not this reference, tells whether
        // the agent was recruited.
        pFpllow = formation;
        qualifies = true;
      }
  if (!qualifies || MCoin::Coin() < needCoin || !seams.join) return;
  // A copy: joining may replace the seam.
  const auto join = seams.join;
  if (!join(*this)) return;  // no staff road being run: an idle touch
  follow = true;
  ChangeMat();
}

void AIBase::SetAnimBool(std::string_view name, bool value) const {
  if (sy::Animator* a = anm.get()) a->SetBool(name, value);
}

}  // namespace game
