// The upgrade panel: prices and "Max", enabling by balance, purchases and
// their saving, bad levels and button numbers, tabs, opening, the grow effect.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numeric>

#include "core/m_coin.h"
#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/sinks.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "progression/level_up_ui_control.h"
#include "progression/level_up_ui_effect.h"
#include "progression/level_up_ui_effects.h"

namespace game {
namespace {

// Drives the upgrade panel's control in fresh worlds and compares what it stores with what it
// shows. A test puts coins and levels into the prefs, lets Panel build the node tree around the
// control, then buys through OnClickLevelUpBtn or a button's Click. The outcome is read from the
// prefs, from GetLevel and from the buttons' labels and interactable flags, which have to agree.
// Prefs come first because a balance changed later reaches the buttons only at the next refresh.
// The grow effect is followed by ticking the world, and the card texts are checked from a table.
constexpr float kFrame = 1.f / 60;

// Panel root: child 0 the shop button, child 1 the panel (tabs, pages, 8 buttons).
struct Panel {
  // Creation order matters here, since nodes are looked up by child index: Label() goes through
  // child 0 twice to reach Cost, and the tab test reads Marker as child 1 of its tab. The struct
  // keeps raw pointers into the world, so the world has to outlive it.
  explicit Panel(sy::World& world) {
    world.BeginLoad();
    root = world.CreateNode("LevelUp");
    control = root->AddComponent<LevelUpUIControl>();
    shopButton = world.CreateNode("ShopButton", root);
    shopButton->SetPosition({100, -700, 0});
    shopButton->SetActive(false);
    panel = world.CreateNode("Panel", root);
    panel->AddComponent<LevelUpUIEffect>();
    panel->SetActive(false);
    // The first picture is for the selected tab, the second for the other three.
    control->activeSprite = {"tab_on", "tab_off"};
    for (int t = 0; t < 4; ++t) {
      sy::Node* tab = world.CreateNode("Tab" + std::to_string(t), panel);
      tab->AddComponent<sy::Image>();
      control->topBtns.push_back(tab->AddComponent<sy::Button>());
      world.CreateNode("Label", tab);
      world.CreateNode("Marker", tab);
      sy::Node* page = world.CreateNode("Page" + std::to_string(t), panel);
      control->tags.push_back(page);
      for (int i = 0; i < 2; ++i) {
        // Button t * 2 + i lies on page t, so page 3 gets 6 and 7. levelUpBtns is filled in the
        // same order, which makes the vector index the button's number.
        sy::Node* b = world.CreateNode("Upgrade" + std::to_string(t * 2 + i), page);
        b->AddComponent<sy::Image>();
        control->levelUpBtns.push_back(b->AddComponent<sy::Button>());
        sy::Node* face = world.CreateNode("Face", b);
        world.CreateNode("Cost", face)->AddComponent<sy::Text>();
      }
    }
    world.EndLoad();
  }
  // Indexes the vector directly, so b has to be 0 to 7.
  std::string Label(int b) const {
    return control->levelUpBtns[static_cast<size_t>(b)]
        ->node()
        .GetChild(0)
        ->GetChild(0)
        ->GetComponent<sy::Text>()
        ->text;
  }
  bool Enabled(int b) const { return control->levelUpBtns[static_cast<size_t>(b)]->interactable; }

