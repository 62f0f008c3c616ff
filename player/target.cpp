#include "player/target.h"

#include "core/runner_seams.h"
#include "engine/node.h"
#include "engine/prefs.h"
#include "engine/world.h"

namespace game {

SY_COMPONENT(Target);

namespace {

// ItemType::fin1; the kinds live above this folder.
constexpr int kFirstFinishedKind = 1;

}  // namespace

void Target::Describe(sy::TypeBuilder<Target>& t) {
  t.Field("tarTrans", &Target::tarTrans)
      .Field("secTrans", &Target::secTrans)
      .Field("secTrans_2", &Target::secTrans_2)
      .Field("baseObject", &Target::baseObject)
      .Requires("child 0 is the arrow", [](const sy::Node& n) -> std::string {
        return n.childCount() > 0 ? "" : "has no children; needs the arrow at child 0";
      });
}

void Target::Awake() {
  ins = this;
}

bool Target::FirstTargetUsed() const {
  const sy::PrefStore& prefs = world().prefs();
  if (usedStore_ != &prefs || usedChanges_ != prefs.changes()) {
    usedStore_ = &prefs;
    usedChanges_ = prefs.changes();
    firstTargetUsed_ = prefs.HasKey(kFirstTargetKey);
  }
  return firstTargetUsed_;
}

sy::Node* Target::Goal() const {
  const sy::Node* base = baseObject.get();
  if (base && base->activeSelf() && !FirstTargetUsed()) return tarTrans.get();
  if (!sec) return nullptr;
  const auto& carries = RunnerSeams::Of().handCarries;
  return carries && carries(kFirstFinishedKind) ? secTrans_2.get() : secTrans.get();
}

void Target::Update() {
  if (node().childCount() == 0) return;
  sy::Node* arrow = node().GetChild(0);
  const sy::Node* goal = Goal();
  if (!goal) {
    arrow->SetActive(false);
    return;
  }
  const sy::Vec3 at = goal->position();
  // The turn depends on the goal's position and the pivot's own placement alone: with neither
  // moved since the last frame it is the one already there.
  if (at != lastAt_ || node().placementStamp() != lastStamp_) {
    node().LookAt(at);
    lastAt_ = at;
    (void)node().rotation();  // settle, so a later move of a parent shows in the stamp
    lastStamp_ = node().placementStamp();
  }
  arrow->SetActive(glm::distance(node().position(), at) > kHideDistance);
}

}  // namespace game
