#pragma once
// Brings the player's camera home after a showcase flight: each frame it
// closes in on its place beside the player (which may have walked on) and
// re-attaches to the player once the return time is over.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace game {

// A flag that is set when a world starts: a camera return counts as in
// progress until the first frame re-attaches the camera where it already is.
struct InitiallyTrue {
  bool on = true;
};

class CameraBack : public sy::Component {
 public:
  sy::Ref<sy::Node> oldTrans;  // the parent at creation (the player root)
  sy::Vec3 oldSelfPos{0};      // own world position minus the parent's, at creation

  static inline sy::WorldLocal<InitiallyTrue> backing;  // a return is in progress
  static inline sy::WorldLocal<float> startTime;        // physics time the return began
  static inline sy::WorldLocal<float> backNeedTime;     // seconds the return lasts
  static inline sy::WorldLocal<float> areadyTime;       // physics time since it began

  void Awake() override;
  void Update() override;

  // Starts a return of the camera to its place at the player over `time` s.
  static void BackTrans(float time);

  static void Describe(sy::TypeBuilder<CameraBack>&) {}

 private:
  // The camera's place among the parent's children: the idle controller finds
  // it by index, so it goes back there and not behind the later siblings.
  int homeIndex_ = 0;
};

}  // namespace game
