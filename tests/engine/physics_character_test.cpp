// Kinematic character moves: a walker blocked by solid colliders, sliding
// along them, never through them, and free to walk over the ground, through
// triggers and out of what it already stands in.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/physics.h"

namespace sy {
namespace {

// The walker: the player's shape, a 1.4 x 3.2 x 1.4 box standing on y = 0.
constexpr float kHalf = 0.7f;

class CharacterTest : public ::testing::Test {
 public:
  CharacterTest() {
    walker = world.CreateNode("Walker");
    shape = walker->AddComponent<BoxCollider>();
    shape->center = {0, 1.6f, 0};
    shape->size = {2 * kHalf, 3.2f, 2 * kHalf};
    walker->AddComponent<Rigidbody>()->isKinematic = true;
    // The ground the walker stands on, flush with its feet.
    Wall("Ground", {0, -0.5f, 0}, {200, 1, 200});
  }

  BoxCollider* Wall(const char* name, Vec3 pos, Vec3 size, Quat rotation = Quat(1, 0, 0, 0),
                    Node* parent = nullptr) {
    Node* n = world.CreateNode(name, parent);
    n->SetPosition(pos);
    n->SetRotation(rotation);
    auto* b = n->AddComponent<BoxCollider>();
    b->size = size;
    return b;
  }
  // One walk step as the idle controller does it: resolve, then move.
  Vec3 Walk(Vec3 delta) {
    const Vec3 d = physics().MoveKinematic(*shape, delta);
    walker->Translate(d);
    return d;
  }
  PhysicsWorld& physics() { return world.System<PhysicsWorld>(); }

