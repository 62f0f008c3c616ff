// Analytics start-up, the screenshot and hop developer keys, and the settings toggle.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/ga_initializer.h"
#include "core/screen_shot.h"
#include "core/setting_control.h"
#include "core/test_tween.h"
#include "core/ui_manager.h"
#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/sinks.h"
#include "tests/game/core_scene.h"
#include "tests/game/core_temp_dir.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using testing::RunFor;
using testing::TempDir;

// --- analytics ---

std::vector<std::string> AnalyticsEvents(const sy::World& w) {
  // Flattens each record to "event", or "event=value" where it has a value, so a whole run
  // compares as one list of strings.
  std::vector<std::string> out;
  // The cast is there because the world comes in as const; the records are only read.
  for (const auto& r : const_cast<sy::World&>(w).analytics().Records()) {
    std::string e = r.at("event").get<std::string>();
    if (r.contains("value")) e += "=" + r.at("value").get<std::string>();
    out.push_back(e);
  }
  return out;
}

// Two worlds in turn stand for two launches. They share only the preference file, so the stored
// key is what keeps the second one from sending the tag again.
TEST(GAInitializerTest, TheFirstLaunchTagIsSentOnceAcrossLaunches) {
  TempDir dir;
  const sy::WorldOptions options = testing::Folders({}, dir.path() / "prefs.json");
  using Events = std::vector<std::string>;
  {
    sy::World world(options);
    world.CreateNode("Analytics")->AddComponent<GAInitializer>();
    world.Tick(0.02f);
    // A second frame in the same launch, to show that the events are not sent once per frame.
    world.Tick(0.02f);
    EXPECT_EQ(AnalyticsEvents(world), (Events{"initialize", "custom_dimension_01=new_user_tag"}));
    EXPECT_EQ(world.prefs().GetInt("FirstInitGAPrefKey"), 1);
  }
  sy::World world(options);
  world.CreateNode("Analytics")->AddComponent<GAInitializer>();
  world.Tick(0.02f);
  EXPECT_EQ(AnalyticsEvents(world), (Events{"initialize"}));
}

// --- screenshots ---

class ScreenShotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = ScreenShot::captureScreen;
    world.CreateNode("Dev")->AddComponent<ScreenShot>();
  }
  void TearDown() override { ScreenShot::captureScreen = previous; }
  // The release is given its own frame, so a second call counts as a new press.
  void PressP() {
    world.input().QueueKeyDown("P");
    world.Tick(0.02f);
    world.input().QueueKeyUp("P");
    world.Tick(0.02f);
  }
  // Must stay above world: the world is built from this path, and being destroyed first, it is
  // gone before the folder is removed.
  TempDir dir;
  sy::World world{testing::Folders(dir.path())};  // a 1080 x 1920 screen
  std::function<bool(const fs::path&)> previous;
};

TEST_F(ScreenShotTest, EachShotIsNamedBySizeAndCountedPerSizeFolder) {
  std::vector<fs::path> captured;
  ScreenShot::captureScreen = [&](const fs::path& p) {
    captured.push_back(p);
    testing::WriteFile(p, "png");
    return true;
  };
  PressP();
  EXPECT_EQ(world.time().timeScale, 0.f);
  // The first shot has set the time scale to 0, so this also shows that the key still works while
  // the game is frozen.
  PressP();
  ASSERT_EQ(captured.size(), 2u);
  const fs::path folder = dir.path() / "Stackyard_Screenshot" / "1080x1920";
  // The size, then a random UUID: the third group starts with the version digit 4 and the fourth
  // with a variant digit from 8 to b.
  const std::regex name(
      "1080x1920_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
      "[0-9a-f]{12}\\.png");
  for (const fs::path& p : captured) {
    EXPECT_EQ(p.parent_path(), folder);
    EXPECT_TRUE(std::regex_match(p.filename().string(), name)) << p;
  }
  EXPECT_NE(captured[0], captured[1]);
  ASSERT_EQ(world.log().Count(), 2u);
  EXPECT_EQ(world.log().Lines()[0], "***截图成功:" + captured[0].filename().string() +
                                        "  |***存放路径" + folder.string() + "  |***该尺寸数量1");
  EXPECT_TRUE(world.log().Lines()[1].ends_with("  |***该尺寸数量2"));
}

