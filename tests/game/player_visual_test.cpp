// Small look helpers: labels facing the camera, scrolling textures, objects
// hidden when the scene begins.
#include <gtest/gtest.h>

#include "engine/render_components.h"
#include "engine/world.h"
#include "player/awake_set_active.h"
#include "player/mat_offset.h"
#include "player/ui_look_at_camera.h"

namespace game {
namespace {

TEST(PlayerVisual, LabelsTurnTheWayTheMainCameraLooksOrTheOppositeWay) {
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse);
    sy::World world;
    world.BeginLoad();
    sy::Node* other = world.CreateNode("Other");
    other->AddComponent<sy::Camera>();  // not the main camera
    other->SetEulerAngles({0, 90, 0});
    sy::Node* cam = world.CreateNode("Camera");
    cam->SetTag("MainCamera");
    cam->SetPosition({-21, 50, -32});
    cam->SetEulerAngles({50, 31.5f, 0});
    cam->AddComponent<sy::Camera>();
    sy::Node* holder = world.CreateNode("Desk");
    holder->SetEulerAngles({0, 200, 0});
    sy::Node* label = world.CreateNode("Label", holder);
    label->SetLocalPosition({0, 3, 0});
    auto* look = label->AddComponent<UILookAtCamera>();
    look->reverFace = reverse;
    world.EndLoad();
    world.Tick(1.f / 60);
    ASSERT_EQ(look->refCamera->node().name(), "Camera");
    EXPECT_EQ(look->mRoot.get(), label);
    const sy::Vec3 want = cam->forward() * (reverse ? -1.f : 1.f);
    EXPECT_NEAR(glm::distance(label->forward(), want), 0, 1e-4f);
    EXPECT_NEAR(glm::distance(label->up(), cam->up()), 0, 1e-4f);
    EXPECT_NEAR(glm::distance(label->position(), holder->TransformPoint({0, 3, 0})), 0, 1e-4f);
    // The camera turns: the label follows the next frame.
    cam->SetEulerAngles({20, -60, 0});
    world.Tick(1.f / 60);
    EXPECT_NEAR(glm::distance(label->forward(), cam->forward() * (reverse ? -1.f : 1.f)), 0, 1e-4f);
    // Only the label's holder turns (camera still): the label still ends facing the camera's way.
    world.Tick(1.f / 60);
    holder->SetEulerAngles({0, 35, 10});
    world.Tick(1.f / 60);
    EXPECT_NEAR(glm::distance(label->forward(), cam->forward() * (reverse ? -1.f : 1.f)), 0, 1e-4f);
    // The camera goes: the label keeps its last facing.
    world.Destroy(cam);
    world.Tick(1.f / 60);
    world.Tick(1.f / 60);
  }
}

// The camera hangs under a rig that follows the player: a turn of the rig alone turns the
// labels, the frame after it and again after a quiet frame.
TEST(PlayerVisual, LabelsFollowACameraTurnedByItsRig) {
  sy::World world;
  world.BeginLoad();
  sy::Node* rig = world.CreateNode("Rig");
  sy::Node* cam = world.CreateNode("Camera", rig);
  cam->SetTag("MainCamera");
  cam->SetLocalEulerAngles({50, 0, 0});
  cam->AddComponent<sy::Camera>();
  sy::Node* label = world.CreateNode("Label");
  label->AddComponent<UILookAtCamera>();
  world.EndLoad();
  const auto facesCamera = [&] { return glm::distance(label->forward(), cam->forward()) < 1e-4f; };
  world.Tick(1.f / 60);
  EXPECT_TRUE(facesCamera());
  for (const float yaw : {30.f, -75.f}) {
    rig->SetEulerAngles({0, yaw, 0});
    world.Tick(1.f / 60);
    EXPECT_TRUE(facesCamera()) << yaw;
    world.Tick(1.f / 60);
  }
}

TEST(PlayerVisual, TexturesScrollNineTenthsPerSecondAlongTheirSecondAxis) {
  for (bool inverse : {false, true}) {
    SCOPED_TRACE(inverse);
    sy::World world;
    sy::Node* belt = world.CreateNode("Belt");
    auto* mesh = belt->AddComponent<sy::MeshRenderer>();
    belt->AddComponent<MatOffset>()->isInverse = inverse;
    world.Tick(0);  // Start takes the renderer
    for (int i = 0; i < 100; ++i) world.Tick(0.02f);
    EXPECT_NEAR(mesh->textureOffset.x, 0, 1e-6f);
    EXPECT_NEAR(mesh->textureOffset.y, inverse ? -1.8f : 1.8f, 1e-3f);
  }
  sy::World bare;  // no renderer: time still runs, nothing else happens
  auto* lone = bare.CreateNode("Lone")->AddComponent<MatOffset>();
  for (int i = 0; i < 10; ++i) bare.Tick(0.1f);
  EXPECT_NEAR(lone->time, 1, 1e-4f);
}

TEST(PlayerVisual, AnotherObjectIsHiddenBeforeTheFirstFrame) {
  sy::World world;
  world.BeginLoad();
  sy::Node* tip = world.CreateNode("Tip");
  auto* hider = world.CreateNode("Hider")->AddComponent<AwakeSetActive>();
  hider->another = tip;
  world.CreateNode("Nobody")->AddComponent<AwakeSetActive>();  // nothing set: skipped
  world.EndLoad();
  EXPECT_TRUE(tip->activeSelf());
  world.Tick(1.f / 60);
  EXPECT_FALSE(tip->activeSelf());
}

}  // namespace
}  // namespace game
