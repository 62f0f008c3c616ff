/*
 * Takes a worker from creation through its seat and its jobs to its collapse. GoWorkPos sends it
 * to a desk slot and Arrived seats it and reports to the desk. For each job, GetItem schedules
 * StartConversion, which schedules WorkFinish; that raises `workTimes`, and the last job leads to
 * Die. An obstacle hit ends in ObsDie instead. `die` then blocks recruitment, further hits, dozing
 * and a second Die. A special worker also answers the specilDie seam and is removed at creation
 * once its saved key exists.
 */
#include "staff/ai_worker.h"

#include <algorithm>
#include <string>

#include "core/runner_seams.h"
#include "core/upgrade_levels.h"
#include "engine/colliders.h"
#include "engine/node.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "items/item_control.h"
#include "staff/ai_manager.h"
#include "staff/desk_layout.h"
#include "staff/staff_timer.h"
#include "staff/work_desk_control.h"

namespace game {

SY_COMPONENT(AIWorker);

namespace {

std::string CheckVariant(const sy::Node& variant, int index) {
  const std::string which =
      "body variant " + std::to_string(index) + " (\"" + variant.name() + "\")";
  if (variant.childCount() < 3)
    return which + " has " + std::to_string(variant.childCount()) +
           " children; needs the rig at 1 and the animated figure at 2";
  if (!variant.GetChild(1)->GetComponent<RagdollControl>())
    return which + ": the rig (child 1) has no RagdollControl";
  const sy::Node& figure = *variant.GetChild(2);
  if (!figure.GetComponent<sy::Animator>()) return which + ": the figure (child 2) has no Animator";
  if (figure.childCount() < 1 || !figure.GetChild(0)->GetComponent<MaterialSlots>())
    return which + ": child 0 of the figure has no MaterialSlots (the mesh)";
  return "";
}

// The count spans every root because special workers share one saved key, and each one's specilDie
// handler assigns the result list, replacing what another had put there.
int CountSpecialWorkers(const sy::World& world) {
  int count = 0;
  for (const sy::Node* root : world.roots())
    for (const AIWorker* w : root->GetComponentsInChildren<AIWorker>(true)) count += w->isSpecil;
  return count;
}

std::string CheckWorkerLayout(const sy::Node& n) {
  if (n.childCount() < 4)
    return "has " + std::to_string(n.childCount()) +
           " children; needs the body variants, the element hidden by Init, the work indicator "
           "and the dozing effect at 0..3";
  const sy::Node& variants = *n.GetChild(0);
  if (variants.childCount() == 0) return "child 0 (the body variants) is empty";
  for (int i = 0; i < variants.childCount(); ++i)
    if (std::string what = CheckVariant(*variants.GetChild(i), i); !what.empty()) return what;
  const sy::Node& indicator = *n.GetChild(2);
  if (indicator.childCount() < 2 || !indicator.GetChild(1)->GetComponent<sy::Image>())
    return "the work indicator (child 2) needs an Image at its child 1";
  const AIWorker* w = n.GetComponent<AIWorker>();
  if (!w) return "";
  if (w->materials.size() < AIWorker::kMinMaterials)
    return "materials has " + std::to_string(w->materials.size()) + " entries; needs at least 4";
  // isSpecil is tested first, so ordinary workers do not trigger the walk over the whole scene.
  if (w->isSpecil && CountSpecialWorkers(n.world()) > 1)
    return "more than one special worker (isSpecil) in the scene";
  return "";
}

}  // namespace

void AIWorker::Describe(sy::TypeBuilder<AIWorker>& t) {
  t.Inherit<AIBase>()
      .Field("isWorking", &AIWorker::isWorking)
      .Field("standPoint", &AIWorker::standPoint)
      .Field("isSpecil", &AIWorker::isSpecil)
      .Field("materials", &AIWorker::materials)
      .Field("die", &AIWorker::die)
      .Method("WorkFinish", &AIWorker::WorkFinish)
      .Method("Die", &AIWorker::Die)
      .Requires(
          "child 0 the body variants (rig with a RagdollControl at 1, figure with an Animator at "
          "2, mesh slots at the figure's child 0), child 2 the work indicator (Image at its "
          "child 1), child 3 the dozing effect; at least 4 materials; one special worker at most",
          CheckWorkerLayout);
}

// --- statics ---

std::vector<sy::Ref<sy::Node>> AIWorker::RaiseSpecilDie() {
  // The special worker's handler fills this during Raise; with no handler subscribed it stays
  // empty.
  std::vector<sy::Ref<sy::Node>> shown;
  RunnerSeams::Of().specilDie.Raise(shown);
  return shown;
}

void AIWorker::SpecilIsUse() {
  // Awake tests only whether the key exists, so the stored 0 already marks the worker as used.
  if (sy::World* w = sy::World::Current()) w->prefs().SetInt(kSpecilKey, 0);
}

float AIWorker::WorkNeedTime() {
  const float t = kBaseWorkTime - kWorkTimePerLevel * UpgradeLevels::Of(kWorkTimeButton);
  // The result serves as a delay and a tween length, so it stops at zero however many levels are
  // bought.
  return std::max(0.f, t);
}

// --- parts ---

WorkDeskControl* AIWorker::workDesk() const {
  return desk.get();
}

// The rig, figure and mesh lookups all start here, so they follow the variant chosen by `modNum`.
// Any missing child along the way yields null.
sy::Node* AIWorker::Body() const {
  const sy::Node* variants = sy::ChildOrNull(node(), 0);
  return variants ? sy::ChildOrNull(*variants, modNum) : nullptr;
}

sy::Node* AIWorker::Rig() const {
  const sy::Node* body = Body();
  return body ? sy::ChildOrNull(*body, 1) : nullptr;
}

sy::Animator* AIWorker::FigureAnimator() const {
  const sy::Node* body = Body();
  const sy::Node* figure = body ? sy::ChildOrNull(*body, 2) : nullptr;
  return figure ? figure->GetComponent<sy::Animator>() : nullptr;
}

MaterialSlots* AIWorker::Mesh() const {
  const sy::Node* body = Body();
  const sy::Node* figure = body ? sy::ChildOrNull(*body, 2) : nullptr;
  const sy::Node* mesh = figure ? sy::ChildOrNull(*figure, 0) : nullptr;
  return mesh ? mesh->GetComponent<MaterialSlots>() : nullptr;
}

sy::Node* AIWorker::Indicator() const {
  return sy::ChildOrNull(node(), 2);
}

sy::Image* AIWorker::FillImage() const {
  const sy::Node* indicator = Indicator();
  const sy::Node* fill = indicator ? sy::ChildOrNull(*indicator, 1) : nullptr;
  return fill ? fill->GetComponent<sy::Image>() : nullptr;
}

void AIWorker::ShowLook(int base, int accent) {
  MaterialSlots* mesh = Mesh();
  const int count = static_cast<int>(materials.size());
  // An index outside `materials` leaves the present look untouched.
  if (!mesh || base < 0 || accent < 0 || base >= count || accent >= count) return;
  mesh->SetMaterials(materials[static_cast<size_t>(base)], materials[static_cast<size_t>(accent)]);
}

void AIWorker::ShowOwnLook() {
  ShowLook(oriMat[0], oriMat[1]);
}

// --- creation and walking ---

void AIWorker::Awake() {
  AIBase::Awake();
  sleepEffect = sy::ChildOrNull(node(), 3);
  if (sy::Node* variants = sy::ChildOrNull(node(), 0)) {
    // `modNum` must be settled before the ragdoll, animator or mesh is looked up, as those lookups
    // search below the chosen variant.
    modNum = world().random().Range(0, variants->childCount());
    for (int i = 0; i < variants->childCount(); ++i) variants->GetChild(i)->SetActive(i == modNum);
  }
  // The worker's own look is only stored here. It shows as neutral until Init or ChangeMat applies
  // these indices.
  oriMat = {0, world().random().Range(0, kAccentChoices)};
  ShowLook(kNeutralMaterial, kNeutralMaterial);
  if (sy::Node* rig = Rig()) master = rig->GetComponent<RagdollControl>();
  if (RagdollControl* ragdoll = master.get()) {
    // The rig stays passive until Collapse switches it to Active.
    ragdoll->mappingWeight = 0;
    ragdoll->mode = RagdollMode::Kinematic;
  }
  if (isSpecil) {
    // The walls mark the retirement from below this folder.
    RunnerSeams::Of().specilIsUse = &AIWorker::SpecilIsUse;
    if (world().prefs().HasKey(kSpecilKey)) {
      // Leaving the waiting list comes before destruction, so no desk is handed a worker that is
      // about to vanish. The return then skips Init and the specilDie subscription.
      if (AIManager* registry = AIManager::ins.get()) registry->SpecilWorkerRemove(this);
      world().Destroy(&node());
      return;
    }
    Init();
    // Never recruited, never hit.
    for (sy::Collider* c : node().GetComponents<sy::Collider>()) world().Destroy(c);
    const sy::Ref<AIWorker> self(this);
    RunnerSeams::Of().specilDie.Add(
        [self](std::vector<sy::Ref<sy::Node>>& shown) {
          if (AIWorker* w = self.get()) shown = w->DieOne();
        },
        this);
  }
  // An ordinary worker has not run Init yet, so its animator is set here.
  anm = FigureAnimator();
}

void AIWorker::Init() {
  AIBase::Init();
  // The base looks for the animator on the first body variant itself, but here it sits on the
  // figure inside the chosen variant, so this has to follow the base call.
  anm = FigureAnimator();
  ShowOwnLook();
}

void AIWorker::ChangeMat() {
  ShowOwnLook();
}

void AIWorker::OnTriggerEnter(sy::Collider& other) {
  // A fallen worker is neither recruited nor struck a second time.
  if (die) return;
  AIBase::OnTriggerEnter(other);
  if (!other.node().CompareTag("Obs")) return;
  const auto lose = RunnerSeams::Of().lose;  // a copy: losing may replace the seam
  // The seam decides whether the hit counts: if it is absent or returns false, the worker stays
  // up.
  if (!lose || !lose(*this)) return;
  ObsDie();
}

void AIWorker::GoWorkPos(sy::Node* tar, bool _right, WorkDeskControl* _desk) {
  if (!tar) return;
  // The side chosen here sets both the turn on arrival (90 or -90 degrees) and the side the item
  // hops to.
  right = _right;
  desk = _desk;
  node().SetParent(tar, true);
  SetTarPos(tar->position());
  // The desk's own numbering wins. Without a desk the slot's name is parsed, and if that fails its
  // sibling index serves.
  standPoint = _desk ? _desk->StandPointOf(*tar)
                     : ParseStandPoint(tar->name()).value_or(tar->GetSiblingIndex());
  state = 1;
}

void AIWorker::Arrived() {
  // The base calls this on every tick spent at the target. Moving from 1 to 2 makes seating and
  // the report to the desk happen once per trip.
  if (state != 1) return;
  state = 2;
  if (WorkDeskControl* d = desk.get()) d->AddAreadyWorker(this);
  SetAnimBool("Sit", true);
  WaitSleepAnm();
  world().tweens().Rotate(&node(), sy::Vec3(0, right ? 90.f : -90.f, 0), kTurnTime);
}

// --- work ---

void AIWorker::WaitSleepAnm() {
  // WorkFinish schedules a doze even when the same call leads to Die, so a delayed doze must not
  // undo the collapse.
  if (die) return;
  SetAnimBool("Work", false);
  SetAnimBool("Sleep", true);
  if (sy::Node* effect = sleepEffect.get()) effect->SetActive(true);
  if (sy::Node* indicator = Indicator()) indicator->SetActive(false);
}

void AIWorker::WaitWorkAnm() {
  SetAnimBool("Work", true);
  SetAnimBool("Sleep", false);
  if (sy::Node* effect = sleepEffect.get()) effect->SetActive(false);
  if (sy::Node* indicator = Indicator()) indicator->SetActive(true);
}

void AIWorker::TweenFill(float end, float seconds, std::function<void()> done) {
  // Only one tween may drive the fill: Die can start its drain while a job's tween is still
  // running.
  fillTween_.Kill();
  sy::Image* fill = FillImage();
  if (!fill) {
    // Without an image the callback still runs after the same time, so the end of Die does not
    // depend on the indicator.
    if (done) After(node(), seconds, std::move(done));
    return;
  }
  const sy::Ref<sy::Image> image(fill);
  fillTween_ = world()
                   .tweens()
                   .To([image] { return image ? image->fillAmount : 0.f; },
                       [image](float v) {
                         if (sy::Image* i = image.get()) i->fillAmount = v;
                       },
                       end, seconds)
                   .SetTarget(&node());
  if (done) fillTween_.OnComplete(std::move(done));
}

void AIWorker::GetItem(sy::Node* item) {
  handItem = item;
  ItemControl* control = item ? item->GetComponent<ItemControl>() : nullptr;
  // An item without an ItemControl starts no job: neither the conversion nor WorkFinish is
  // scheduled.
  if (!control) return;
  // The target is in world axes: a right-hand worker at (10, 0, 4) gets the item at (11, 2, 4), a
  // left-hand one at (9, 2, 4).
  const sy::Vec3 target =
      node().position() + sy::Vec3(0, 2, 0) + sy::Vec3(right ? 1.f : -1.f, 0, 0);
  control->JumpPos(target, kHandHopTime, false);
  const sy::Ref<AIWorker> self(this);
  After(node(), kChangeDelay, [self] {
    if (AIWorker* w = self.get()) w->StartConversion();
  });
}

void AIWorker::StartConversion() {
  const float needTime = WorkNeedTime();
  // The item may have gone during the delay. The job then still runs its full time and counts as
  // wear, without a type change.
  const sy::Node* item = handItem.get();
  ItemControl* control = item ? item->GetComponent<ItemControl>() : nullptr;
  if (const WorkDeskControl* d = desk.get(); control && d)
    control->ChangeType(d->spawnType, needTime);
  // Scheduled by the name registered in Describe, so a rename has to change both.
  Invoke("WorkFinish", needTime);
  // `workTimes` counts finished jobs and the extra 1 is the job now starting. With 5 jobs allowed
  // and 2 done, the fill falls to (5 - 2 - 1) / 5 = 0.4, and the last job brings it to 0. The
  // casts prevent integer division.
  const float left =
      static_cast<float>(maxWorkTimes - workTimes - 1) / static_cast<float>(maxWorkTimes);
  TweenFill(left, needTime);
}

void AIWorker::WorkFinish() {
  // The desk is told while `handItem` still refers to the finished item; the next line clears it.
  if (WorkDeskControl* d = desk.get()) d->WorkerFinish(standPoint, handItem.get());
  handItem = nullptr;
  isWorking = false;
  ++workTimes;
  const sy::Ref<AIWorker> self(this);
  After(node(), kDozeDelay, [self] {
    // `isWorking` is read again after the delay, so a worker that has started another job by then
    // is not put to sleep.
    if (AIWorker* w = self.get(); w && !w->isWorking) w->WaitSleepAnm();
  });
  // The count already includes this job, so a limit of 5 ends the worker at its fifth finish.
  if (workTimes >= maxWorkTimes) Die();
}

// --- death ---

void AIWorker::Collapse(float seconds) {
  // The tween holds a reference it tests on each step, since the rig may be destroyed before the
  // blend ends. The mode changes at once, without waiting for the blend.
  const sy::Ref<RagdollControl> ragdoll(master.get());
  world()
      .tweens()
      .To(
          1.f,
          [ragdoll](float x) {
            if (RagdollControl* r = ragdoll.get()) r->Blend(x);
          },
          kCollapseEnd, seconds)
      .SetTarget(&node());
  if (RagdollControl* r = master.get()) r->mode = RagdollMode::Active;
  SetAnimBool(kDieParam, true);
}

void AIWorker::Die() {
  if (die) return;  // a special worker worn out after its cue dies once
  // The rig shows the collapse; without it the body would stand on.
  if (sy::Node* rig = Rig()) rig->SetActive(true);
  // This ends the doze and shows the indicator, so that the draining fill below is visible.
  WaitWorkAnm();
  die = true;
  Collapse(kCollapseTime);
  const sy::Ref<AIWorker> self(this);
  // The neutral look and the hidden indicator wait for the drain to end, unlike in ObsDie, where
  // the look changes at once.
  TweenFill(0, kFillDrainTime, [self] {
    AIWorker* w = self.get();
    if (!w) return;
    w->ShowLook(kNeutralMaterial, kNeutralMaterial);
    if (sy::Node* indicator = w->Indicator()) indicator->SetActive(false);
  });
}

// There is no test of `die` here because OnTriggerEnter makes it before calling.
void AIWorker::ObsDie() {
  if (sy::Node* rig = Rig()) rig->SetActive(true);
  die = true;
  Collapse(kObsCollapseTime);
  ShowLook(kNeutralMaterial, kNeutralMaterial);
}

void AIWorker::DieDes() {
  if (WorkDeskControl* d = desk.get()) d->DesDieWorker(this);
  // Detaching first empties the slot at once, whenever the destruction itself takes effect.
  node().SetParent(nullptr, true);
  world().Destroy(&node());
}

std::vector<sy::Ref<sy::Node>> AIWorker::DieOne() {
  // The first call after at least one finished job schedules the death and records the node; later
  // calls return the same list without scheduling again. A worker with no finished job is left
  // alone and can be asked again.
  if (!*dieOne && workTimes > 0) {
    Invoke("Die", kSpecilDieDelay);
    *dieOne = true;
    backTrans->emplace_back(&node());
  }
  return *backTrans;
}

}  // namespace game
