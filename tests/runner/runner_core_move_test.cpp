// Runner movement: the forward advance at any frame rate, swipe steering within
// the range around the centre line, the camera on that line, the lean, the halt
// and the developer freeze, the camera views and the model's punch.
#include <gtest/gtest.h>

#include <cmath>

#include "core/runner_seams.h"
#include "tests/runner/runner_fixture.h"

namespace game {
namespace {

using namespace runner_testing;

sy::WorldOptions DevKeys() {
  sy::WorldOptions o;
  o.devKeys = true;
  return o;
}

class RunnerMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p = MakeRunnerRig(w);
    w.Tick(kStep);
  }
  // Running on road `type` from its centre line; the 1 s run-in tweens are over.
  void StartRun(int type) {
    const float mid = ModeChangeManager::MidOf(type);
    p.root->SetPosition({mid, 0, 0});
    car = w.CreateNode("Car");
    car->SetPosition({mid + 10, 0, -40});
    p.runner->ChangeRunnerMode(false, type, {mid, 0, 0}, car, mid);
    RunSeconds(w, 1.05f);
  }
  float X() const { return p.root->position().x; }
  // Sideways distance of the frame in which the pointer moves `px` from where it was pressed.
  float SwipeStep(float px, float dt = kStep) {
    PointerDown(w, 300);
    w.Tick(dt);
    const float before = X();
    PointerMove(w, 300 + px);
    w.Tick(dt);
    return X() - before;
  }

  sy::World w{DevKeys()};
  RunnerRig p;
  sy::Node* car = nullptr;
};

TEST_F(RunnerMoveTest, SwipeValueScalesWithTheScreenAndIsCapped) {
  struct Case {
    int screen;
    float px;
    float s;
  };
  for (const Case c : {Case{1500, 20, 10}, Case{750, 20, 20}, Case{750, 200, 50},
                       Case{750, -200, -50}, Case{1080, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.screen) + " px screen, " + std::to_string(c.px) + " px");
    w.input().SetScreenSize(c.screen, 2000);
    StartRun(1);
    EXPECT_NEAR(SwipeStep(c.px), c.s * kStep, 1e-4f);
    PointerUp(w, 300 + c.px);
    w.Tick(kStep);
  }
}

TEST_F(RunnerMoveTest, TheRangeEdgesStopTheSwerveAndTheCameraStaysOnTheCentreLine) {
  w.input().SetScreenSize(750, 1500);
  StartRun(1);  // centre line 30, range 21.5 .. 38.5
  EXPECT_FLOAT_EQ(p.runner->limitMin, 21.5f);
  EXPECT_FLOAT_EQ(p.runner->limitMax, 38.5f);
  // Steering right a while: the player swerves, the camera does not.
  PointerDown(w, 100);
  w.Tick(kStep);
  for (int i = 1; i <= 20; ++i) {
    PointerMove(w, 100 + 10.f * i);
    w.Tick(kStep);
    EXPECT_NEAR(p.camera->position().x, 30, 1e-3f);
  }
  EXPECT_GT(X(), 30.5f);
  PointerUp(w, 300);
  w.Tick(kStep);

  // At the right edge a right swipe does nothing, a left one moves.
  sy::Vec3 at = p.root->position();
  at.x = 38.5f;
  p.root->SetPosition(at);
  EXPECT_NEAR(SwipeStep(100), 0, 1e-6f);
  PointerUp(w, 400);
  w.Tick(kStep);
  EXPECT_LT(SwipeStep(-100), 0);
  PointerUp(w, 200);
  w.Tick(kStep);

  // A swerve that would cross the left edge in one tick ends exactly on it,
  // with the camera put back on the centre line in the same tick.
  at = p.root->position();
  at.x = 21.6f;
  p.root->SetPosition(at);
  p.camera->Translate({3, 0, 0});
  SwipeStep(-200);
  EXPECT_FLOAT_EQ(X(), 21.5f);
  EXPECT_FLOAT_EQ(p.camera->position().x, 30);
}

