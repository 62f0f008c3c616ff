#pragma once
// The start-up object and frame hub. At creation it brings up the level and
// the heads-up display; afterwards it runs six static callback lists from the
// engine's ticks so plain objects can join the frame loop. It also owns the
// rate-limited haptic pulse.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/multicast.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace game {

class UI_Manager;
class LevelManager;
class PrefebNeed;

// An ordered multicast list of parameterless callbacks.
using ApplicationVoidCallback = sy::Event<>;

class MainControl : public sy::Component {
 public:
  // The haptic lock is released once more than this many physics ticks passed.
  static constexpr int kShakeLockTicks = 2;
  static constexpr int kTweenCapacity = 3000;
  static constexpr int kSequenceCapacity = 200;

  static inline sy::Ref<MainControl> main;

  sy::Ref<UI_Manager> ui;
  sy::Ref<LevelManager> level;
  sy::Ref<PrefebNeed> prefeb;

  static inline sy::WorldLocal<float> runTime;  // seconds of frame time since start
  static inline sy::WorldLocal<ApplicationVoidCallback> s_OnInitAllFinish;
  static inline sy::WorldLocal<ApplicationVoidCallback> s_OnApplicationUpdate;
  static inline sy::WorldLocal<ApplicationVoidCallback> s_OnApplicationLateUpdate;
  static inline sy::WorldLocal<ApplicationVoidCallback> s_OnApplicationFixedUpdate;
  static inline sy::WorldLocal<ApplicationVoidCallback> s_OnApplicationOnGUI;
  static inline sy::WorldLocal<ApplicationVoidCallback> s_OnApplicationOnDrawGizmos;

  int shakeInterval = 0;                        // physics ticks while the lock is held
  static inline sy::WorldLocal<bool> shakeing;  // the haptic lock

  void Awake() override { Init(); }
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  void OnGUI() override;
  // Editor drawing pass; called by whatever draws gizmos (the desktop app).
  void OnDrawGizmos();

  void Init();
  void InitDelegate();
  // One haptic pulse, at most one per three physics ticks; extra requests
  // are dropped, not queued. A pulse also runs the `runnerGetMoney` seam.
  static void Shake();

  static void Describe(sy::TypeBuilder<MainControl>& t);
};

}  // namespace game
