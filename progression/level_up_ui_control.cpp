/*
 * Runs the upgrade shop. Awake connects the tabs and buy buttons; a press on a buy button raises
 * one level in the preference store and takes the price from the coins. The buying, tab and panel
 * paths all end in RefreshNeedMoney, which rebuilds the labels and button states from the store
 * and the coin count, so a change made elsewhere shows only after one of these runs. Apart from
 * that, LateUpdate keeps the panel fitted to the canvas.
 */
#include "progression/level_up_ui_control.h"

#include "core/extend.h"
#include "core/m_coin.h"
#include "engine/prefs.h"
#include "engine/sinks.h"
#include "engine/ui.h"
#include "progression/level_up_ui_effects.h"
#include "progression/level_up_ui_fit.h"

namespace game {

SY_COMPONENT(LevelUpUIControl);

namespace {

// Optional labels of a card, found by name among its children.
sy::Text* CardLabel(const sy::Button& b, std::string_view name) {
  // Searches direct children only; a card without the label gives null, and the caller then skips
  // that text.
  for (sy::Node* c : b.node().children())
    if (c->name() == name) return c->GetComponent<sy::Text>();
  return nullptr;
}

// The price text is the first child of the button's first child. A missing step gives null, which
// callers must test.
sy::Text* CostLabel(const sy::Button& b) {
  const sy::Node& n = b.node();
  if (n.childCount() == 0 || n.GetChild(0)->childCount() == 0) return nullptr;
  return n.GetChild(0)->GetChild(0)->GetComponent<sy::Text>();
}

// Returns the first problem found, or an empty string for a valid layout. The list sizes matter
// because the code pairs entries by index: a tab button with its tag page, and a buy button with
// its upgrade number and price row.
std::string CheckPanelLayout(const sy::Node& n) {
  if (n.childCount() < 2)
    return "has " + std::to_string(n.childCount()) +
           " child(ren); needs the shop button at 0 and the panel at 1";
  const auto* p = n.GetComponent<LevelUpUIControl>();
  if (!p) return "";
  if (p->activeSprite.size() != 2)
    return "activeSprite has " + std::to_string(p->activeSprite.size()) + " entries; needs 2";
  if (p->topBtns.size() != LevelUpUIControl::kTabCount)
    return "topBtns has " + std::to_string(p->topBtns.size()) + " entries; needs 4";
  if (p->tags.size() != LevelUpUIControl::kTabCount)
    return "tags has " + std::to_string(p->tags.size()) + " entries; needs 4";
  for (size_t i = 0; i < p->topBtns.size(); ++i) {
    const sy::Button* b = p->topBtns[i].get();
    if (!b) return "topBtns[" + std::to_string(i) + "] is none";
    if (b->node().childCount() < 2)
      return "topBtns[" + std::to_string(i) + "] (\"" + b->node().name() +
             "\") has no child 1 (the unselected marker)";
  }
  if (p->levelUpBtns.size() != kUpgradeButtonCount)
    return "levelUpBtns has " + std::to_string(p->levelUpBtns.size()) + " entries; needs 8";
  for (size_t i = 0; i < p->levelUpBtns.size(); ++i) {
    const sy::Button* b = p->levelUpBtns[i].get();
    if (!b) return "levelUpBtns[" + std::to_string(i) + "] is none";
    if (!CostLabel(*b))
      return "levelUpBtns[" + std::to_string(i) + "] (\"" + b->node().name() +
             "\") has no Text at child 0 / child 0";
  }
  return "";
}

}  // namespace

void LevelUpUIControl::Describe(sy::TypeBuilder<LevelUpUIControl>& t) {
  t.Field("activeSprite", &LevelUpUIControl::activeSprite)
      .Field("topBtns", &LevelUpUIControl::topBtns)
      .Field("tags", &LevelUpUIControl::tags)
      .Field("levelUpBtns", &LevelUpUIControl::levelUpBtns)
      .Requires(
          "child 0 is the shop button, child 1 the panel; 2 activeSprite entries, 4 topBtns "
          "(each with a child 1), 4 tags, 8 levelUpBtns (each with a Text at child 0 / child 0)",
          CheckPanelLayout);
}

void LevelUpUIControl::Awake() {
  ins = this;
  // Each fit starts from this size as the scene set it, so repeated fits do not build on one
  // another.
  if (const auto* rect = node().GetComponent<sy::RectTransform>()) designSize_ = rect->sizeDelta;
  // Only the tabs and buttons take presses: a thumb resting on the panel's
  // face can still start the drag that walks the player off the shop mat.
  if (node().childCount() > 1)
    if (auto* face = node().GetChild(1)->GetComponent<sy::Image>()) face->raycastTarget = false;
  RefreshNeedMoney();
  // The listeners copy their index, because the loop variable no longer exists when a press
  // arrives.
  for (size_t t = 0; t < topBtns.size(); ++t)
    if (sy::Button* b = topBtns[t].get())
      b->AddListener([this, t] { SelectTab(static_cast<int>(t)); }, this);
  for (size_t i = 0; i < levelUpBtns.size(); ++i)
    if (sy::Button* b = levelUpBtns[i].get())
      b->AddListener([this, i] { OnClickLevelUpBtn(static_cast<int>(i)); }, this);
}

void LevelUpUIControl::LateUpdate() {
  FitToCanvas();
}

void LevelUpUIControl::FitToCanvas() {
  // The rect is looked up again only when the node's components have changed or the kept one was
  // destroyed, since this runs every frame.
  if (node().componentRevision() != rectRevision_ || (rect_ && rect_->destroyed())) {
    rect_ = node().GetComponent<sy::RectTransform>();
    rectRevision_ = node().componentRevision();
  }
  sy::RectTransform* rect = rect_;
  if (!rect) return;
  const auto [canvas, size] = rect->canvasWithSize();
  if (!canvas || canvas->renderMode != sy::CanvasRenderMode::ScreenSpaceOverlay) return;
  // The place depends only on the design size and the canvas size, so an unchanged canvas needs no
  // work.
  if (size == fittedFor_) return;
  fittedFor_ = size;
  const PanelPlace place = LevelUpUIFit::Place(designSize_, size);
  // Both anchors sit at the bottom middle of the parent, so the anchored position is measured from
  // there.
  rect->anchorMin = rect->anchorMax = {0.5f, 0};
  rect->anchoredPosition = place.anchoredPosition;
  node().SetLocalScale(sy::Vec3(place.scale));
}

int LevelUpUIControl::GetLevel(int btnNum) const {
  return UpgradeLevels::Of(btnNum);
}

void LevelUpUIControl::OnClickLevelUpBtn(int btnNum) {
  // The button number and the level both index the price table, so both are checked before the
  // look-up.
  if (!UpgradeButtonValid(btnNum)) return;
  const int level = GetLevel(btnNum);
  // Level 20 has no price, and a damaged store may hold anything.
  if (UpgradeLevelBuyable(level)) {
    // The entry at the current level is the price of the next one: at level 3, entry 3 pays for
    // level 4.
    const int cost = needMoney[static_cast<size_t>(btnNum)][static_cast<size_t>(level)];
    if (MCoin::Coin() < cost) {
      world().log().Log("not enough");
    } else {
      world().prefs().SetInt(UpgradeLevels::KeyFor(btnNum), level + 1);
      MCoin::GetCoin(-cost);
      // Raised after the level and the coins have both changed, so listeners that read them see
      // the finished purchase.
      UpgradeLevels::levelup().Raise();
      // A purchase is worth keeping even if the app dies right after it.
      world().prefs().SaveInBackground();
    }
  }
  RefreshNeedMoney();
}

void LevelUpUIControl::RefreshNeedMoney() {
  sy::PrefStore& prefs = world().prefs();
  // The cap keeps the index within the known upgrades even if the scene lists more buttons.
  const size_t count = std::min(levelUpBtns.size(), static_cast<size_t>(kUpgradeButtonCount));
  for (size_t a = 0; a < count; ++a) {
    sy::Button* b = levelUpBtns[a].get();
    if (!b) continue;
    const std::string k = UpgradeLevels::KeyFor(static_cast<int>(a));
    // A missing key is created at level 0, so after a refresh each listed upgrade has an entry in
    // the store.
    if (!prefs.HasKey(k)) prefs.SetInt(k, 0);
    const int level = prefs.GetInt(k, 0);
    if (sy::Text* lv = CardLabel(*b, kLevelLabel)) lv->text = LevelText(level);
    if (sy::Text* next = CardLabel(*b, kNextLabel))
      next->text = NextLevelText(static_cast<int>(a), level);
    sy::Text* label = CostLabel(*b);
    // The maximum and negative levels are handled first, which leaves only levels with a price for
    // the table look-up in the last branch.
    if (level >= kUpgradeMaxLevel) {
      if (label) label->text = kMaxLabel;
      b->interactable = false;
    } else if (level < 0) {
      // A damaged store: nothing to sell at a negative level.
      if (label) label->text.clear();
      b->interactable = false;
    } else {
      const int cost = needMoney[a][static_cast<size_t>(level)];
      if (label) label->text = std::to_string(cost);
      // This matches the test made on a click: coins equal to the cost are enough, so 100 coins
      // buy an upgrade priced at 100.
      b->interactable = MCoin::Coin() >= cost;
    }
  }
}

void LevelUpUIControl::OpenShopBtn() {
  if (node().childCount() > 0) node().GetChild(0)->SetActive(true);
}

void LevelUpUIControl::OpenPanel(bool open) {
  if (node().childCount() > 1) node().GetChild(1)->SetActive(open);
  // The coins may have changed since the last refresh, and with them which upgrades can be bought.
  RefreshNeedMoney();
}

void LevelUpUIControl::SelectTab(int t) {
  for (int j = 0; j < static_cast<int>(topBtns.size()); ++j) {
    sy::Button* b = topBtns[static_cast<size_t>(j)].get();
    if (!b) continue;
    // Picture 0 marks the selected tab and picture 1 the others. With t = 2, button 2 gets picture
    // 0 and hides its child 1, the other buttons get picture 1 and show theirs, and only tags[2]
    // stays active.
    const size_t pic = j == t ? 0 : 1;
    if (sy::Image* img = b->graphic(); img && pic < activeSprite.size())
      img->sprite = activeSprite[pic];
    if (b->node().childCount() > 1) Extend::SetActive(b->node().GetChild(1), j != t);
  }
  for (int j = 0; j < static_cast<int>(tags.size()); ++j)
    Extend::SetActive(tags[static_cast<size_t>(j)].get(), j == t);
  RefreshNeedMoney();
}

}  // namespace game