TEST_F(RunnerMoveTest, OnlyTheStaffAndSellingRoadsLean) {
  w.input().SetScreenSize(750, 1500);
  for (int type : {0, 1, 2}) {
    SCOPED_TRACE("road " + std::to_string(type));
    StartRun(type);
    PointerDown(w, 100);
    w.Tick(kStep);
    for (int i = 1; i <= 15; ++i) {
      PointerMove(w, 100 + 5.f * i);
      w.Tick(kStep);
    }
    const float yaw = p.render->localEulerAngles().y;
    if (type == 0) {
      EXPECT_NEAR(sy::AngleBetween(p.render->localRotation(), sy::Quat(1, 0, 0, 0)), 0, 1e-3f);
    } else {
      EXPECT_GT(yaw, 15);
      EXPECT_LE(yaw, 30.01f);
    }
    // Released: the lean eases back toward 0.
    PointerUp(w, 175);
    RunSeconds(w, 1);
    EXPECT_NEAR(sy::AngleBetween(p.render->localRotation(), sy::Quat(1, 0, 0, 0)), 0, 0.5f);
  }
}

TEST_F(RunnerMoveTest, TheSteeringRangeNarrowsByWhatTravelsBeside) {
  StartRun(1);
  p.runner->ChangeMaxMinLimite(-3, 3);
  EXPECT_FLOAT_EQ(p.runner->limitMin, 24.5f);
  EXPECT_FLOAT_EQ(p.runner->limitMax, 35.5f);
  p.runner->ChangeMaxMinLimite(0, 0);
  EXPECT_FLOAT_EQ(p.runner->limitMin, 21.5f);
  EXPECT_FLOAT_EQ(p.runner->limitMax, 38.5f);
}

// The same distance per game second at any frame rate: 72, 48 and 30 units.
TEST(RunnerForwardTest, TheAdvanceIsTheSameAtAnyFrameRate) {
  for (int type : {0, 1, 2}) {
    for (float fps : {30.f, 60.f, 144.f}) {
      SCOPED_TRACE("road " + std::to_string(type) + " at " + std::to_string(fps) + " fps");
      sy::World w;
      RunnerRig p = MakeRunnerRig(w);
      w.Tick(kStep);
      p.runner->ChangeRunnerMode(false, type, p.root->position(), nullptr, 0);
      RunSeconds(w, 1.1f);  // past the run-in tween
      const float z0 = p.root->position().z;
      const int frames = static_cast<int>(std::lround(fps));
      for (int i = 0; i < frames; ++i) w.Tick(1.f / fps);
      const float expected = RunnerPlayerMove::kSpeedBase[type] * 60;
      EXPECT_NEAR(p.root->position().z - z0, expected, expected * 0.01f);
    }
  }
}

TEST(RunnerForwardTest, ALongFrameAdvancesNoMoreThanAThirtiethOfASecond) {
  sy::World w;
  RunnerRig p = MakeRunnerRig(w);
  w.Tick(kStep);
  p.runner->ChangeRunnerMode(false, 0, p.root->position(), nullptr, 0);
  RunSeconds(w, 1.1f);
  const float z0 = p.root->position().z;
  w.Tick(0.25f);
  EXPECT_NEAR(p.root->position().z - z0, 1.2f * 2, 1e-3f);
}

TEST_F(RunnerMoveTest, TheSellingCarKeepsLevelWithThePlayer) {
  StartRun(2);
  RunSeconds(w, 0.5f);
  EXPECT_NEAR(car->position().z, p.root->position().z, 1e-3f);
  EXPECT_FLOAT_EQ(car->position().x, -2.25f + 10);
}

TEST_F(RunnerMoveTest, WhileHaltedNothingMovesAndPressesAreNotRecorded) {
  w.input().SetScreenSize(750, 1500);
  StartRun(2);
  p.runner->RunnerBack(true);
  EXPECT_FALSE(p.runner->TakesRoadContact(2));
  const sy::Vec3 at = p.root->position();
  const sy::Vec3 carAt = car->position();
  PointerDown(w, 100);
  w.Tick(kStep);
  PointerMove(w, 300);
  RunSeconds(w, 0.5f);
  EXPECT_EQ(p.root->position(), at);
  EXPECT_EQ(car->position(), carAt);
  EXPECT_FALSE(p.runner->down);
  p.runner->RunnerBack(false);
  w.Tick(kStep);
  EXPECT_GT(p.root->position().z, at.z);
}

TEST_F(RunnerMoveTest, KeyPTogglesTheFreeze) {
  StartRun(0);
  auto pressP = [&] {
    w.input().QueueKeyDown("P");
    w.Tick(kStep);
    w.input().QueueKeyUp("P");
  };
  pressP();
  EXPECT_TRUE(p.runner->p);
  const float z = p.root->position().z;
  RunSeconds(w, 0.5f);
  EXPECT_EQ(p.root->position().z, z);
  pressP();
  EXPECT_FALSE(p.runner->p);
  RunSeconds(w, 0.5f);
  EXPECT_GT(p.root->position().z, z + 30);
}

