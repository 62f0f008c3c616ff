/*
 * Turns time spent standing on a point into coins paid, and a paid price into revealed content.
 * Awake loads the amount owed from the preference store and subscribes to the shared check event;
 * Start shows it and unlocks a point already paid. OnTriggerStay then moves coins one by one,
 * GetCoin stores each new balance, and the last coin leads to Unlocked. That raises check, so the
 * subscribed points run CheckNeed, which may show a price or unlock a further point. needMoney is
 * the working copy; IsUnlock reads the stored one.
 */
#include "progression/new_trigger.h"

#include <algorithm>
#include <limits>
#include <string>

#include "core/m_coin.h"
#include "engine/colliders.h"
#include "engine/input.h"
#include "engine/node.h"
#include "engine/prefs.h"
#include "engine/tween.h"
#include "player/player_move.h"
#include "staff/work_desk_control.h"

namespace game {

SY_COMPONENT(NewTrigger);

namespace {

const sy::Node* LevelsUp(const sy::Node& n, int levels) {
  const sy::Node* at = &n;
  for (int i = 0; i < levels && at; ++i) at = at->parent();
  return at;
}

std::string CheckRefs(const std::vector<sy::Ref<NewTrigger>>& list, const char* field) {
  for (size_t i = 0; i < list.size(); ++i)
    if (!list[i]) return std::string(field) + "[" + std::to_string(i) + "] is empty";
  return "";
}

// Another unlock point of the scene with the same preference key, or null.
const NewTrigger* SameKey(const NewTrigger& self) {
  // Points with equal keys would share one stored balance, so coins paid into one would count for
  // the other.
  const std::string key = self.Key();
  for (const sy::Node* root : self.node().world().roots())
    for (const NewTrigger* t : root->GetComponentsInChildren<NewTrigger>(true))
      if (t != &self && t->Key() == key) return t;
  return nullptr;
}

std::string CheckUnlockPoint(const sy::Node& n) {
  if (n.childCount() < 2)
    return "has " + std::to_string(n.childCount()) +
           " children; needs the price display at 0 and the guarded content at 1";
  const sy::Node& display = *n.GetChild(0);
  const sy::Node* bar = sy::ChildOrNull(display, 0);
  const sy::Node* fill = bar ? sy::ChildOrNull(*bar, 1) : nullptr;
  if (!fill || !fill->GetComponent<sy::Image>())
    return "the price display (child 0) needs the progress Image at its child 0's child 1";
  // CheckNeed takes active content as already revealed and would skip Unlocked for it.
  if (n.GetChild(1)->activeSelf())
    return "the guarded content (child 1, \"" + n.GetChild(1)->name() +
           "\") must be inactive at start";
  bool trigger = false;
  for (const sy::Collider* c : n.GetComponents<sy::Collider>()) trigger = trigger || c->isTrigger;
  if (!trigger) return "has no trigger collider on the root";
  const NewTrigger* self = n.GetComponent<NewTrigger>();
  if (!self) return "";
  // A price of 0 would be stored as 0 owed, which already means paid.
  if (self->needMaxNum < 1)
    return "needMaxNum is " + std::to_string(self->needMaxNum) + "; a price needs at least 1";
  if (std::string what = CheckRefs(self->topNeed, "topNeed"); !what.empty()) return what;
  if (std::string what = CheckRefs(self->nextUnlock, "nextUnlock"); !what.empty()) return what;
  if (self->buildType == BuildType::sit && !self->SeatDesk())
    return "a sit point must lie three levels below a WorkDeskControl";
  if (const NewTrigger* twin = SameKey(*self))
    return "shares its key \"" + self->Key() + "\" with \"" + twin->node().name() + "\"";
  return "";
}

}  // namespace

void NewTrigger::Describe(sy::TypeBuilder<NewTrigger>& t) {
  t.Field("topNeed", &NewTrigger::topNeed)
      .Field("nextUnlock", &NewTrigger::nextUnlock)
      .Field("buildType", &NewTrigger::buildType)
      .Field("typeNum", &NewTrigger::typeNum)
      .Field("needMaxNum", &NewTrigger::needMaxNum)
      .Field("numText", &NewTrigger::numText)
      .Requires(
          "child 0 the price display (progress Image at its child 0's child 1), child 1 the "
          "guarded content inactive at start, a trigger on the root; needMaxNum >= 1; no empty "
          "entries in topNeed/nextUnlock; a unique key; a sit point three levels below its desk",
          CheckUnlockPoint);
}

sy::Node* NewTrigger::PriceDisplay() const {
  return sy::ChildOrNull(node(), 0);
}

sy::Node* NewTrigger::Content() const {
  return sy::ChildOrNull(node(), 1);
}

WorkDeskControl* NewTrigger::SeatDesk() const {
  const sy::Node* desk = LevelsUp(node(), kDeskLevelsUp);
  return desk ? desk->GetComponent<WorkDeskControl>() : nullptr;
}

float NewTrigger::GetOneNeedTime() const {
  // Each coin moves one from the minimum to the visit's count, so the sum, and with it the pace,
  // holds while the visit lasts. A purse of 30 with 50 owed gives 1/30 s per coin; after 10 coins
  // min(20, 40) + 10 is still 30.
  const int affordable = std::min(MCoin::Coin(), needMoney) + thisTimesGetNum;
  // Infinity avoids a division by zero and makes the time test in OnTriggerStay fail, so nothing
  // is paid.
  if (affordable <= 0) return std::numeric_limits<float>::infinity();
  return 1.f / static_cast<float>(affordable);
}

// --- lifecycle ---

void NewTrigger::Awake() {
  if (const sy::Node* display = PriceDisplay()) {
    const sy::Node* bar = sy::ChildOrNull(*display, 0);
    const sy::Node* fill = bar ? sy::ChildOrNull(*bar, 1) : nullptr;
    filledImg = fill ? fill->GetComponent<sy::Image>() : nullptr;
    oriSacle = display->localScale();
  }
  sy::PrefStore& prefs = world().prefs();
  if (!prefs.HasKey(Key())) {
    prefs.SetInt(Key(), needMaxNum);
    prefs.SaveInBackground();
  }
  needMoney = prefs.GetInt(Key(), needMaxNum);
  const sy::Ref<NewTrigger> self(this);
  // The callback holds a Ref and resolves it at each raise, so a point gone by then is skipped.
  check->Add(
      [self] {
        if (NewTrigger* t = self.get()) t->CheckNeed();
      },
      this);
}

void NewTrigger::Start() {
  // Label and bar from the stored amount, so a part-paid point shows its
  // progress from the first frame, not from the next coin.
  ShowProgress();
  if (needMoney <= 0) Unlocked();
}

// --- paying ---

void NewTrigger::OnTriggerEnter(sy::Collider& other) {
  sy::Node* display = PriceDisplay();
  if (other.node().name() != kPlayerName || !display) return;
  world().tweens().Scale(display, oriSacle * kEnterScale, kScaleTime);
}

bool NewTrigger::PaymentPossible(const sy::Collider& other) {
  const sy::Node* display = PriceDisplay();
  if (!display || !display->activeSelf()) return false;
  const sy::Input& input = world().input();
  // A finger on the screen (the joystick) pauses payment.
  if (input.GetPointer() || input.TouchCount() > 0) return false;
  if (MCoin::Coin() < 1 || needMoney < 1) return false;
  return other.node().name() == kPlayerName;
}

void NewTrigger::OnTriggerStay(sy::Collider& other) {
  if (!PaymentPossible(other) || !stay_.First(world())) return;
  // Time counts only while payment is possible, so holding the joystick builds up no coins to pay
  // on release.
  stayTime += world().time().deltaTime;
  int paid = 0;
  // With 10000 coins affordable a coin takes 0.0001 s, so a 0.02 s tick earns 200 but pays 100.
  // The rest stays as the gap between stayTime and usedTime and is paid in later ticks.
  for (int i = 0; i < kMaxCoinsPerTick && MCoin::Coin() >= 1; ++i) {
    if (needMoney < 1) break;
    const float perCoin = GetOneNeedTime();
    if (!(stayTime - usedTime > perCoin)) break;
    usedTime += perCoin;
    ++thisTimesGetNum;
    --needMoney;
    // Purse and point change together, so any save holds both or neither.
    MCoin::GetCoin(-1);
    // Stores needMoney, so the decrement must come first. On the last coin it runs Unlocked from
    // inside this loop, and the needMoney test then ends the loop.
    GetCoin();
    ShowProgress();
    ++paid;
  }
  if (paid > 0)
    if (PlayerMove* mover = PlayerMove::playerMove.get()) mover->OnLoseMoney(&node());
}

void NewTrigger::OnTriggerExit(sy::Collider& other) {
  if (other.node().name() != kPlayerName) return;
  if (sy::Node* display = PriceDisplay()) world().tweens().Scale(display, oriSacle, kScaleTime);
  // All three restart together: a leftover usedTime would hold back the next visit's first coins,
  // and a leftover count would quicken its pace. needMoney keeps what was paid.
  stayTime = 0;
  thisTimesGetNum = 0;
  usedTime = 0;
}

void NewTrigger::ShowProgress() {
  if (sy::Text* label = numText.get()) label->text = std::to_string(needMoney);
  if (sy::Image* fill = filledImg.get())
    fill->fillAmount =
        needMaxNum > 0 ? static_cast<float>(needMaxNum - needMoney) / static_cast<float>(needMaxNum)
                       : 1.f;
}

void NewTrigger::GetCoin() {
  // Written now; the store saves on its own schedule, except that a completed
  // unlock is saved at once (the purse was written in the same step).
  world().prefs().SetInt(Key(), needMoney);
  if (needMoney <= 0) {
    world().prefs().SaveInBackground();
    Unlocked();
  }
}

// --- unlocking ---

void NewTrigger::Unlocked() {
  // Start and CheckNeed can both run Unlocked for the same point; add keeps the desk from gaining
  // a second seat.
  if (buildType == BuildType::sit && !add) {
    add = true;
    if (WorkDeskControl* desk = SeatDesk()) desk->AddSit();
  }
  for (const sy::Ref<NewTrigger>& next : nextUnlock)
    if (NewTrigger* t = next.get()) t->node().SetActive(true);
  if (sy::Node* display = PriceDisplay()) display->SetActive(false);
  // Must be active before check is raised: this point's own CheckNeed runs then too, and hidden
  // content would send it back into Unlocked.
  if (sy::Node* content = Content()) content->SetActive(true);
  for (sy::Collider* c : node().GetComponents<sy::Collider>()) world().Destroy(c);
  check->Raise();
}

// Reads the store, not needMoney: before a point's Awake needMoney is 0 and would pass for paid.
bool NewTrigger::IsUnlock() {
  sy::PrefStore& prefs = world().prefs();
  if (!prefs.HasKey(Key())) prefs.SetInt(Key(), needMaxNum);
  return prefs.GetInt(Key(), needMaxNum) <= 0;
}

void NewTrigger::CheckNeed() {
  // Empty entries are skipped, and one unpaid prerequisite leaves the point as it is.
  for (const sy::Ref<NewTrigger>& need : topNeed) {
    NewTrigger* t = need.get();
    if (t && !t->IsUnlock()) return;
  }
  if (!IsUnlock()) {
    if (sy::Node* display = PriceDisplay()) {
      display->SetActive(true);
      display->SetLocalScale(sy::Vec3(0));
      world().tweens().Scale(display, sy::Vec3(1), kPopTime);
    }
    return;
  }
  // A missing content node counts as shown, so a broken point cannot recurse.
  if (const sy::Node* content = Content(); content && !content->activeSelf()) Unlocked();
}

}  // namespace game
