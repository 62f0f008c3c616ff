// The floating joystick in a small HUD: press placement, knob geometry,
// release, presses that belong to the interface, and its pictures.
#include <gtest/gtest.h>

#include "core/main_control.h"
#include "core/ui_manager.h"
#include "engine/input.h"
#include "engine/render_components.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "player/ui_rocker.h"
#include "tests/game/ui_fixture.h"

namespace game {
namespace {

// Drives the joystick in a small HUD through queued input and reads back circle positions,
// direction, strength and the shared in-interface flag. The fixture builds a stick covering the
// whole canvas and one button at the lower right, then runs a first frame before a test sends
// input. Its press, drag and release helpers take canvas coordinates and run one frame each, so a
// count of calls is a count of frames. Most expected numbers follow from a rim radius of 50 units:
// direction is the knob's offset from the base divided by 50.
constexpr float kFrame = 1.f / 60;

using namespace ui_testing;

class PlayerRockerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.BeginLoad();
    sy::Node* main = world.CreateNode("Main");
    auto* mc = main->AddComponent<MainControl>();
    sy::Node* hud = world.CreateNode("HUD");
    auto* ui = hud->AddComponent<UI_Manager>();
    sy::Node* canvas = world.CreateNode("Canvas", hud);
    canvas->AddComponent<sy::Canvas>();
    canvas->AddComponent<sy::RectTransform>();
    world.CreateNode("UICamera", canvas)->AddComponent<sy::Camera>();
    // A control in the lower right: canvas (300, -600), 200 x 200.
    sy::Node* btn = world.CreateNode("Button", canvas);
    AddRect(btn, {300, -600}, {200, 200});
    btn->AddComponent<sy::Image>();
    button = btn->AddComponent<sy::Button>();
    sy::Node* stick = world.CreateNode("Joystick", canvas);
    // Centred and as large as the canvas, so a finger's canvas position equals the circles' local
    // position: a press at (300, 200) puts the base at (300, 200, 0).
    AddRect(stick, {0, 0}, {1080, 1920});
    rocker = stick->AddComponent<UI_Rocker>();
    rocker->bigC = "joystick_base";
    rocker->normalC = "joystick_knob";
    // Creation order matters: Base becomes child 0 and Knob child 1, which the lookups after the
    // loop rely on.
    for (const char* name : {"Base", "Knob"}) {
      sy::Node* c = world.CreateNode(name, stick);
      AddRect(c, {0, 0}, {120, 120});
      auto* img = c->AddComponent<sy::Image>();
      // The circles lie under the finger while held; if they took hits, a press on the stick would
      // count as a press on the interface.
      img->raycastTarget = false;
      img->color = {1, 1, 1, name[0] == 'B' ? 0.35f : 0.9f};
      // Hidden from the start, so an active circle in a test proves that a press brought it up.
      c->SetActive(false);
    }
    base = stick->GetChild(0);
    knob = stick->GetChild(1);
    mc->ui = ui;
    ui->UI_Control = stick;
    world.EndLoad();
    world.Tick(kFrame);  // Starts
  }

  void Down(sy::Vec2 canvas) {
    world.input().QueuePointerDown(Screen(canvas));
    world.Tick(kFrame);
  }
  void Drag(sy::Vec2 canvas) {
    world.input().QueuePointerMove(Screen(canvas));
    world.Tick(kFrame);
  }
  void Up(sy::Vec2 canvas) {
    world.input().QueuePointerUp(Screen(canvas));
    world.Tick(kFrame);
  }
  bool InUI() { return *UI_Manager::InUI; }

  sy::World world;
  UI_Rocker* rocker = nullptr;
  sy::Button* button = nullptr;
  sy::Node* base = nullptr;
  sy::Node* knob = nullptr;
};

void ExpectVec(sy::Vec3 got, sy::Vec3 want, float eps = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.z, want.z, eps);
}