TEST(RunnerDevKeyTest, WithoutDeveloperKeysPDoesNotFreeze) {
  sy::WorldOptions o;
  o.devKeys = false;
  sy::World w(o);
  RunnerRig p = MakeRunnerRig(w);
  w.Tick(kStep);
  p.runner->ChangeRunnerMode(false, 0, p.root->position(), nullptr, 0);
  RunSeconds(w, 1.1f);
  w.input().QueueKeyDown("P");
  w.Tick(kStep);
  EXPECT_FALSE(p.runner->p);
}

TEST_F(RunnerMoveTest, RoadContactIsTakenOnlyWhileRunningOnThatRoad) {
  EXPECT_FALSE(p.runner->TakesRoadContact(0));  // idle
  StartRun(1);
  EXPECT_TRUE(p.runner->TakesRoadContact(1));
  EXPECT_FALSE(p.runner->TakesRoadContact(0));
  EXPECT_FALSE(p.runner->TakesRoadContact(2));
  p.runner->ChangeIDRKMode();
  EXPECT_FALSE(p.runner->TakesRoadContact(1));
}

TEST_F(RunnerMoveTest, TheCameraMovesToTheRunnerViewAndBack) {
  StartRun(0);
  ExpectNear(p.camera->localPosition(), RunnerPlayerMove::kRunnerCamPos);
  EXPECT_NEAR(sy::AngleBetween(p.camera->localRotation(), sy::EulerToQuat({35, 0, 0})), 0, 0.01f);
  EXPECT_NEAR(p.root->position().x, -45, 1e-4f);
  p.runner->ChangeIDRKMode();
  RunSeconds(w, 1.05f);
  ExpectNear(p.camera->localPosition(), RunnerPlayerMove::kIdleCamPos);
  EXPECT_NEAR(sy::AngleBetween(p.camera->localRotation(), sy::EulerToQuat({50, 31.5f, 0})), 0,
              0.01f);
  const float z = p.root->position().z;
  RunSeconds(w, 0.2f);
  EXPECT_EQ(p.root->position().z, z);  // idle: no advance
}

TEST_F(RunnerMoveTest, TheRunStartsFromTheStartNodeAfterTheRunIn) {
  const sy::Vec3 start{-45, 0, 200};
  p.runner->ChangeRunnerMode(false, 0, start, nullptr, -45);
  RunSeconds(w, 1.0f);
  EXPECT_NEAR(p.root->position().x, -45, 1e-3f);
  EXPECT_NEAR(p.root->position().z, 200, 1.2f * 2);
}

TEST_F(RunnerMoveTest, ThePunchSwingsAroundTheRestingScaleAndNeverGrows) {
  EXPECT_EQ(p.runner->oriScale, sy::Vec3(3.4f));
  p.runner->OnGetMoney();
  RunSeconds(w, 0.04f);
  EXPECT_NE(p.model->localScale(), sy::Vec3(3.4f));
  p.runner->OnGetMoney();  // within 0.1 s: restarts from the resting scale
  RunSeconds(w, 0.2f);
  ExpectNear(p.model->localScale(), sy::Vec3(3.4f), 1e-5f);

  // Grown for the run: a pulse punches around the scale the model rests at then.
  p.runner->ChangeModScale();
  RunSeconds(w, 1.05f);
  p.runner->OnGetMoney();
  RunSeconds(w, 0.02f);
  p.runner->OnGetMoney();
  RunSeconds(w, 0.2f);
  ExpectNear(p.model->localScale(), sy::Vec3(4), 1e-5f);
  EXPECT_EQ(p.runner->oriScale, sy::Vec3(3.4f));  // the normal scale stays recorded
}

TEST_F(RunnerMoveTest, TheRunnerPlugsItsSeamsIntoItsWorld) {
  RunnerSeams& seams = RunnerSeams::Of();
  ASSERT_TRUE(seams.runnerGetMoney);
  ASSERT_TRUE(seams.hasRunnerController);
  EXPECT_TRUE(seams.hasRunnerController(*p.root));
  EXPECT_FALSE(seams.hasRunnerController(*p.render));
  seams.runnerGetMoney();
  EXPECT_TRUE(p.runner->getMoneyTweener.IsActive());
  sy::World next;
  EXPECT_FALSE(RunnerSeams::Of().runnerGetMoney);  // a new world starts without them
}

}  // namespace
}  // namespace game
