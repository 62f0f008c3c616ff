// Idle-mode walking in a small slice (start-up object, HUD with the joystick,
// upgrade panel, player with model and camera): direction relative to the
// camera, speed by upgrade level, press and release handling, the release
// glide, the camera showcase and its cancellation, money flying to a payee.
#include <gtest/gtest.h>

#include <memory>
#include "core/main_control.h"
#include "core/prefeb_need.h"
#include "core/ui_manager.h"

#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/render_components.h"
#include "engine/template_store.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "player/camera_back.h"
#include "player/player_move.h"
#include "player/ui_rocker.h"
#include "tests/game/ui_fixture.h"

namespace game {
namespace {

// One physics tick per frame keeps the arithmetic exact.
constexpr float kFrame = 0.02f;
const sy::Vec3 kCamPos{-21, 50, -32};
const sy::Vec3 kCamRot{50, 31.5f, 0};

using namespace ui_testing;

class PlayerMoveTest : public ::testing::Test {
 protected:
  void Build(int speedLevel = 0, sy::Vec3 camRot = kCamRot) {
    w->prefs().SetInt("LEVELUPLEVEL0", speedLevel);
    sy::Node* money = w->CreateNode("Money", &w->templateRoot());
    w->templates().Add("Money", money);

    w->BeginLoad();
    sy::Node* main = w->CreateNode("Main");
    auto* mc = main->AddComponent<MainControl>();
    auto* prefeb = main->AddComponent<PrefebNeed>();
    prefeb->money = {"Money"};
    sy::Node* hud = w->CreateNode("HUD");
    auto* ui = hud->AddComponent<UI_Manager>();
    sy::Node* canvas = w->CreateNode("Canvas", hud);
    canvas->AddComponent<sy::Canvas>();
    canvas->AddComponent<sy::RectTransform>();
    w->CreateNode("UICamera", canvas)->AddComponent<sy::Camera>();
    sy::Node* btn = w->CreateNode("Button", canvas);
    AddRect(btn, {300, -600}, {200, 200});
    btn->AddComponent<sy::Image>();
    btn->AddComponent<sy::Button>();
    sy::Node* stick = w->CreateNode("Joystick", canvas);
    AddRect(stick, {0, 0}, {1080, 1920});
    stick->AddComponent<UI_Rocker>();
    for (const char* name : {"Base", "Knob"}) {
      sy::Node* c = w->CreateNode(name, stick);
      AddRect(c, {0, 0}, {120, 120});
      c->SetActive(false);
    }

    player = w->CreateNode("PlayerRoot");
    player->SetTag("Player");
    move = player->AddComponent<PlayerMove>();
    model = w->CreateNode("render", player);
    anim = w->CreateNode("Model", model)->AddComponent<sy::Animator>();
    anim->bools = {"Player", "Walk"};
    anim->floats = {"Speed"};
    w->CreateNode("Hand", player);
    camera = w->CreateNode("Camera", player);
    camera->SetTag("MainCamera");
    camera->SetLocalPosition(kCamPos);
    camera->SetLocalEulerAngles(camRot);
    camera->AddComponent<sy::Camera>();
    camera->AddComponent<CameraBack>();
    target = w->CreateNode("Area");
    target->SetPosition({100, 0, 50});
    mc->ui = ui;
    mc->prefeb = prefeb;
    ui->UI_Control = stick;
    w->EndLoad();
    Tick();
  }

  void Tick(int frames = 1) {
    for (int i = 0; i < frames; ++i) w->Tick(kFrame);
  }
  void Down(sy::Vec2 at) {
    w->input().QueuePointerDown(Screen(at));
    Tick();
  }
  void Drag(sy::Vec2 at) {
    w->input().QueuePointerMove(Screen(at));
    Tick();
  }
  void Up(sy::Vec2 at) {
    w->input().QueuePointerUp(Screen(at));
    Tick();
  }
  // Presses at the origin and holds the finger at `at`, until walking runs.
  void StartWalking(sy::Vec2 at) {
    Down({0, 0});
    Drag(at);  // the second frame of the press starts the walk
  }
  sy::Vec3 StepOnce(sy::Vec2 at) {
    const sy::Vec3 before = player->position();
    Drag(at);
    return player->position() - before;
  }

