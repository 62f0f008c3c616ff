/*
 * Extends the selling road ahead of the runner and clears it up after the run. Entering a
 * segment's trigger copies the template, places the copy one step on, lists it in addRoad and
 * grows the water. DestoryAdd undoes all this: it removes the listed copies, raises `refresh` for
 * the scene's own segments and resets the water. Both lists belong to the world and are shared by
 * all segments.
 */
#include "runner/road_control.h"

#include <algorithm>

#include "core/destroy_control.h"
#include "core/extend.h"
#include "core/road_type.h"
#include "engine/colliders.h"
#include "engine/sinks.h"
#include "runner/runner_player_move.h"
#include "runner/water_scale.h"

namespace game {

SY_COMPONENT(RoadControl);

namespace {

// Returns what is wrong with the layout, or an empty string when it fits.
std::string CheckSegmentLayout(const sy::Node& n) {
  const sy::Node* parent = n.parent();
  if (!parent || parent->childCount() == 0) return "has no parent holding the template segment";
  if (!n.GetComponent<sy::Collider>()) return "needs a trigger collider on its own node";
  return "";
}

// A road without water says so once, not on every segment.
sy::WorldLocal<bool> waterMissingLogged;

void NoWater(sy::World& w) {
  if (*waterMissingLogged) return;
  *waterMissingLogged = true;
  w.log().Log("RoadControl: the selling road has no WaterScale; the water stays as it is");
}

}  // namespace

void RoadControl::Describe(sy::TypeBuilder<RoadControl>& t) {
  t.Field("reverse", &RoadControl::reverse)
      .Method("RefreshSelf", &RoadControl::RefreshSelf)
      .Requires("a trigger collider; child 0 of the parent is the template segment",
                CheckSegmentLayout);
}

void RoadControl::Start() {
  const sy::Node* parent = node().parent();
  roadPF_ = parent && parent->childCount() > 0 ? parent->GetChild(0) : nullptr;
  const auto& added = *addRoad;
  // Copies are destroyed after the run, so only scene segments sign up for the refresh. This
  // relies on a copy being in addRoad by the time its Start runs.
  if (std::find(added.begin(), added.end(), sy::Ref<sy::Node>(&node())) != added.end()) return;
  refresh->Add([this] { RefreshSelf(); }, this);
}

void RoadControl::OnTriggerEnter(sy::Collider& other) {
  if (!other.node().CompareTag("Player")) return;
  // Only the runner on this road; an idle player near the road does nothing.
  const RunnerPlayerMove* runner = other.node().GetComponent<RunnerPlayerMove>();
  if (runner && !runner->TakesRoadContact(RoadIndex(RoadType::selling))) return;
  sy::Node* templ = roadPF_.get();
  sy::Node* parent = node().parent();
  if (!templ || !parent) return;  // reported by the scene check
  sy::Node* copy = world().Instantiate(*templ, parent);
  copy->SetActive(true);
  // The template itself is a segment whose buyers may have been served: its
  // copy starts with every one of them in place.
  for (sy::Node* c : copy->children()) Extend::SetActive(c, true);
  // The step counts from the segment entered, not from the template: from z 1500 the copy goes to
  // 2250, or to 750 with `reverse`.
  const float step = reverse ? -kSegmentLength : kSegmentLength;
  copy->SetLocalPosition(node().localPosition() + sy::Vec3(0, 0, step));
  addRoad->emplace_back(copy);
  if (WaterScale* water = WaterScale::ins.get()) {
    water->AddScale();
  } else {
    NoWater(world());
  }
}

void RoadControl::DestoryAdd() {
  sy::World* w = sy::World::Current();
  if (!w) return;
  auto& added = *addRoad;
  for (size_t i = 0; i < added.size(); ++i) {
    sy::Node* n = added[i].get();
    // A copy that is already gone is skipped but still uses up its second in the staggered delays.
    if (!n) continue;
    n->SetActive(false);
    DestroyControl::Quiet(*n);
    w->Destroy(n, static_cast<float>(i));
  }
  // Emptied so that the next run starts with no entries and no copy is scheduled for destruction
  // twice.
  added.clear();
  refresh->Raise();
  if (WaterScale* water = WaterScale::ins.get()) {
    water->BackOri();
  } else {
    NoWater(*w);
  }
}

void RoadControl::RefreshSelf() {
  for (sy::Node* c : node().children()) Extend::SetActive(c, true);
}

}  // namespace game