  sy::Node* root = nullptr;
  sy::Node* shopButton = nullptr;
  sy::Node* panel = nullptr;
  LevelUpUIControl* control = nullptr;
};

TEST(ProgressionUpgrade, AFreshStoreShowsFiveHundredEverywhereEnabledByTheBalance) {
  // 499 and 500 lie on either side of the first price; 0 and 12000 are the plain poor and rich
  // cases.
  for (int coins : {0, 499, 500, 12000}) {
    SCOPED_TRACE(coins);
    sy::World world;
    world.prefs().SetInt("Coin", coins);
    Panel p(world);
    EXPECT_EQ(LevelUpUIControl::ins.get(), p.control);
    for (int b = 0; b < 8; ++b) {
      EXPECT_EQ(p.Label(b), "500");
      EXPECT_EQ(p.Enabled(b), coins >= 500);
      // Only "Coin" was stored above, so the key's presence shows that building the panel writes
      // the starting level of each button.
      EXPECT_TRUE(world.prefs().HasKey("LEVELUPLEVEL" + std::to_string(b)));
      EXPECT_EQ(p.control->GetLevel(b), 0);
    }
  }
}

TEST(ProgressionUpgrade, TwentyPurchasesWalkTheWholeCostRowToMax) {
  sy::World world;
  // 500 * (1 + 2 + ... + 20) = 500 * 210 = 105000, exactly enough for twenty purchases with
  // nothing left over.
  const int row = 105000;  // 500 + 1000 + ... + 10000
  world.prefs().SetInt("Coin", row);
  Panel p(world);
  int raised = 0;
  UpgradeLevels::levelup().Add([&] { ++raised; });
  int spent = 0;
  for (int level = 0; level < 20; ++level) {
    SCOPED_TRACE(level);
    EXPECT_EQ(p.Label(2), std::to_string(500 * (level + 1)));
    // The charge is measured from the balance, independently of the price on the label, so a label
    // and a charge that disagree would show up.
    const int before = MCoin::Coin();
    p.control->OnClickLevelUpBtn(2);
    EXPECT_EQ(before - MCoin::Coin(), 500 * (level + 1));
    spent += before - MCoin::Coin();
    EXPECT_EQ(p.control->GetLevel(2), level + 1);
    EXPECT_EQ(world.prefs().GetInt("LEVELUPLEVEL2"), level + 1);
  }
  EXPECT_EQ(spent, row);
  EXPECT_EQ(raised, 20);
  EXPECT_EQ(p.Label(2), "Max");
  EXPECT_FALSE(p.Enabled(2));
  // With a million coins the balance cannot be what stops the next click; only the level can.
  world.prefs().SetInt("Coin", 1000000);
  p.control->OnClickLevelUpBtn(2);  // level 20 has no price
  EXPECT_EQ(p.control->GetLevel(2), 20);
  EXPECT_EQ(MCoin::Coin(), 1000000);
  EXPECT_EQ(raised, 20);
  EXPECT_EQ(p.Label(2), "Max");
}

TEST(ProgressionUpgrade, TooFewCoinsBuyNothingAndSayNotEnough) {
  sy::World world;
  world.prefs().SetInt("Coin", 499);
  Panel p(world);
  int raised = 0;
  UpgradeLevels::levelup().Add([&] { ++raised; });
  // Counted just before the click, so lines logged while the panel was built do not matter.
  const size_t lines = world.log().Count();
  p.control->OnClickLevelUpBtn(0);
  EXPECT_EQ(p.control->GetLevel(0), 0);
  EXPECT_EQ(MCoin::Coin(), 499);
  EXPECT_EQ(raised, 0);
  // Fatal on purpose: a count of lines + 1 guarantees that there is a last line for back() to
  // return.
  ASSERT_EQ(world.log().Count(), lines + 1);
  EXPECT_EQ(world.log().Lines().back(), "not enough");
}

TEST(ProgressionUpgrade, ButtonThreeOnlyTakesCoinsAndRaisesTheEvent) {
  sy::World world;
  // 800 - 500 leaves 300, which is below the 500 asked by the seven other buttons and the 1000 now
  // asked by button 3.
  world.prefs().SetInt("Coin", 800);
  Panel p(world);
  int raised = 0;
  UpgradeLevels::levelup().Add([&] { ++raised; });
  p.control->OnClickLevelUpBtn(3);
  EXPECT_EQ(MCoin::Coin(), 300);
  EXPECT_EQ(p.control->GetLevel(3), 1);
  EXPECT_EQ(raised, 1);
  // The refresh after the click sees the new balance: nothing else is affordable.
  for (int b = 0; b < 8; ++b) EXPECT_FALSE(p.Enabled(b)) << b;
  EXPECT_EQ(p.Label(3), "1000");
}

TEST(ProgressionUpgrade, BadLevelsAndButtonNumbersBuyNothing) {
  sy::World world;
  world.prefs().SetInt("Coin", 50000);
  world.prefs().SetInt("LEVELUPLEVEL4", -3);  // a damaged store
  world.prefs().SetInt("LEVELUPLEVEL5", 25);
  // Both stored levels lie outside 0 to 20. They are kept as they are: 25 shows as "Max", and
  // neither button is enabled although 50000 coins would cover any price.
  Panel p(world);
  EXPECT_FALSE(p.Enabled(4));
  EXPECT_FALSE(p.Enabled(5));
  EXPECT_EQ(p.Label(5), "Max");
  // 4 and 5 carry the bad levels; -1, 8 and 1000 name no button at all.
  for (int b : {4, 5, -1, 8, 1000}) p.control->OnClickLevelUpBtn(b);
  EXPECT_EQ(MCoin::Coin(), 50000);
  EXPECT_EQ(p.control->GetLevel(4), -3);
  EXPECT_EQ(p.control->GetLevel(5), 25);
  // A refused number must not leave a new level key in the store either.
  EXPECT_FALSE(world.prefs().HasKey("LEVELUPLEVEL8"));
  EXPECT_FALSE(world.prefs().HasKey("LEVELUPLEVEL-1"));
}

TEST(ProgressionUpgrade, APurchaseIsOnDiskAtOnce) {
  const auto dir =
      std::filesystem::temp_directory_path() /
      ("upgrade_save_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  // Cleared first, so a file left by an earlier run with the same seed cannot satisfy the checks.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  sy::WorldOptions options;
  options.prefsPath = dir / "prefs.json";
  {
    sy::World world(options);
    world.prefs().SetInt("Coin", 700);
    // Puts 700 on disk as the baseline; finding 200 and level 1 in the file later proves that the
    // purchase was saved too.
    world.prefs().Save();
    Panel p(world);
    p.control->OnClickLevelUpBtn(1);
    EXPECT_FALSE(world.prefs().dirty());
    // Read the file as another process would, while the game still runs.
    std::ifstream in(options.prefsPath);
    const auto j = nlohmann::json::parse(in);
    EXPECT_EQ(j["entries"]["LEVELUPLEVEL1"]["v"], 1);
    EXPECT_EQ(j["entries"]["Coin"]["v"], 200);
  }
  // The inner scope has closed the world and the stream by now, so neither still uses the
  // directory.
  std::filesystem::remove_all(dir);
}

TEST(ProgressionUpgrade, SelectingATabShowsItsPictureAndPageAndHidesItsMarker) {
  sy::World world;
  Panel p(world);
  p.panel->SetActive(true);
  for (int t = 0; t < 4; ++t) {
    SCOPED_TRACE(t);
    p.control->topBtns[static_cast<size_t>(t)]->Click();
    // All four tabs are checked after each click, so a tab that stays selected from the click
    // before is caught.
    for (int j = 0; j < 4; ++j) {
      const sy::Button& tab = *p.control->topBtns[static_cast<size_t>(j)];
      EXPECT_EQ(tab.graphic()->sprite, j == t ? "tab_on" : "tab_off");
      EXPECT_EQ(tab.node().GetChild(1)->activeSelf(), j != t);
      EXPECT_EQ(p.control->tags[static_cast<size_t>(j)]->activeSelf(), j == t);
    }
  }
}

TEST(ProgressionUpgrade, ClicksOnUpgradeButtonsBuyTheirOwnNumber) {
  sy::World world;
  world.prefs().SetInt("Coin", 5000);
  Panel p(world);
  p.panel->SetActive(true);
  p.control->SelectTab(3);  // page 3 holds buttons 6 and 7
  p.control->levelUpBtns[7]->Click();
  EXPECT_EQ(p.control->GetLevel(7), 1);
  // Button 6 shares the page, so this catches a click that is credited to the neighbour.
  EXPECT_EQ(p.control->GetLevel(6), 0);
  EXPECT_EQ(MCoin::Coin(), 4500);
}

TEST(ProgressionUpgrade, OpeningRefreshesAndTheShopButtonAppearsOnRequest) {
  sy::World world;
  Panel p(world);
  EXPECT_FALSE(p.Enabled(0));
  world.prefs().SetInt("Coin", 600);  // the balance changing alone does not refresh
  EXPECT_FALSE(p.Enabled(0));
  p.control->OpenPanel(true);
  EXPECT_TRUE(p.panel->activeSelf());
  EXPECT_TRUE(p.Enabled(0));
  p.control->OpenPanel(false);
  EXPECT_FALSE(p.panel->activeSelf());
  // Closing the panel does not bring the shop button back; it stays hidden until OpenShopBtn is
  // called.
  EXPECT_FALSE(p.shopButton->activeSelf());
  p.control->OpenShopBtn();
  EXPECT_TRUE(p.shopButton->activeSelf());
}

TEST(ProgressionUpgrade, ThePanelGrowsOutOfTheShopButtonWhenShown) {
  sy::World world;
  Panel p(world);
  p.control->OpenPanel(true);
  // No tick has run yet: opening itself moves the panel onto the button and sets its scale to 0.
  EXPECT_NEAR(glm::distance(p.panel->position(), p.shopButton->position()), 0, 1e-4f);
  EXPECT_EQ(p.panel->localScale(), sy::Vec3(0));
  for (int i = 0; i < 9; ++i) world.Tick(kFrame);  // 0.15 s: linear growth half way
  // The whole growth takes 0.3 s, or 18 frames, so one frame is about 0.056 of the scale; the
  // tolerance of 0.06 allows for being one frame early or late.
  EXPECT_NEAR(p.panel->localScale().x, 0.5f, 0.06f);
  // 21 frames in all, 0.35 s, which is past the end of the effect.
  for (int i = 0; i < 12; ++i) world.Tick(kFrame);
  EXPECT_NEAR(glm::length(p.panel->localPosition()), 0, 1e-4f);
  EXPECT_NEAR(p.panel->localScale().x, 1, 1e-5f);
  // Shown again: grows again.
  p.control->OpenPanel(false);
  // The panel had reached full size, so a scale of 0 here shows that the effect restarts with each
  // opening.
  p.control->OpenPanel(true);
  EXPECT_EQ(p.panel->localScale(), sy::Vec3(0));
}

// Laid out as in the HUD: the shop button, hidden since the start and never
// laid out, sits below the panel's home; the panel must start there, not home.
TEST(ProgressionUpgrade, InACanvasThePanelStartsOnTheHiddenShopButtonsLaidOutPlace) {
  sy::World world;
  world.input().SetScreenSize(1080, 1920);
  world.BeginLoad();
  sy::Node* canvas = world.CreateNode("Canvas");
  canvas->AddComponent<sy::Canvas>();
  sy::Node* root = world.CreateNode("LevelUp", canvas);
  auto* rootRect = root->AddComponent<sy::RectTransform>();
  rootRect->anchoredPosition = {0, -530};
  rootRect->sizeDelta = {1040, 760};
  auto* control = root->AddComponent<LevelUpUIControl>();
  sy::Node* button = world.CreateNode("ShopButton", root);
  button->AddComponent<sy::RectTransform>()->anchoredPosition = {0, -320};
  button->SetActive(false);
  sy::Node* panel = world.CreateNode("Panel", root);
  panel->AddComponent<sy::RectTransform>()->sizeDelta = {1040, 760};
  panel->AddComponent<LevelUpUIEffect>();
  panel->SetActive(false);
  world.EndLoad();
  // Lays out the canvas once while the button and the panel are both inactive.
  world.Tick(kFrame);

  control->OpenPanel(true);
  world.Tick(kFrame);  // layout runs: the move must survive it
  // The panel sets no anchored position of its own, so its home is the root's position.
  const sy::Vec3 home = root->position();
  // One frame is a small part of the 0.3 s move, so most of the 320 must remain; a panel that
  // started at home, or was put back there by layout, would fail.
  EXPECT_LT(panel->position().y, home.y - 250);  // 320 below, one frame into the move
  EXPECT_NEAR(panel->position().x, home.x, 1e-3f);
  for (int i = 0; i < 20; ++i) world.Tick(kFrame);
  EXPECT_NEAR(glm::distance(panel->position(), home), 0, 1e-3f);
  EXPECT_NEAR(panel->localScale().x, 1, 1e-5f);
}

TEST(ProgressionUpgrade, CardsSayTheirLevelAndWhatTheNextOneGives) {
  // Each text joins the value at the given level to the one after it. Button 1 carries 4 + 2 *
  // level, so level 3 reads 10 and then 12; button 6 works 5 - 0.5 * level seconds, so level 9
  // leads to "instant" and level 10 has nothing further to offer. An empty string is expected for
  // button 3, for button 1 at level 20 and for the number 9, which has no button.
  struct Case {
    int button, level;
    const char* next;
  };
  const Case cases[] = {
      {0, 0, "Speed 18 \u2192 19"},
      {1, 0, "Carry 4 \u2192 6"},
      {1, 3, "Carry 10 \u2192 12"},
      {2, 0, "Load 8 \u2192 10"},
      {3, 0, ""},
      {4, 1, "Speed 5.5 \u2192 6"},
      {5, 0, "Carry 2 \u2192 3"},
      {6, 0, "Work 5 s \u2192 4.5 s"},
      {6, 9, "Work 0.5 s \u2192 instant"},
      {6, 10, "Work instant"},
      {7, 4, "Carriers 4 \u2192 5"},
      {1, 20, ""},
      {9, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextLevelText(c.button, c.level), c.next) << c.button << " at " << c.level;
  EXPECT_EQ(LevelText(7), "Lv 7");
  // A negative level is shown as 0, while GetLevel still returns the stored value.
  EXPECT_EQ(LevelText(-3), "Lv 0");

  // The panel writes them into a card's optional "Level" and "Next" labels.
  sy::World world;
  world.prefs().SetInt("LEVELUPLEVEL1", 3);
  Panel p(world);
  sy::Node& card = p.control->levelUpBtns[1]->node();
  // Added after Face, so Face remains child 0 and the price is still found. The panel was already
  // built by then, which is why the texts are checked after an explicit refresh.
  auto* lv = world.CreateNode("Level", &card)->AddComponent<sy::Text>();
  auto* next = world.CreateNode("Next", &card)->AddComponent<sy::Text>();
  p.control->RefreshNeedMoney();
  EXPECT_EQ(lv->text, "Lv 3");
  EXPECT_EQ(next->text, "Carry 10 \u2192 12");
}

}  // namespace
}  // namespace game
