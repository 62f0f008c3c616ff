#pragma once
// The guidance arrow's pivot: turns towards the current goal and shows the
// arrow (child 0) only while the goal is more than 2.5 units away. First it
// points at `tarTrans` until the player has used a runner-road entrance (the
// preference key "FirstTarget", kept across launches) while `baseObject` is
// active; later, once switched on, at `secTrans_2` while the hand carries a
// `fin1` item and at `secTrans` otherwise.
#include <cstdint>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/type_registry.h"

namespace sy {
class PrefStore;
}  // namespace sy

namespace game {

class Target : public sy::Component {
 public:
  static constexpr float kHideDistance = 2.5f;
  // Written by the runner-road entrances when the player walks in.
  static constexpr const char* kFirstTargetKey = "FirstTarget";

  static inline sy::Ref<Target> ins;

  sy::Ref<sy::Node> tarTrans;    // first-stage goal
  sy::Ref<sy::Node> secTrans;    // second stage, no fin1 carried
  sy::Ref<sy::Node> secTrans_2;  // second stage, a fin1 carried
  sy::Ref<sy::Node> baseObject;  // the first stage runs only while this is active
  bool sec = false;              // second stage on

  void Awake() override;
  void Update() override;

  void OpenSecTarget() { sec = true; }
  void CloseSecTarget() { sec = false; }

  // The goal of this frame, or null when the arrow is hidden for good reason.
  sy::Node* Goal() const;

  static void Describe(sy::TypeBuilder<Target>& t);

 private:
  // The key is asked every frame: its answer is kept until the store changes.
  bool FirstTargetUsed() const;

  mutable const sy::PrefStore* usedStore_ = nullptr;
  mutable std::uint64_t usedChanges_ = 0;
  mutable bool firstTargetUsed_ = false;
  sy::Vec3 lastAt_{0};           // the goal position last turned to
  std::uint32_t lastStamp_ = 0;  // the pivot's placement stamp after that turn
};

}  // namespace game
