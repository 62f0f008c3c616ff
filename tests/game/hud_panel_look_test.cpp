// The upgrade panel and the settings panel of the default scene as a player
// reads them: every label stands out from what is drawn behind it by at least
// 4.5 : 1 (relative luminance, as the web's contrast guideline measures it),
// on enabled and on disabled cards, whichever tab is selected; a disabled card
// is grey in every part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/m_coin.h"
#include "engine/scene_loader.h"
#include "engine/scene_paths.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "progression/level_up_ui_control.h"

namespace game {
namespace {

const std::string kScene = STACKYARD_SOURCE_DIR "/assets/scenes/default.json";
constexpr float kMinContrast = 4.5f;
constexpr const char* kPanel = "HUD/Canvas/LevelUp";
// Labels are collected under these roots only, but what covers them is looked for on the whole
// canvas.
const char* const kRoots[] = {"HUD/Canvas/LevelUp", "HUD/Canvas/Settings",
                              "HUD/Canvas/SettingPanel"};

// Undoes the sRGB curve, because luminance weights apply to linear light: 0.5 becomes about 0.214.
// Very dark values use the straight part of the curve.
float Linear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
// The weights add up to 1, so black gives 0 and white gives 1.
float Luminance(sy::Color c) {
  return 0.2126f * Linear(c.r) + 0.7152f * Linear(c.g) + 0.0722f * Linear(c.b);
}
// The order of the arguments doesn't matter. Equal colours give 1 and black against white gives
// 1.05 / 0.05 = 21; the 0.05 also keeps the divisor above zero.
float Contrast(sy::Color a, sy::Color b) {
  const float la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}
// Expects an opaque colour below: its alpha is ignored and the result is opaque. White at alpha
// 0.5 over black gives 0.5 grey.
sy::Color Over(sy::Color top, sy::Color below) {
  const auto mix = [&](float t, float b) { return top.a * t + (1 - top.a) * b; };
  return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), 1};
}
sy::Color Times(sy::Color a, sy::Color b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}
bool Grey(sy::Color c) {
  return std::abs(c.r - c.g) < 1e-4f && std::abs(c.g - c.b) < 1e-4f;
}

// What the renderer draws, as a model: images in draw order (depth-first,
// children after their parent), each tinted by a Button that targets it and
// greyed under a disabled button.
class Look {
 public:
  // Tints and draw order are captured here once, so a Look goes stale when a tab, a button state
  // or the set of active nodes changes; build a new one after each such change. It keeps plain
  // pointers into the canvas and must not outlive those nodes.
  explicit Look(sy::Node& canvas) {
    for (const auto* b : Buttons(canvas))
      if (const sy::Image* image = b->graphic()) tints_[image] = b->CurrentTint();
    Walk(canvas);
  }

  // The tint is multiplied in before the greying, so a tinted image under a disabled button ends
  // up grey too. Texts get no button tint, since only images are looked up.
  sy::Color Shown(const sy::Graphic& g) const {
    sy::Color c = g.color;
    if (const auto* image = dynamic_cast<const sy::Image*>(&g))
      if (auto it = tints_.find(image); it != tints_.end()) c = Times(c, it->second);
    return sy::UnderDisabledButton(g.node()) ? sy::DisabledLook(c) : c;
  }

  struct Reading {
    bool hidden = false;  // an opaque image is drawn over it
    float contrast = 0;   // the lower of: over a black and over a white scene
  };
  // The text's colour against everything drawn under and over its centre.
  Reading Read(const sy::Text& text) const {
    const sy::RectTransform* rt = text.rectTransform();
    // The centre is taken to world space so that each image can test it in its own local space.
    // Only this one point stands for the whole label.
    const sy::Vec3 centre = text.node().TransformPoint(sy::Vec3(rt->rect().center(), 0));
    // If the text's node isn't in the order, this equals the size and every image counts as lying
    // under it.
    const size_t at =
        static_cast<size_t>(std::find(order_.begin(), order_.end(), &text.node()) - order_.begin());
    Reading r{false, 1e9f};
    // Translucent images let the scene through, so both extremes are tried and the worse result is
    // kept.
    for (const sy::Color scene : {sy::Color{0, 0, 0, 1}, sy::Color{1, 1, 1, 1}}) {
      sy::Color back = scene;
      sy::Color fill = Over(Shown(text), scene);
      // Two colours are carried along: back is the pixel without the text, fill the same pixel
      // with it. An image below the text changes back, and the text is laid on again. An image
      // above covers both alike and lowers the contrast: white text on black under
      // half-transparent black becomes 0.5 grey on black, about 5.3 : 1 instead of 21 : 1. An
      // opaque one makes both equal.
      for (size_t i = 0; i < order_.size(); ++i) {
        const sy::Image* image = order_[i]->GetComponent<sy::Image>();
        if (!image || !image->enabled() || !Covers(*image, centre)) continue;
        const sy::Color c = Shown(*image);
        if (i < at) {
          back = Over(c, back);
          fill = Over(Shown(text), back);
        } else if (i > at) {
          if (c.a >= 1) r.hidden = true;
          back = Over(c, back);
          fill = Over(c, fill);
        }
      }
      r.contrast = std::min(r.contrast, Contrast(fill, back));
    }
    return r;
  }