  World world;
  Node* walker;
  BoxCollider* shape;
};

TEST_F(CharacterTest, FreeWalkOnTheGroundIsUnchanged) {
  const Vec3 d = Walk({0.36f, 0, -0.2f});
  EXPECT_FLOAT_EQ(d.x, 0.36f);
  EXPECT_FLOAT_EQ(d.z, -0.2f);
}

TEST_F(CharacterTest, StopsAtAWallHeadOn) {
  Wall("Wall", {0, 1.5f, 5}, {10, 3, 1});  // near face at z = 4.5
  for (int i = 0; i < 40; ++i) Walk({0, 0, 0.36f});
  const float z = walker->position().z;
  EXPECT_LT(z + kHalf, 4.5f);
  EXPECT_GT(z + kHalf, 4.5f - 0.05f);
  EXPECT_NEAR(walker->position().x, 0, 1e-4f);
  EXPECT_LT(glm::length(Walk({0, 0, 0.36f})), 1e-3f);
  // Backing off is free.
  EXPECT_FLOAT_EQ(Walk({0, 0, -0.36f}).z, -0.36f);
}

TEST_F(CharacterTest, SlidesAlongAWallAtAnAngle) {
  Wall("Wall", {0, 1.5f, 3}, {40, 3, 1});  // near face at z = 2.5
  const Vec3 dir = glm::normalize(Vec3(1, 0, 2));
  for (int i = 0; i < 30; ++i) Walk(dir * 0.5f);
  const Vec3 p = walker->position();
  EXPECT_LT(p.z + kHalf, 2.5f);
  EXPECT_GT(p.z + kHalf, 2.45f);
  // The whole sideways part of the walk is kept: 30 x 0.5 x 1/sqrt(5).
  EXPECT_NEAR(p.x, 15 / std::sqrt(5.f), 0.01f);
}

TEST_F(CharacterTest, SlidesAlongARotatedWall) {
  // A wall at 45 degrees across the walk deflects the walker along it.
  const Quat turn = glm::angleAxis(glm::radians(45.f), Vec3(0, 1, 0));
  Wall("Wall", {0, 1.5f, 4}, {20, 3, 0.5f}, turn);
  for (int i = 0; i < 20; ++i) Walk({0, 0, 0.4f});
  const Vec3 p = walker->position();
  const Vec3 normal = turn * Vec3(0, 0, 1);
  // Still on the near side, clear of the wall, and well along it.
  EXPECT_LT(glm::dot(p - Vec3(0, 0, 4), normal), -0.25f);
  EXPECT_LT(p.x, -2);
  for (const Collider* c :
       physics().OverlapBox(p + Vec3(0, 1.6f, 0), {kHalf, 1.6f, kHalf}, Quat(1, 0, 0, 0), false))
    EXPECT_NE(c->node().name(), "Wall");
}

TEST_F(CharacterTest, CannotCrossAThinFenceAtAnySpeed) {
  Wall("Fence", {0, 1, 3}, {10, 2, 0.02f});
  for (const float step : {0.36f, 5.f, 500.f}) {
    walker->SetPosition({0, 0, 0});
    Walk({0, 0, step});
    Walk({0, 0, step});
    EXPECT_LT(walker->position().z + kHalf, 3) << "step " << step;
  }
}

TEST_F(CharacterTest, StopsInACornerWithoutSlippingThrough) {
  Wall("North", {0, 1.5f, 3}, {10, 3, 1});
  Wall("East", {3, 1.5f, 0}, {1, 3, 10});
  for (int i = 0; i < 40; ++i) Walk(glm::normalize(Vec3(1, 0, 1)) * 0.5f);
  const Vec3 p = walker->position();
  EXPECT_LT(p.x + kHalf, 2.5f);
  EXPECT_LT(p.z + kHalf, 2.5f);
  EXPECT_GT(p.x + kHalf, 2.4f);
  EXPECT_GT(p.z + kHalf, 2.4f);
}

// What lies in the path decides whether the walker stops before it.
struct PathCase {
  const char* name;
  // Builds the thing across the walk at z = 3 (near face at about 2.5).
  void (*build)(CharacterTest& t);
  bool blocks;
};

class PathContents : public CharacterTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathContents, BlocksOnlySolidsOfSceneryAndOtherKinematicBodies) {
  GetParam().build(*this);
  for (int i = 0; i < 20; ++i) Walk({0, 0, 0.5f});
  const float front = walker->position().z + kHalf;
  if (GetParam().blocks)
    EXPECT_LT(front, 2.5f);
  else
    EXPECT_NEAR(front, 10 + kHalf, 1e-3f);
}

const PathCase kPaths[] = {
    {"SolidScenery",
     [](CharacterTest& t) {
       t.Wall("W", {0, 1.5f, 3}, {10, 3, 1});
     },
     true},
    {"Trigger",
     [](CharacterTest& t) {
       t.Wall("W", {0, 1.5f, 3}, {10, 3, 1})->isTrigger = true;
     },
     false},
    {"DisabledCollider",
     [](CharacterTest& t) {
       t.Wall("W", {0, 1.5f, 3}, {10, 3, 1})->SetEnabled(false);
     },
     false},
    {"InactiveObject",
     [](CharacterTest& t) {
       t.Wall("W", {0, 1.5f, 3}, {10, 3, 1})->node().SetActive(false);
     },
     false},
    {"OtherKinematicBody",
     [](CharacterTest& t) {
       t.Wall("W", {0, 1.5f, 3}, {10, 3, 1})->node().AddComponent<Rigidbody>()->isKinematic = true;
     },
     true},
    {"DynamicBodyIsPushedNotWalkedAround",
     [](CharacterTest& t) {
       auto* rb = t.Wall("W", {0, 0.25f, 3}, {1, 0.5f, 1})->node().AddComponent<Rigidbody>();
       rb->useGravity = false;
     },
     false},
    {"PartOfTheWalkersOwnBody",
     [](CharacterTest& t) {
       // Something carried in front of the walker, e.g. a stack in the hands.
       t.Wall("Carried", {0, 1.5f, 2}, {1, 1, 1}, Quat(1, 0, 0, 0), t.walker);
     },
     false},
    {"LowStepUnderTheFeet",
     [](CharacterTest& t) {
       t.Wall("W", {0, 0.1f, 3}, {10, 0.2f, 1});
     },
     false},
    {"KneeHighBox",
     [](CharacterTest& t) {
       t.Wall("W", {0, 0.4f, 3}, {10, 0.8f, 1});
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(Physics, PathContents, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CharacterTest, WalksOutOfASolidItStandsIn) {
  // An entrance turned solid around the walker must not trap it.
  Wall("Gate", {0, 1.5f, 0}, {4, 3, 4});
  for (int i = 0; i < 10; ++i) Walk({0, 0, 0.5f});
  EXPECT_NEAR(walker->position().z, 5, 1e-3f);
}

TEST_F(CharacterTest, FollowsWallsMovedOrRemovedByTheGame) {
  BoxCollider* wall = Wall("Wall", {0, 1.5f, 3}, {10, 3, 1});
  for (int i = 0; i < 10; ++i) Walk({0, 0, 0.5f});
  EXPECT_LT(walker->position().z + kHalf, 2.5f);
  world.Destroy(&wall->node());  // an area wall opened by a showcase
  world.Tick(Time::kFixedDeltaTime);
  for (int i = 0; i < 10; ++i) Walk({0, 0, 0.5f});
  EXPECT_GT(walker->position().z, 5);
}

TEST_F(CharacterTest, ABadMoveOrAColliderOutsideTheSimulationIsSafe) {
  EXPECT_EQ(physics().MoveKinematic(*shape, Vec3(NAN, 0, 0)), Vec3(0));
  shape->SetEnabled(false);
  EXPECT_EQ(physics().MoveKinematic(*shape, Vec3(1, 0, 0)), Vec3(1, 0, 0));
}

}  // namespace
}  // namespace sy
