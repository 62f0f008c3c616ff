// Bullet pairs objects only while a dynamic body exists; a body that turns up (or turns dynamic)
// after steps without one must still meet the scenery that was placed before it.
#include <gtest/gtest.h>

#include "engine/physics.h"
#include "engine/world.h"

namespace sy {
namespace {

struct JoinCase {
  const char* name;
  bool startsKinematic;  // the ball is there from the start, kinematic, then turns dynamic
};

class PhysicsDynamicJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(PhysicsDynamicJoin, ALateDynamicBodyMeetsEarlierScenery) {
  World world;
  world.System<PhysicsWorld>();
  Node* floor = world.CreateNode("Floor");
  floor->SetPosition({0, -0.5f, 0});
  floor->AddComponent<BoxCollider>()->size = {20, 1, 20};
  Node* zone = world.CreateNode("Zone");  // a trigger and a kinematic walker keep steps busy
  zone->AddComponent<BoxCollider>()->isTrigger = true;
  Node* walker = world.CreateNode("Walker");
  walker->AddComponent<SphereCollider>()->isTrigger = true;
  walker->AddComponent<Rigidbody>()->isKinematic = true;
  Node* ball = world.CreateNode("Ball");
  ball->SetPosition({3, 0.5f, 0});  // resting on the floor
  Rigidbody* rb = nullptr;
  if (GetParam().startsKinematic) {
    ball->AddComponent<SphereCollider>()->radius = 0.5f;
    rb = ball->AddComponent<Rigidbody>();
    rb->isKinematic = true;
  }
  for (int i = 0; i < 20; ++i) {
    walker->SetPosition({0.1f * i, 0, 0});
    world.Tick(Time::kFixedDeltaTime);
  }
  if (rb) {
    rb->isKinematic = false;
  } else {
    ball->AddComponent<SphereCollider>()->radius = 0.5f;
    ball->AddComponent<Rigidbody>();
  }
  for (int i = 0; i < 150; ++i) world.Tick(Time::kFixedDeltaTime);
  EXPECT_NEAR(ball->position().y, 0.5f, 0.05f);  // on the floor, not through it
}

INSTANTIATE_TEST_SUITE_P(Physics, PhysicsDynamicJoin,
                         ::testing::Values(JoinCase{"Added", false},
                                           JoinCase{"TurnedDynamic", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sy