 private:
  // Skips inactive subtrees and disabled buttons. The visiting order is of no importance, as the
  // result only fills a map.
  static std::vector<const sy::Button*> Buttons(sy::Node& n) {
    std::vector<const sy::Button*> out;
    std::vector<sy::Node*> stack{&n};
    while (!stack.empty()) {
      sy::Node* at = stack.back();
      stack.pop_back();
      if (!at->activeInHierarchy()) continue;
      if (const auto* b = at->GetComponent<sy::Button>(); b && b->enabled()) out.push_back(b);
      stack.insert(stack.end(), at->children().begin(), at->children().end());
    }
    return out;
  }
  // Must stay parent first and siblings in order, because an index in order_ is compared as
  // drawing depth. An inactive node drops its whole subtree.
  void Walk(sy::Node& n) {
    if (!n.activeInHierarchy()) return;
    order_.push_back(&n);
    for (sy::Node* c : n.children()) Walk(*c);
  }
  // Uses the filled rectangle, so a partly filled image covers only its filled part.
  static bool Covers(const sy::Image& image, sy::Vec3 world) {
    const sy::Vec3 local = image.node().InverseTransformPoint(world);
    return image.FilledRect().Contains({local.x, local.y});
  }

  std::map<const sy::Image*, sy::Color> tints_;
  std::vector<sy::Node*> order_;
};

// Loads the real scene and opens both panels for each test. The panel and canvas pointers belong
// to world_.
class HudPanelLook : public ::testing::Test {
 protected:
  void SetUp() override {
    const sy::LoadResult r = sy::LoadScene(world_, kScene);
    ASSERT_TRUE(r) << r.Message();
    world_.Tick(0.02f);
    panel_ = LevelUpUIControl::ins.get();
    ASSERT_NE(panel_, nullptr);
    canvas_ = world_.Find("HUD/Canvas");
    ASSERT_NE(canvas_, nullptr);
    panel_->OpenPanel(true);
    world_.Find("HUD/Canvas/SettingPanel")->SetActive(true);
    for (int i = 0; i < 30; ++i) world_.Tick(0.02f);  // grown into place
  }

  // Every shown label under the panels, by path, with its reading.
  std::map<std::string, Look::Reading> Readings() {
    // Built anew on each call, so the readings match the coins and the tab set just before.
    const Look look(*canvas_);
    std::map<std::string, Look::Reading> out;
    for (const char* root : kRoots) {
      std::vector<sy::Node*> stack{world_.Find(root)};
      while (!stack.empty()) {
        sy::Node* n = stack.back();
        stack.pop_back();
        if (!n || !n->activeInHierarchy()) continue;
        if (const auto* t = n->GetComponent<sy::Text>(); t && t->enabled() && !t->text.empty())
          out[sy::ObjectPath(*n, sy::PathStyle::SceneFile)] = look.Read(*t);
        stack.insert(stack.end(), n->children().begin(), n->children().end());
      }
    }
    return out;
  }

  sy::World world_;
  LevelUpUIControl* panel_ = nullptr;
  sy::Node* canvas_ = nullptr;
};