TEST_F(PlayerRockerTest, IsPublishedByTheHudAndFindsItsCanvasAndCircles) {
  EXPECT_EQ(UI_Rocker::ui_Control.get(), rocker);
  ASSERT_TRUE(rocker->cvsRect);
  EXPECT_EQ(rocker->cvsRect->node().name(), "Canvas");
  ASSERT_TRUE(rocker->UICamera);
  EXPECT_EQ(rocker->bigCircle->node().name(), "Base");
  EXPECT_EQ(rocker->circle->node().name(), "Knob");
}

TEST_F(PlayerRockerTest, TheBaseIsDrawnAsWideAsTheKnobReaches) {
  // Knob 120 wide: its edge stops 50 + 60 from the base's centre.
  EXPECT_FLOAT_EQ(rocker->bigCircle->rect().width, 220);
  EXPECT_FLOAT_EQ(rocker->bigCircle->rect().height, 220);
  // One drag only: the base has no previous direction to creep along yet, so the knob sits the
  // full 50 from it and 50 + 60 = 110, half of 220. Another drag would move the base 5 closer.
  Down({0, 0});
  Drag({300, 0});
  const sy::Vec3 d = knob->localPosition() - base->localPosition();
  EXPECT_NEAR(glm::length(d) + rocker->circle->rect().width / 2,
              rocker->bigCircle->rect().width / 2, 1e-3f);
}

TEST_F(PlayerRockerTest, APressOnOpenGroundCentresTheStickUnderTheFinger) {
  Down({300, 200});
  EXPECT_FALSE(InUI());
  ExpectVec(base->localPosition(), {300, 200, 0});
  ExpectVec(knob->localPosition(), {300, 200, 0});
  ExpectVec(rocker->GetDir(), {0, 0, 0});
  EXPECT_TRUE(base->activeSelf());
  EXPECT_TRUE(knob->activeSelf());
}

TEST_F(PlayerRockerTest, KnobDeflectionReadsAsDirectionAndStrength) {
  Down({300, 200});
  Drag({325, 200});  // 25 units right: half deflection
  ExpectVec(rocker->GetDir(), {0.5f, 0, 0});
  // Each frame closes a sixth of the gap (10 / 60), so after 60 frames far less than the 1e-3
  // tolerance remains.
  for (int i = 0; i < 60; ++i) Drag({325, 200});
  EXPECT_NEAR(rocker->speed, 1, 1e-3f);  // 0.5 + 0.5, capped
  ExpectVec(base->localPosition(), {300, 200, 0});
}

TEST_F(PlayerRockerTest, AFingerBeyondTheRimKeepsTheKnobOnItAndDragsTheBase) {
  Down({300, 200});
  // The first drag only sets the direction and the second starts the creep, so the third can be
  // measured as a steady step. The knob is placed 50 from the old base, then the base moves 5
  // towards it: 45 remain, and 45 / 50 reads as 0.9.
  Drag({500, 200});
  Drag({500, 200});
  const float before = base->localPosition().x;
  Drag({500, 200});
  EXPECT_NEAR(base->localPosition().x - before, 5, 1e-3f);
  EXPECT_NEAR(glm::distance(knob->localPosition(), base->localPosition()), 45, 1e-3f);
  ExpectVec(rocker->GetDir(), {0.9f, 0, 0});
  for (int i = 0; i < 30; ++i) Drag({500, 200});
  EXPECT_FLOAT_EQ(rocker->speed, 1);
  ExpectVec(rocker->GetDir(), {0.9f, 0, 0});
}

TEST_F(PlayerRockerTest, ReleaseHidesBothCirclesAtTheOriginAndKeepsTheLastDirection) {
  Down({300, 200});
  Drag({300, 225});
  Up({300, 225});
  EXPECT_FALSE(base->activeSelf());
  EXPECT_FALSE(knob->activeSelf());
  ExpectVec(base->localPosition(), {0, 0, 0});
  ExpectVec(knob->localPosition(), {0, 0, 0});
  // Release does not clear the direction (25 / 50 = 0.5 upwards), so a non-zero direction does not
  // mean the stick is held.
  ExpectVec(rocker->GetDir(), {0, 0.5f, 0});
}

