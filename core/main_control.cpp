/*
 * Starts the level and the display, then passes each engine callback on to the listeners of a
 * matching event. Init registers InitDelegate and raises the init event itself, which puts the
 * input poll on the frame event. Haptic pulses are held back by a lock that Shake sets and
 * FixedUpdate releases.
 */
#include "core/main_control.h"

#include "core/get_input.h"
#include "core/level_manager.h"
#include "core/prefeb_need.h"
#include "core/runner_seams.h"
#include "core/ui_manager.h"
#include "engine/sinks.h"
#include "engine/tween.h"

namespace game {

SY_COMPONENT(MainControl);

void MainControl::Describe(sy::TypeBuilder<MainControl>& t) {
  t.Order(-100)
      .Field("ui", &MainControl::ui)
      .Field("level", &MainControl::level)
      .Field("prefeb", &MainControl::prefeb)
      .Method("InitDelegate", &MainControl::InitDelegate);
}

void MainControl::Init() {
  main = this;
  // The level first: its content exists before the display shows the coins.
  if (LevelManager* l = level.get()) l->Init();
  if (UI_Manager* u = ui.get()) u->Init();
  world().tweens().SetCapacity(kTweenCapacity, kSequenceCapacity);
  // One scene runs for the whole session, so there is no scene switch this
  // object would have to outlive.
  s_OnInitAllFinish->Add([this] { InitDelegate(); }, this);
  // Raised after the Add above, otherwise InitDelegate would miss it and the input would not be
  // polled.
  s_OnInitAllFinish->Raise();
}

void MainControl::InitDelegate() {
  s_OnApplicationUpdate->Add(&GetInput::UpdateInput);
}

void MainControl::Update() {
  // Listeners run before runTime grows, so they see the total up to the previous frame.
  s_OnApplicationUpdate->Raise();
  *runTime += world().time().deltaTime;
}

void MainControl::LateUpdate() {
  s_OnApplicationLateUpdate->Raise();
}

void MainControl::FixedUpdate() {
  s_OnApplicationFixedUpdate->Raise();
  if (*shakeing) {
    ++shakeInterval;
    // The strict comparison makes the lock last kShakeLockTicks + 1 fixed ticks.
    if (shakeInterval > kShakeLockTicks) {
      *shakeing = false;
      shakeInterval = 0;
    }
  }
}

void MainControl::OnGUI() {
  s_OnApplicationOnGUI->Raise();
}

void MainControl::OnDrawGizmos() {
  s_OnApplicationOnDrawGizmos->Raise();
}

void MainControl::Shake() {
  sy::World* w = sy::World::Current();
  // Requests during the lock are dropped, not queued, so a burst of coin gains gives a single
  // pulse.
  if (!w || *shakeing) return;
  *shakeing = true;
  w->haptics().Pulse();
  if (const auto& punch = RunnerSeams::Of().runnerGetMoney) punch();
}

}  // namespace game