TEST_F(HudPanelLook, EveryLabelStandsOutOnEnabledAndDisabledCardsOnEveryTab) {
  struct Case {
    int coins;
    int tab;
    std::vector<std::string> shown;   // must be read (and pass)
    std::vector<std::string> hidden;  // under an opaque marker
  };
  const std::string p = std::string(kPanel) + "/Panel/";
  // Each tab is selected once, with no coins or with plenty. Page N holds upgrades 2N and 2N + 1.
  // A selected tab shows its own Label; on the others the Dim marker covers that one and carries a
  // readable copy.
  const Case cases[] = {
      {0,
       0,
       {p + "Title", p + "Tabs/Tab0/Label", p + "Tabs/Tab1/Dim/Label", p + "Page0/Upgrade0/Level",
        p + "Page0/Upgrade0/Next", p + "Page0/Upgrade0/Price/Cost", p + "Page0/Upgrade1/Name",
        p + "Page0/Upgrade1/Icon/Glyph", "HUD/Canvas/SettingPanel/Label"},
       {p + "Tabs/Tab1/Label", p + "Tabs/Tab3/Label"}},
      {100000,
       1,
       {p + "Tabs/Tab1/Label", p + "Tabs/Tab0/Dim/Label", p + "Page1/Upgrade2/Next",
        p + "Page1/Upgrade3/Level", p + "Page1/Upgrade3/Price/Cost"},
       {p + "Tabs/Tab0/Label"}},
      {0, 2, {p + "Page2/Upgrade4/Next", p + "Page2/Upgrade5/Icon/Glyph"}, {p + "Tabs/Tab1/Label"}},
      {100000,
       3,
       {p + "Tabs/Tab3/Label", p + "Tabs/Tab2/Dim/Label", p + "Page3/Upgrade6/Next",
        p + "Page3/Upgrade7/Icon/Glyph"},
       {p + "Tabs/Tab2/Label"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("coins " + std::to_string(c.coins) + ", tab " + std::to_string(c.tab));
    MCoin::Coin(c.coins);
    panel_->SelectTab(c.tab);
    const auto readings = Readings();
    // The named labels must be found; otherwise the contrast loop below would pass on an empty
    // map.
    for (const std::string& path : c.shown) {
      const auto it = readings.find(path);
      EXPECT_TRUE(it != readings.end() && !it->second.hidden) << path << " is not shown";
    }
    for (const std::string& path : c.hidden) {
      const auto it = readings.find(path);
      EXPECT_TRUE(it != readings.end() && it->second.hidden)
          << path << " is missing or shows through its tab's marker";
    }
    // A label under an opaque image can't be read anyway, so its contrast doesn't count.
    for (const auto& [path, r] : readings)
      EXPECT_TRUE(r.hidden || r.contrast >= kMinContrast) << path << ": " << r.contrast << " : 1";
  }
}

TEST_F(HudPanelLook, ADisabledCardIsGreyInEveryPartAndAnEnabledOneKeepsItsGoldPill) {
  world_.prefs().SetInt("LEVELUPLEVEL1", 3);  // 2000 the next level
  MCoin::Coin(1000);
  // The level was written straight to the prefs, so the cards are refreshed before the Look
  // captures their tints.
  panel_->RefreshNeedMoney();
  const Look look(*canvas_);
  sy::Node& enabled = panel_->levelUpBtns[0]->node();
  sy::Node& disabled = panel_->levelUpBtns[1]->node();
  // 1000 coins pay for the first card but not for the second at 2000; without this split the
  // colour checks would mean nothing.
  ASSERT_TRUE(panel_->levelUpBtns[0]->interactable);
  ASSERT_FALSE(panel_->levelUpBtns[1]->interactable);

  const sy::Color pill = look.Shown(*enabled.GetChild(0)->GetComponent<sy::Image>());
  EXPECT_GT(pill.r - pill.b, 0.4f) << "the price pill of a card one can buy is gold";

  int parts = 0;
  std::vector<sy::Node*> stack{&disabled};
  while (!stack.empty()) {
    sy::Node* n = stack.back();
    stack.pop_back();
    // Images and texts are both Graphics, so one cast covers every drawn part of the card.
    for (int i = 0; i < n->componentCount(); ++i)
      if (const auto* g = dynamic_cast<const sy::Graphic*>(n->componentAt(i))) {
        const sy::Color c = look.Shown(*g);
        EXPECT_TRUE(Grey(c)) << sy::ObjectPath(*n, sy::PathStyle::SceneFile) << " keeps its hue";
        EXPECT_EQ(c.a, g->color.a) << "the card is greyed, not faded";
        ++parts;
      }
    stack.insert(stack.end(), n->children().begin(), n->children().end());
  }
  // Guards against a walk that finds few or no parts and so checks nothing.
  EXPECT_GE(parts, 7);  // card, pill, cost, name, icon, glyph, level, next
}

// The toggle flips its marker (child 0) and shows the grey "off" knob (child
// 1) while the marker is hidden, so either state shows one knob.
TEST_F(HudPanelLook, TheSettingsToggleShowsOneKnobInEitherState) {
  sy::Node* toggle = world_.Find("HUD/Canvas/SettingPanel/Toggle");
  ASSERT_NE(toggle, nullptr);
  ASSERT_EQ(toggle->childCount(), 2);
  sy::Node* marker = toggle->GetChild(0);
  sy::Node* off = toggle->GetChild(1);
  EXPECT_TRUE(marker->activeSelf());
  EXPECT_FALSE(off->activeSelf());
  // The marker starts shown, so the first click hides it and the second brings it back.
  for (const bool markerShown : {false, true}) {
    toggle->GetComponent<sy::Button>()->Click();
    EXPECT_EQ(marker->activeSelf(), markerShown);
    EXPECT_EQ(off->activeSelf(), !markerShown);
  }
  EXPECT_TRUE(world_.Find("HUD/Canvas/SettingPanel")->activeSelf()) << "the panel stays open";
}

}  // namespace
}  // namespace game
