/*
 * Shows the preference store's news as one line on screen. Update picks the most pressing notice
 * among those added since its last call and passes the text to Show, which builds the nodes on
 * first use and sets the time to hide them. Later calls to Update hide the line once that time has
 * come.
 */
#include "app/save_notice.h"

#include "engine/prefs.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace sy::app {
namespace {

constexpr double kShownSeconds = 6.0;

// The most pressing message among new notices; null when none concerns the player.
const char* MessageFor(PrefNoticeKind kind) {
  switch (kind) {
    case PrefNoticeKind::kSaveFailed:
      return "Progress could not be saved";
    case PrefNoticeKind::kInUse:
      return "Game open twice: not saving here";
    case PrefNoticeKind::kRecovered:
      return "Saved progress was repaired";
    case PrefNoticeKind::kSaved:
      return "Progress saved again";
    case PrefNoticeKind::kInfo:
      break;
  }
  return nullptr;
}

// Must agree with MessageFor: a kind without a message needs rank 0, since Update passes on the
// message of any kind ranked higher.
int Rank(PrefNoticeKind kind) {
  switch (kind) {
    case PrefNoticeKind::kSaveFailed:
      return 4;
    case PrefNoticeKind::kInUse:
      return 3;
    case PrefNoticeKind::kRecovered:
      return 2;
    case PrefNoticeKind::kSaved:
      return 1;
    case PrefNoticeKind::kInfo:
      break;
  }
  return 0;
}

}  // namespace

void SaveNotice::Update(World& world, double now) {
  const PrefStore& prefs = world.prefs();
  if (prefs.noticeCount() != seen_) {
    const PrefNotice* pick = nullptr;
    for (const PrefNotice& notice : prefs.NoticesSince(seen_))
      if (Rank(notice.kind) > 0 && (!pick || Rank(notice.kind) >= Rank(pick->kind))) pick = &notice;
    // Moves on even when nothing was picked, so info notices are not scanned again every frame.
    seen_ = prefs.noticeCount();
    if (pick) Show(world, MessageFor(pick->kind), now);
  }
  if (Node* root = root_.get(); root && root->activeSelf() && now >= hideAt_)
    root->SetActive(false);
}

void SaveNotice::Show(World& world, const char* message, double now) {
  if (!root_) {
    Node* root = world.CreateNode("Save Notice");
    root->AddComponent<Canvas>()->sortOrder = 1000;  // above the game's own UI
    Node* label = world.CreateNode("Message", root);
    auto* rect = label->AddComponent<RectTransform>();
    rect->anchorMin = rect->anchorMax = {0.5f, 1.f};
    rect->pivot = {0.5f, 1.f};
    rect->anchoredPosition = {0, -190};  // below the coin and level row
    rect->sizeDelta = {1000, 80};
    Text* text = label->AddComponent<Text>();
    text->fontSize = 38;
    text->alignment = TextAnchor::MiddleCenter;
    text->bold = true;
    text->color = {1, 1, 1, 1};
    text->outlineWidth = 4;
    root_ = root;
    text_ = text;
  }
  if (Text* text = text_.get()) text->text = message;
  root_->SetActive(true);
  // A new message restarts the time: one shown at 10 s and replaced at 13 s hides at 19 s, not 16
  // s.
  hideAt_ = now + kShownSeconds;
}

}  // namespace sy::app
