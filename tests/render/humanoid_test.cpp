// Characters from primitives: poses from animator parameters, and what a frame shows.
#include <gtest/gtest.h>

#include "engine/input.h"
#include "engine/render_components.h"
#include "engine/world.h"
#include "render/draw_list.h"
#include "render/humanoid_rig.h"
#include "render/offscreen.h"
#include "render/scene_collector.h"

namespace sy::render {
namespace {

// Built like a loaded scene: the animator's parameter lists are set before its Awake.
Animator* AddCharacter(World& w, std::vector<std::string> bools,
                       std::vector<std::string> floats = {}) {
  w.BeginLoad();
  Node* n = w.CreateNode("Worker");
  auto* mesh = n->AddComponent<MeshRenderer>();
  mesh->shape = PrimitiveShape::Capsule;
  mesh->size = {0.9f, 1.8f, 0.9f};
  mesh->offset = {0, 0.9f, 0};
  mesh->color = {0, 0, 1, 1};
  auto* a = n->AddComponent<Animator>();
  a->bools = std::move(bools);
  a->floats = std::move(floats);
  w.EndLoad();
  return a;
}

TEST(HumanoidPose, ParametersPickThePose) {
  struct Case {
    const char* set;
    bool (*check)(const HumanoidPose&);
  };
  const Case cases[] = {
      {"",
       [](const HumanoidPose& p) { return p.legSwing == 0 && p.armPitch == 0 && !p.collapsed; }},
      {"Hand", [](const HumanoidPose& p) { return p.armPitch < -60; }},
      {"Sit", [](const HumanoidPose& p) { return p.hipPitch == -90 && p.hipDrop > 0; }},
      {"Work", [](const HumanoidPose& p) { return p.armPitch < -40; }},
      {"Sleep", [](const HumanoidPose& p) { return p.headBow > 0 && p.bodyLean > 0; }},
      {"Die", [](const HumanoidPose& p) { return p.collapsed; }},
      {"Ragdoll", [](const HumanoidPose& p) { return p.collapsed; }},
  };
  for (const Case& c : cases) {
    World w;
    Animator* a = AddCharacter(w, {"Walk", "Hand", "Sit", "Work", "Sleep", "Die", "Ragdoll"});
    if (*c.set) a->SetBool(c.set, true);
    EXPECT_TRUE(c.check(PoseFromAnimator(*a, 0.3))) << c.set;
  }
}

TEST(HumanoidPose, WalkSwingGrowsWithSpeedAndMovesOverTime) {
  World w;
  Animator* a = AddCharacter(w, {"Walk"}, {"Speed"});
  a->SetBool("Walk", true);
  const auto maxSwing = [&](float speed) {
    a->SetFloat("Speed", speed);
    float m = 0;
    for (double t = 0; t < 2; t += 0.01)
      m = std::max(m, std::abs(PoseFromAnimator(*a, t).legSwing));
    return m;
  };
  EXPECT_EQ(maxSwing(0), 0);
  EXPECT_GT(maxSwing(1), maxSwing(0.3f));
  EXPECT_GT(maxSwing(0.3f), 1);
  // Without a Speed parameter a walk swings fully.
  World w2;
  Animator* b = AddCharacter(w2, {"Walk"});
  b->SetBool("Walk", true);
  EXPECT_NE(PoseFromAnimator(*b, 0.1).legSwing, PoseFromAnimator(*b, 0.2).legSwing);
}

// Runner roads: "Skate" on the pile, "Speed" without "Walk" is a run, and a
// served buyer's "Happy" cheer.
TEST(HumanoidPose, RunnerParametersPickThePose) {
  const auto swingRange = [](Animator& a, float HumanoidPose::*field) {
    float lo = 1e9f, hi = -1e9f;
    for (double t = 0; t < 2; t += 0.01) {
      const float v = PoseFromAnimator(a, t).*field;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    return std::pair{lo, hi};
  };
  World w;
  Animator* a = AddCharacter(w, {"Walk", "Skate", "Happy"}, {"Speed"});

  a->SetFloat("Speed", 1);
  const auto [runLo, runHi] = swingRange(*a, &HumanoidPose::legSwing);
  EXPECT_GT(runHi, 45);  // longer strides than a full walk's 38 degrees
  EXPECT_LT(runLo, -45);
  EXPECT_GT(PoseFromAnimator(*a, 0.3).bodyLean, 0);

  a->SetFloat("Speed", 0.4f);  // the tail of the site's release glide: standing
  EXPECT_EQ(swingRange(*a, &HumanoidPose::legSwing), std::pair(0.f, 0.f));

  // Skating holds a still stance with the arms out, whatever else is set.
  a->SetFloat("Speed", 1);
  a->SetBool("Walk", true);
  a->SetBool("Skate", true);
  const auto [skateLo, skateHi] = swingRange(*a, &HumanoidPose::legSwing);
  EXPECT_EQ(skateLo, skateHi);
  EXPECT_GT(swingRange(*a, &HumanoidPose::armSpread).first, 60);
  EXPECT_GT(PoseFromAnimator(*a, 0.3).hipDrop, 0);

  a->SetBool("Skate", false);
  a->SetBool("Walk", false);
  a->SetBool("Happy", true);
  EXPECT_LT(swingRange(*a, &HumanoidPose::armPitch).second, -140);  // arms up
  const auto [hopLo, hopHi] = swingRange(*a, &HumanoidPose::lift);
  EXPECT_NEAR(hopLo, 0, 0.01);  // lands between hops
  EXPECT_GT(hopHi, 0.15f);
}

TEST(HumanoidPose, UndeclaredParametersChangeNothing) {
  World w;
  Animator* a = AddCharacter(w, {"Walk"});  // no Skate, Happy or Speed in its data
  a->SetBool("Skate", true);
  a->SetBool("Happy", true);
  a->SetFloat("Speed", 1);
  const HumanoidPose p = PoseFromAnimator(*a, 0.3), idle;
  EXPECT_EQ(p.legSwing, idle.legSwing);
  EXPECT_EQ(p.armPitch, idle.armPitch);
  EXPECT_EQ(p.armSpread, idle.armSpread);
  EXPECT_EQ(p.lift, idle.lift);
}

// The drawn parts follow the pose: where the hands (skin-coloured spheres) are.
TEST(HumanoidRig, HandsShowThePose) {
  const HumanoidLook look{{0, 0, 1, 1}, {1, 0.5f, 0.5f, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}};
  const auto hands = [&](const HumanoidPose& pose) {
    DrawList list;
    EmitHumanoid(Mat4(1), 1.8f, look, pose, false, list);
    std::vector<Vec3> at;
    for (const Batch& b : list.batches())
      for (const Instance& i : b.instances)
        if (i.color == Vec4(1, 0.5f, 0.5f, 1) && glm::length(Vec3(i.model[0])) < 0.2f)
          at.emplace_back(i.model[3]);
    return at;
  };
  World w;
  Animator* a = AddCharacter(w, {"Skate", "Happy"});
  for (const Vec3& h : hands(HumanoidPose{})) EXPECT_LT(std::abs(h.x), 0.5f);
  a->SetBool("Skate", true);
  const std::vector<Vec3> out = hands(PoseFromAnimator(*a, 0.3));
  ASSERT_EQ(out.size(), 2u);
  for (const Vec3& h : out) {
    EXPECT_GT(std::abs(h.x), 0.8f);  // out to the side at shoulder height
    EXPECT_GT(h.y, 1.1f);
  }
  a->SetBool("Skate", false);
  a->SetBool("Happy", true);
  for (const Vec3& h : hands(PoseFromAnimator(*a, 0.3))) EXPECT_GT(h.y, 1.8f);  // over the head
}

TEST(HumanoidRig, ReplacesItsPlaceholderMeshWithBodyParts) {
  World w;
  AddCharacter(w, {});
  DrawList list;
  SceneCollector collector;
  collector.Collect(w, {}, CharacterPalette{}, list);
  EXPECT_EQ(collector.characterCount(), 1u);
  EXPECT_GE(list.instanceCount(), 8u);  // legs, body, arms, hands, head, eyes
  // The placeholder capsule is not drawn as such: no capsule as tall as the character.
  for (const Batch& b : list.batches())
    for (const Instance& i : b.instances) EXPECT_LT(glm::length(Vec3(i.model[1])), 1.f);
}

// Seen from the side, a standing character covers its chest height; a
// collapsed one lies below it.
TEST(HumanoidRig, CollapsedCharacterLiesOnTheGround) {
  std::string error;
  auto offscreen = Offscreen::Open(160, 160, {}, &error);
  if (!offscreen) GTEST_SKIP() << "no OpenGL context: " << error;
  for (bool dead : {false, true}) {
    World w;
    Node* cam = w.CreateNode("Camera");
    cam->SetPosition({6, 1, 0});
    cam->SetEulerAngles({0, -90, 0});  // looking along -x at the character
    cam->AddComponent<Camera>()->clearColor = {1, 1, 1, 1};
    w.CreateNode("Sun")->AddComponent<DirectionalLight>();
    Animator* a = AddCharacter(w, {"Die"});
    a->SetBool("Die", dead);
    w.input().SetScreenSize(160, 160);
    const Bitmap img = offscreen->Draw(w);
    const Camera* camera = cam->GetComponent<Camera>();
    const Vec3 chest = camera->WorldToScreenPoint({0, 1.25f, 0});
    const Vec3 floor = camera->WorldToScreenPoint({0, 0.15f, -0.6f});
    const Bitmap::Rgba c = img.AtScreen(chest.x, chest.y), f = img.AtScreen(floor.x, floor.y);
    const bool chestCovered = c.r < 200, floorCovered = f.r < 200;
    EXPECT_EQ(chestCovered, !dead) << "dead " << dead;
    EXPECT_EQ(floorCovered, dead) << "dead " << dead;
  }
}

}  // namespace
}  // namespace sy::render
