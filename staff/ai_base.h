#pragma once
// The walking-agent base of all site staff (workers and carriers): owns the
// navigation agent and the body's animator, walks the agent to a target and
// reports arrival on every physics tick while it stands there, and performs
// the short hop with which an agent is placed into a car or onto a station.
// Its trigger-enter handler recruits a staff member on the staff road into
// the player's follower formation (the formation plugs in through the runner
// seams `formationOn` and `join`, and turns away contacts while the runner is
// not running the staff road).
//
// Layout: child 0 the body (its child 0 carries the animator the base takes),
// child 1 an element hidden by Init.
#include <cstddef>
#include <string_view>

#include "engine/anim_params.h"
#include "engine/nav_agent.h"
#include "engine/render_components.h"
#include "engine/type_registry.h"
#include "items/station_agent.h"

namespace game {

class AIBase : public StationAgent {
 public:
  static constexpr float kStoppingDistance = 1.75f;
  static constexpr float kWalkSpeed = 5;
  static constexpr float kHopHeight = 1;

  sy::Ref<sy::NavMeshAgent> agent;  // added by Init; none before
  sy::Vec3 tarPos{0};               // last destination, at the agent's own height
  bool collect = false;             // standing at the destination
  float checkRange = 1;             // arrival radius on the path left
  sy::Ref<sy::Animator> anm;

  // Creation set-up.
  void Awake() override;
  // Makes the agent walk-ready: navigation agent (stopping distance 1.75,
  // speed 5), animator, hides child 1.
  void Init() override;
  // Called on every physics tick while the agent stands at its destination.
  virtual void Arrived() {}
  // Called once when the agent joins the follower formation.
  virtual void ChangeMat() {}

  // Walks towards `pos`, kept at the agent's own height.
  void SetTarPos(sy::Vec3 pos);
  // One hop of height 1 onto `target` with the rotation to zero (linear).
  void JumpPos(sy::Vec3 target, float time, bool islocal) override;

  void FixedUpdate() override;  // the arrival check
  void OnTriggerEnter(sy::Collider& other) override;

  bool isUsed() const { return used; }
  bool isFollowing() const { return follow; }

  static void Describe(sy::TypeBuilder<AIBase>& t);

 protected:
  // The recruitment half of the trigger-enter handler.
  void Recruit(sy::Collider& other);
  void SetAnimBool(std::string_view name, bool value) const;
  // "Walk" is set on every physics tick.
  [[gnu::always_inline]] void SetWalk(bool value) { walk_.Set(anm, value); }

  int needCoin = 0;  // coins the player must hold to recruit this agent
  bool used = false;
  bool follow = false;
  sy::Ref<sy::Component> pFpllow;  // the formation that recruited it

 private:
  sy::AnimatorBool walk_{"Walk"};
};

}  // namespace game