// With the mouse the flag is decided at the press; neither dragging nor releasing changes it.
TEST_F(PlayerRockerTest, APressOnAControlBelongsToTheInterfaceUntilAPressOffIt) {
  Down({300, -600});
  EXPECT_TRUE(InUI());
  Drag({0, 0});  // dragging off the control does not bring the stick up
  EXPECT_FALSE(base->activeSelf());
  Up({0, 0});
  EXPECT_TRUE(InUI());  // kept until the next press decides
  Down({0, 0});
  EXPECT_FALSE(InUI());
  EXPECT_TRUE(base->activeSelf());
}

TEST_F(PlayerRockerTest, TheOverInterfaceTestUsesTheMouseWithoutTouchesAndTheFirstTouchWithThem) {
  struct Case {
    const char* name;
    bool touch;
    sy::Vec2 at;
    bool inUI;
  };
  const Case cases[] = {
      {"mouse on the control", false, {300, -600}, true},
      {"mouse on the ground", false, {-200, 300}, false},
      {"touch on the control", true, {300, -600}, true},
      {"touch on the ground", true, {-200, 300}, false},
  };
  int id = 0;
  // Each case first sets the flag to the wrong answer, so it passes only if the press itself
  // writes the flag.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *UI_Manager::InUI = !c.inUI;
    if (c.touch) {
      // Every touch gets a new id and is ended under that same id, so none is still down when the
      // next case begins.
      world.input().QueueTouch(++id, sy::TouchPhase::Began, Screen(c.at));
      world.Tick(kFrame);
      EXPECT_EQ(InUI(), c.inUI);
      world.input().QueueTouch(id, sy::TouchPhase::Ended, Screen(c.at));
      world.Tick(kFrame);
    } else {
      Down(c.at);
      EXPECT_EQ(InUI(), c.inUI);
      Up(c.at);
    }
  }
}

// Unlike a mouse drag, a moving first touch is tested again as it goes: sliding onto the button
// hands the press to the interface and hides the stick.
TEST_F(PlayerRockerTest, AFirstTouchMovingOntoAControlSetsTheFlag) {
  world.input().QueueTouch(1, sy::TouchPhase::Began, Screen({-200, 300}));
  world.Tick(kFrame);
  EXPECT_FALSE(InUI());
  world.input().QueueTouch(1, sy::TouchPhase::Moved, Screen({300, -600}));
  world.Tick(kFrame);
  EXPECT_TRUE(InUI());
  EXPECT_FALSE(base->activeSelf());
}

TEST_F(PlayerRockerTest, PicturesComeAndGoWithoutStackingAndNeverTakeHits) {
  rocker->ChangeSprite(false);
  rocker->ChangeSprite(false);  // nothing left to take away
  world.Tick(kFrame);
  EXPECT_EQ(base->GetComponent<sy::Image>(), nullptr);
  EXPECT_EQ(knob->GetComponent<sy::Image>(), nullptr);
  rocker->ChangeSprite(true);
  rocker->ChangeSprite(true);
  for (sy::Node* n : {base, knob}) {
    EXPECT_EQ(n->GetComponents<sy::Image>().size(), 1u);
    // Showing the pictures again creates new images, so the hit setting and the tint have to be
    // restored on them; the fixture's own values went with the old images.
    EXPECT_FALSE(n->GetComponent<sy::Image>()->raycastTarget);
  }
  EXPECT_EQ(base->GetComponent<sy::Image>()->sprite, "joystick_base");
  EXPECT_EQ(base->GetComponent<sy::Image>()->color,
            (sy::Color{1, 1, 1, 0.35f}));  // the scene's tint
  EXPECT_EQ(knob->GetComponent<sy::Image>()->sprite, "joystick_knob");
  // A shown stick under the finger does not count as interface.
  Down({0, 0});
  // Moves the visible knob to (10, 0), so the next press lands right on it.
  Drag({10, 0});
  Down({10, 0});
  EXPECT_FALSE(InUI());
}

}  // namespace
}  // namespace game