// An empty captureScreen stands for a run that cannot take pictures. The key still freezes time,
// but not even the size folder may be created.
TEST_F(ScreenShotTest, WithoutScreenCaptureTheGameFreezesButNothingIsWrittenOrClaimed) {
  ScreenShot::captureScreen = nullptr;
  PressP();
  EXPECT_EQ(world.time().timeScale, 0.f);
  ASSERT_EQ(world.log().Count(), 1u);
  EXPECT_EQ(world.log().Lines()[0], "screenshot not saved: this run has no screen capture");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Here a capture function exists but reports failure, which must give a different message from
// having none at all.
TEST_F(ScreenShotTest, AFailedCaptureIsReportedNotCounted) {
  ScreenShot::captureScreen = [](const fs::path&) { return false; };
  PressP();
  ASSERT_EQ(world.log().Count(), 1u);
  EXPECT_TRUE(world.log().Lines()[0].starts_with("screenshot not saved: capturing to "))
      << world.log().Lines()[0];
}

// --- hop key ---

TEST(TestTweenKey, EachPressHopsOnceMoreInOneSecond) {
  sy::World world(testing::WithDevKeys());
  sy::Node* n = world.CreateNode("Hopper");
  n->SetPosition({2, 1, 3});
  auto* hop = n->AddComponent<TestTween>();
  // Press n makes n hops, and num already holds the count for the next press, hence 4 after three
  // presses.
  for (int press = 1; press <= 3; ++press) {
    world.input().QueueKeyDown("Q");
    world.Tick(0.02f);
    world.input().QueueKeyUp("Q");
    // The 1.1 s outlast the one second of hops. The wait is skipped after the third press, because
    // the loop below watches those hops.
    if (press < 3) RunFor(world, 1.1f);  // let the earlier hops end
  }
  EXPECT_EQ(hop->num, 4);
  // Count the peaks of the third press's hops over its second.
  int peaks = 0;
  float before = n->position().y, now = before;
  bool rising = false;
  // 60 frames of 0.02 s make 1.2 s, enough to see the full second of hops and the landing.
  for (int i = 0; i < 60; ++i) {
    world.Tick(0.02f);
    now = n->position().y;
    // A peak counts only when a fall follows a rise, and changes under 1e-4 are ignored so that
    // rounding at rest does not add peaks.
    if (now > before + 1e-4f) rising = true;
    if (rising && now < before - 1e-4f) {
      ++peaks;
      rising = false;
    }
    before = now;
    EXPECT_NEAR(n->position().x, 2, 1e-4f);
    // The start height 1 plus a hop of at most 1, with a little room for rounding.
    EXPECT_LE(now, 1 + 1 + 1e-3f);
  }
  EXPECT_EQ(peaks, 3);
  EXPECT_NEAR(n->position().y, 1, 1e-4f);
}

// --- settings toggle ---

// Stands in for the joystick: a press decides whether it began on the interface.
class PressClassifier : public sy::Component {
 public:
  // Writes InUI only in a frame with a press; in between, the answer for the last press stands.
  void Update() override {
    if (world().input().GetPointerDown())
      *UI_Manager::InUI = world().System<sy::UISystem>().IsPointerOverUI();
  }
};
SY_COMPONENT(PressClassifier);

class SettingControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.BeginLoad();
    world.CreateNode("Joystick")->AddComponent<PressClassifier>();
    sy::Node* canvas = world.CreateNode("Canvas");
    canvas->AddComponent<sy::Canvas>();
    canvas->AddComponent<sy::RectTransform>();
    sy::Node* button = testing::UiNode(world, "Settings", canvas);
    button->AddComponent<sy::Image>();
    button->AddComponent<sy::Button>();
    // Panel: child 0 a title, child 1 the toggle button with its marker as child 0.
    panel = testing::UiNode(world, "Panel", canvas);
    // The offset puts the toggle 400 pixels above the screen centre, which is where kToggle
    // points.
    panel->GetComponent<sy::RectTransform>()->anchoredPosition = {0, 400};
    testing::UiNode(world, "Title", panel);
    sy::Node* toggle = testing::UiNode(world, "Toggle", panel);
    toggle->AddComponent<sy::Image>();
    toggle->AddComponent<sy::Button>();
    marker = testing::UiNode(world, "Marker", toggle);
    settings = button->AddComponent<SettingControl>();
    settings->show = panel;
    // The panel is hidden before loading ends, so each test starts with it closed.
    panel->SetActive(false);
    world.EndLoad();
    world.Tick(0.02f);
  }
  // A press and release at a screen point within one frame.
  void Tap(sy::Vec2 at) {
    world.input().QueuePointerDown(at);
    world.input().QueuePointerUp(at);
    world.Tick(0.02f);
  }
  // The centre of a 1080 x 1920 screen, where the button sits without an offset. kToggle is the
  // same point moved up by 400: 960 + 400 = 1360.
  const sy::Vec2 kButton{540, 960};
  const sy::Vec2 kToggle{540, 1360};
  const sy::Vec2 kGround{100, 200};
  sy::World world;
  sy::Node* panel = nullptr;
  sy::Node* marker = nullptr;
  SettingControl* settings = nullptr;
};

TEST_F(SettingControlTest, TheButtonOpensAndClosesThePanel) {
  // The setup never assigns setBtn, so the component has to find the button on its own node.
  EXPECT_NE(settings->setBtn.get(), nullptr);
  Tap(kButton);
  EXPECT_TRUE(panel->activeSelf());
  Tap(kButton);
  EXPECT_FALSE(panel->activeSelf());
}

TEST_F(SettingControlTest, ThePanelClosesOnAPressInTheGameWorldInTheSameFrame) {
  Tap(kButton);
  ASSERT_TRUE(panel->activeSelf());
  // Only the press is queued, with no release, so the panel has to close on the press itself.
  world.input().QueuePointerDown(kGround);
  world.Tick(0.02f);
  EXPECT_FALSE(*UI_Manager::InUI);
  EXPECT_FALSE(panel->activeSelf());
}

TEST_F(SettingControlTest, TheToggleFlipsItsMarkerAndKeepsThePanelOpen) {
  Tap(kButton);
  // The marker's first state is read, not assumed; one tap must invert it and a second must bring
  // it back.
  const bool shown = marker->activeSelf();
  Tap(kToggle);
  EXPECT_NE(marker->activeSelf(), shown);
  EXPECT_TRUE(panel->activeSelf());
  Tap(kToggle);
  EXPECT_EQ(marker->activeSelf(), shown);
}

TEST_F(SettingControlTest, AnOffKnobBesideTheMarkerShowsExactlyWhileTheMarkerIsHidden) {
  sy::Node* off = testing::UiNode(world, "Off", marker->parent());
  // The knob is added after loading, so the test itself sets it opposite to the marker before the
  // first tap.
  off->SetActive(!marker->activeSelf());
  Tap(kButton);
  // Three taps take the marker through both states and back to the first flipped one, so the pair
  // is checked in either position.
  for (int i = 0; i < 3; ++i) {
    Tap(kToggle);
    EXPECT_NE(off->activeSelf(), marker->activeSelf()) << i;
  }
}

}  // namespace
}  // namespace game