  // A new world for each case of a table.
  void Fresh() {
    owned.reset();
    owned = std::make_unique<sy::World>();
    w = owned.get();
  }

  std::unique_ptr<sy::World> owned = std::make_unique<sy::World>();
  sy::World* w = owned.get();
  sy::Node* player = nullptr;
  sy::Node* model = nullptr;
  sy::Node* camera = nullptr;
  sy::Node* target = nullptr;
  sy::Animator* anim = nullptr;
  PlayerMove* move = nullptr;
};

sy::Vec3 GroundForward(sy::Vec3 camEuler) {
  const sy::Vec3 f = sy::EulerToQuat(camEuler) * sy::kForward;
  return glm::normalize(sy::Vec3(f.x, 0, f.z));
}

TEST_F(PlayerMoveTest, StickUpWalksAlongTheCamerasForwardOnTheGround) {
  struct Case {
    sy::Vec3 camRot;
    sy::Vec2 finger;
    sy::Vec3 (*expected)(sy::Vec3 camRot);
  };
  const Case cases[] = {
      {kCamRot, {0, 25}, [](sy::Vec3 r) { return GroundForward(r) * 0.18f; }},
      {{50, 90, 0}, {0, 25}, [](sy::Vec3) { return sy::Vec3(0.18f, 0, 0); }},
      {{30, 180, 0}, {25, 0}, [](sy::Vec3) { return sy::Vec3(-0.18f, 0, 0); }},
      {kCamRot,
       {-25, 0},
       [](sy::Vec3 r) {
         const sy::Vec3 f = GroundForward(r);
         return sy::Vec3(-f.z, 0, f.x) * 0.18f;  // screen left: the camera's left
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.camRot.y);
    Fresh();
    Build(0, c.camRot);
    StartWalking(c.finger);
    for (int i = 0; i < 3; ++i) {
      const sy::Vec3 step = StepOnce(c.finger);
      EXPECT_NEAR(glm::distance(step, c.expected(c.camRot)), 0, 1e-4f)
          << step.x << " " << step.y << " " << step.z;
    }
  }
}

TEST_F(PlayerMoveTest, SpeedGrowsWithTheFirstUpgrade) {
  const std::pair<int, float> cases[] = {{0, 0.18f}, {3, 0.21f}, {20, 0.38f}};
  for (auto [level, perTick] : cases) {
    SCOPED_TRACE(level);
    Fresh();
    Build(level);
    EXPECT_NEAR(move->MoveSpeed(), 0.36f + 0.02f * level, 1e-6f);
    StartWalking({0, 25});
    EXPECT_NEAR(glm::length(StepOnce({0, 25})), perTick, 1e-4f);
  }
}

TEST_F(PlayerMoveTest, AOneFrameTapDoesNotWalkButEndsWithTheGlide) {
  Build();
  const sy::Vec3 start = player->position();
  Down({0, 0});
  Up({0, 0});
  Tick(5);
  EXPECT_EQ(player->position(), start);
  EXPECT_FALSE(move->move);
  EXPECT_FALSE(anim->GetBool("Walk"));
  EXPECT_TRUE(anim->GetBool("Player"));
}

TEST_F(PlayerMoveTest, TheModelTurnsTowardsTheWalk) {
  Build(0, {50, 0, 0});
  StartWalking({25, 0});  // screen right = world +x with an unturned camera
  StepOnce({25, 0});
  const float first = (model->rotation() * sy::kForward).x;
  EXPECT_GT(first, 0.1f);  // one tick turns a fifth of the way
  EXPECT_LT(first, 0.5f);
  Tick(60);
  StepOnce({25, 0});
  EXPECT_NEAR(glm::distance(model->rotation() * sy::kForward, sy::Vec3(1, 0, 0)), 0, 1e-3f);
  EXPECT_TRUE(anim->GetBool("Walk"));
  EXPECT_NEAR(anim->GetFloat("Speed"), 1, 1e-3f);
}

TEST_F(PlayerMoveTest, ReleaseGlidesSpeedToZeroInHalfASecondAndANewPressStopsIt) {
  Build();
  StartWalking({0, 25});
  Tick(60);
  ASSERT_NEAR(anim->GetFloat("Speed"), 1, 1e-3f);
  Up({0, 25});  // this frame's physics tick still walks; nothing after it
  const sy::Vec3 at = player->position();
  EXPECT_FALSE(anim->GetBool("Walk"));
  Tick(12);  // 0.26 s into the glide: out-quad has covered about three quarters
  const float mid = anim->GetFloat("Speed");
  EXPECT_GT(mid, 0.1f);
  EXPECT_LT(mid, 0.4f);
  EXPECT_EQ(player->position(), at);  // the character keeps its place
  EXPECT_TRUE(move->slowDown.IsActive());
  Down({0, 0});
  EXPECT_TRUE(move->slowDown.IsActive());  // not on the press's first frame
  const float held = anim->GetFloat("Speed");
  Drag({0, 0});  // the second frame stops the glide where it is
  EXPECT_FALSE(move->slowDown.IsActive());
  EXPECT_FLOAT_EQ(anim->GetFloat("Speed"), held);  // stopped where it was
  Tick(30);
  // Walking with a centred stick writes its strength again; the glide is gone.
  EXPECT_LT(anim->GetFloat("Speed"), 0.01f);
  Up({0, 0});
  Tick(30);
  EXPECT_NEAR(anim->GetFloat("Speed"), 0, 1e-6f);
}

TEST_F(PlayerMoveTest, ADragReleasedOverAControlStillStopsTheWalk) {
  Build();
  w->input().QueueTouch(1, sy::TouchPhase::Began, Screen({0, 0}));
  Tick();
  w->input().QueueTouch(1, sy::TouchPhase::Moved, Screen({0, 25}));
  Tick();
  ASSERT_TRUE(move->move);
  w->input().QueueTouch(1, sy::TouchPhase::Moved, Screen({300, -600}));
  Tick();
  ASSERT_TRUE(*UI_Manager::InUI);
  w->input().QueueTouch(1, sy::TouchPhase::Ended, Screen({300, -600}));
  Tick();
  EXPECT_FALSE(move->move);
  EXPECT_FALSE(anim->GetBool("Walk"));
  // A later press off the controls walks normally.
  const sy::Vec3 at = player->position();
  Tick(10);
  EXPECT_EQ(player->position(), at);
  StartWalking({0, 25});
  EXPECT_GT(glm::length(StepOnce({0, 25})), 0.1f);
}

TEST_F(PlayerMoveTest, AShowcaseWaitsFliesLooksAndReturnsInThreeAndAHalfSeconds) {
  Build();
  move->cTarTrans.push_back(target);
  Tick();  // detected at this physics tick
  EXPECT_TRUE(move->limitMove);
  EXPECT_TRUE(move->isWaitCamera);
  Tick(24);  // 0.5 s later the camera leaves
  EXPECT_EQ(camera->parent(), player);
  Tick(2);
  EXPECT_EQ(camera->parent(), nullptr);
  EXPECT_FALSE(move->isWaitCamera);
  EXPECT_NEAR(glm::distance(move->cLPos, kCamPos), 0, 1e-3f);
  Tick(52);  // 1.56 s: landed and looking
  EXPECT_NEAR(glm::distance(camera->position(), sy::Vec3(88, 32.44f, 29)), 0, 1e-3f);
  EXPECT_NEAR(glm::distance(camera->eulerAngles(), kCamRot), 0, 1e-2f);  // view angle kept
  Tick(50);                                                              // 2.56 s: returning
  EXPECT_EQ(camera->parent(), nullptr);
  EXPECT_TRUE(move->limitMove);
  Tick(50);  // 3.56 s: home and free again
  EXPECT_EQ(camera->parent(), player);
  EXPECT_NEAR(glm::distance(camera->localPosition(), kCamPos), 0, 1e-3f);
  EXPECT_FALSE(move->limitMove);
  EXPECT_TRUE(move->cTarTrans.empty());
}

TEST_F(PlayerMoveTest, TheCameraComesBackToWhereThePlayerWalkedAndTargetsQueueUp) {
  Build();
  sy::Node* second = w->CreateNode("Area2");
  second->SetPosition({-40, 0, 10});
  move->cTarTrans.push_back(target);
  move->cTarTrans.push_back(second);
  Tick();
  StartWalking({0, 25});
  Tick(177);  // 3.6 s: the first showcase is over, the walk went on
  EXPECT_EQ(camera->parent(), player);
  EXPECT_NEAR(glm::distance(camera->localPosition(), kCamPos), 0, 1e-2f);
  EXPECT_GT(glm::length(player->position()), 10);
  ASSERT_EQ(move->cTarTrans.size(), 1u);
  EXPECT_TRUE(move->limitMove);  // the second is scheduled right after
  Tick(30);
  EXPECT_EQ(camera->parent(), nullptr);
  Tick(160);
  EXPECT_TRUE(move->cTarTrans.empty());
  EXPECT_EQ(camera->parent(), player);
}

TEST_F(PlayerMoveTest, ATargetGoneBeforeTheFlightIsSkipped) {
  Build();
  sy::Node* gone = w->CreateNode("Gone");
  move->cTarTrans.push_back(gone);
  move->cTarTrans.push_back(target);
  Tick();
  w->Destroy(gone);
  Tick(30);  // the flight would have begun: nothing to show, the next target is taken
  EXPECT_EQ(camera->parent(), player);
  ASSERT_EQ(move->cTarTrans.size(), 1u);
  EXPECT_EQ(move->cTarTrans[0].get(), target);
  Tick(200);
  EXPECT_TRUE(move->cTarTrans.empty());
  EXPECT_EQ(camera->parent(), player);
}

TEST_F(PlayerMoveTest, RemovingTheControllerMidShowcaseBringsTheCameraHomeAndCancelsTheChain) {
  struct Case {
    const char* name;
    int framesBeforeRemoval;
  };
  const Case cases[] = {{"waiting", 10}, {"flying", 40}, {"looking", 90}, {"returning", 140}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Build();
    move->cTarTrans.push_back(target);
    Tick(c.framesBeforeRemoval);
    w->Destroy(move);
    Tick();
    EXPECT_EQ(camera->parent(), player);
    EXPECT_NEAR(glm::distance(camera->localPosition(), kCamPos), 0, 1e-3f);
    EXPECT_NEAR(glm::distance(camera->localEulerAngles(), kCamRot), 0, 1e-2f);
    // Nothing left over calls back into the removed controller or moves the camera.
    Tick(250);
    EXPECT_EQ(camera->parent(), player);
    EXPECT_NEAR(glm::distance(camera->localPosition(), kCamPos), 0, 1e-3f);
    // A fresh controller (the mode switch's) works as before.
    move = player->AddComponent<PlayerMove>();
    move->cTarTrans.push_back(target);
    Tick(200);
    EXPECT_TRUE(move->cTarTrans.empty());
    EXPECT_EQ(camera->parent(), player);
  }
}

TEST_F(PlayerMoveTest, PayingTicksSendOneMoneyCopyEachThatLandsAndGoesInHalfASecond) {
  Build();
  sy::Node* payee = w->CreateNode("UnlockPoint");
  payee->SetPosition({10, 0, 10});
  auto count = [&] {
    int n = 0;
    for (sy::Node* r : w->roots()) n += r->name() == "Money";
    return n;
  };
  for (int i = 0; i < 30; ++i) {
    move->OnLoseMoney(payee);
    Tick();
  }
  // Copies live 0.5 s (25 ticks): the oldest have gone, the newest fly.
  EXPECT_GE(count(), 24);
  EXPECT_LE(count(), 26);
  Tick(30);
  EXPECT_EQ(count(), 0);
  move->OnLoseMoney(payee);
  const sy::Node* copy = nullptr;
  for (sy::Node* r : w->roots())
    if (r->name() == "Money") copy = r;
  ASSERT_NE(copy, nullptr);
  EXPECT_NEAR(glm::distance(copy->position(), player->position() + sy::Vec3(0, 3, 0)), 0, 1e-4f);
  sy::Ref<sy::Node> held = const_cast<sy::Node*>(copy);
  Tick(24);
  ASSERT_TRUE(held);
  EXPECT_NEAR(glm::distance(held->position(), sy::Vec3(10, -1, 10)), 0, 0.1f);
  move->OnLoseMoney(nullptr);  // nothing to fly to
}

}  // namespace
}  // namespace game
