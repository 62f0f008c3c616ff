#pragma once
// A worker: a staff member who sits at a work desk and converts the items the
// desk hands to it. It walks to its seat, dozes until an item comes, wakes to
// work, hands the converted item back and dozes again. After its fifth job it
// collapses in its seat (ragdoll, animator bool "Die") until the desk clears
// it away. One worker of the site may be special: walk-ready at the waiting
// station from the start, never recruited or hit, dying on cue when the
// showcase raises `specilDie`, and gone on every launch after it retired.
//
// Layout: child 0 the body variants (in each, child 1 the ragdoll rig, child 2
// the animated figure whose child 0 carries the mesh's material slots), child
// 1 hidden by Init, child 2 the work indicator (fill image at its child 1),
// child 3 the dozing effect. `materials`: 0 the base, 0..2 the accents, 3 the
// neutral look of workers not yet recruited and of dead workers.
#include <array>
#include <vector>

#include "engine/multicast.h"
#include "engine/tween.h"
#include "engine/ui_graphics.h"
#include "engine/world.h"
#include "staff/ai_base.h"
#include "staff/material_slots.h"
#include "staff/ragdoll_control.h"

namespace game {

class WorkDeskControl;

class AIWorker : public AIBase {
 public:
  static constexpr int kMaxWorkTimes = 5;
  static constexpr float kBaseWorkTime = 5;
  static constexpr float kWorkTimePerLevel = 0.5f;
  static constexpr int kWorkTimeButton = 6;  // upgrade button of the work time
  static constexpr float kHandHopTime = 0.3f;
  static constexpr float kChangeDelay = 0.4f;  // from the hop into the hands to the change
  static constexpr float kDozeDelay = 2;
  static constexpr float kSpecilDieDelay = 1.2f;
  static constexpr float kTurnTime = 1;
  static constexpr float kCollapseTime = 1;
  static constexpr float kObsCollapseTime = 0.3f;
  static constexpr float kFillDrainTime = 0.3f;
  static constexpr float kCollapseEnd = 0.1f;  // the blend runs x from 1 down to this
  static constexpr int kNeutralMaterial = 3;
  static constexpr int kAccentChoices = 3;  // accents are materials 0..2
  static constexpr int kMinMaterials = 4;
  static constexpr const char* kSpecilKey = "SpecilWorker";
  static constexpr const char* kDieParam = "Die";  // the renderer's collapsed pose

  bool isWorking = false;  // reserved for an item until it is handed back
  int standPoint = 0;      // of the seat taken
  bool isSpecil = false;
  std::vector<sy::Color> materials;
  bool die = false;

  // A special worker's death has been set off in this run.
  static inline sy::WorldLocal<bool> dieOne;
  // Raises the `specilDie` seam, which every special worker answers with
  // DieOne (handlers of destroyed workers are dropped); returns the nodes of
  // the special workers whose death has been set off (empty when none answered).
  static std::vector<sy::Ref<sy::Node>> RaiseSpecilDie();
  // Marks the special worker as retired: it is gone on every later launch.
  static void SpecilIsUse();

  // Seconds per job: 5 - 0.5 x the level of upgrade button 6, never below 0.
  static float WorkNeedTime();

  void Awake() override;
  void Init() override;
  // Only workers wait on the staff station's list for a desk.
  bool IsWorker() const override { return true; }
  void ChangeMat() override;
  void Arrived() override;
  void OnTriggerEnter(sy::Collider& other) override;

  // Sends the worker to a seat of `_desk`; the seat counts as occupied at once.
  void GoWorkPos(sy::Node* tar, bool _right, WorkDeskControl* _desk);
  void WillGetWork() { isWorking = true; }
  void WaitWorkAnm();
  void WaitSleepAnm();
  // Takes `item` into the hands and converts it to the desk's kind.
  void GetItem(sy::Node* item);
  // Hands the converted item back to the desk; a delayed call.
  void WorkFinish();
  // Death of wear, or on cue for the special worker.
  void Die();
  // Death by an obstacle on the road.
  void ObsDie();
  // Clears a dead worker away.
  void DieDes();
  // The special worker's answer to `specilDie`.
  std::vector<sy::Ref<sy::Node>> DieOne();

  // Read-outs for the desk, the showcase and tests.
  int workTimesDone() const { return workTimes; }
  int seatState() const { return state; }  // 0 not employed, 1 walking to its seat, 2 seated
  int bodyIndex() const { return modNum; }
  sy::Node* heldItem() const { return handItem.get(); }
  WorkDeskControl* workDesk() const;
  sy::Node* Body() const;
  sy::Node* Rig() const;
  sy::Animator* FigureAnimator() const;
  MaterialSlots* Mesh() const;
  RagdollControl* Ragdoll() const { return master.get(); }

  static void Describe(sy::TypeBuilder<AIWorker>& t);

 private:
  static inline sy::WorldLocal<std::vector<sy::Ref<sy::Node>>> backTrans;

  sy::Node* Indicator() const;
  sy::Image* FillImage() const;
  void ShowLook(int base, int accent);
  void ShowOwnLook();
  void StartConversion();
  // The ragdoll blend over `seconds`, then active mode: the body collapses.
  void Collapse(float seconds);
  void TweenFill(float end, float seconds, std::function<void()> done = {});

  sy::Ref<WorkDeskControl> desk;
  int workTimes = 0;
  int maxWorkTimes = kMaxWorkTimes;
  int modNum = 0;
  sy::Ref<RagdollControl> master;
  sy::Ref<sy::Node> sleepEffect;
  std::array<int, 2> oriMat{0, 0};  // material indices of the own look
  int state = 0;
  bool right = false;
  sy::Ref<sy::Node> handItem;
  sy::Tween fillTween_;
};

}  // namespace game
