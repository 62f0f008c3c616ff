// What a step notices: moves of a collider's node or of an ancestor, field writes, turns, and
// slow approaches over many steps must give the events a fresh world would give for the same
// placement, step by step; a step where nothing changed keeps the overlaps and their Stays.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/physics.h"

namespace sy {
namespace {

class InsideFlag : public Component {
 public:
  int inside = 0;  // Enters minus Exits
  int stays = 0;
  void OnTriggerEnter(Collider&) override { ++inside; }
  void OnTriggerStay(Collider&) override { ++stays; }
  void OnTriggerExit(Collider&) override { --inside; }
};
SY_COMPONENT(InsideFlag);

// A kinematic body B (a solid unit box at the origin, carrying the flag) and a trigger T beside
// it, under a parent P.
struct Pair {
  Node* b;
  Node* t;
  Node* p;
};
Pair Build(World& w) {
  Pair s;
  s.b = w.CreateNode("B");
  s.b->AddComponent<InsideFlag>();
  s.b->AddComponent<BoxCollider>();
  s.b->AddComponent<Rigidbody>()->isKinematic = true;
  s.p = w.CreateNode("P");
  s.t = w.CreateNode("T", s.p);
  s.t->SetLocalPosition({3, 0, 0});
  s.t->AddComponent<BoxCollider>()->isTrigger = true;
  return s;
}

struct ChangeCase {
  const char* name;
  std::function<void(const Pair&, int step)> apply;  // the placement of step `step`, absolute
};

class PhysicsChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(PhysicsChange, EventsMatchAFreshWorldEveryStep) {
  World world;
  const Pair s = Build(world);
  auto& physics = world.System<PhysicsWorld>();
  for (int i = 0; i < 5; ++i) physics.FixedStep(Time::kFixedDeltaTime);  // settled, all apart
  for (int step = 0; step < 60; ++step) {
    GetParam().apply(s, step);
    physics.FixedStep(Time::kFixedDeltaTime);
    const int inside = s.b->GetComponent<InsideFlag>()->inside;

    World fresh;
    const Pair f = Build(fresh);
    GetParam().apply(f, step);
    fresh.System<PhysicsWorld>().FixedStep(Time::kFixedDeltaTime);
    const int expected = f.b->GetComponent<InsideFlag>()->inside;
    ASSERT_EQ(inside, expected) << "step " << step;
  }
  // Every case goes in and comes out again at least once.
  EXPECT_EQ(s.b->GetComponent<InsideFlag>()->inside, 0);
}

float Wave(int step) {  // 0 .. 1 .. 0 over 60 steps, in uneven steps
  const float x = static_cast<float>(step) / 59.f;
  return x < 0.5f ? x * x * 4 : (1 - x) * (1 - x) * 4;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PhysicsChange,
    ::testing::Values(ChangeCase{"TriggerMovedByCode",
                                 [](const Pair& s, int i) {
                                   s.t->SetLocalPosition({3 - 2.3f * Wave(i), 0, 0});
                                 }},
                      ChangeCase{"BodyMovedByCode",
                                 [](const Pair& s, int i) {
                                   s.b->SetPosition({2.3f * Wave(i), 0, 0});
                                 }},
                      ChangeCase{"ParentMoved",
                                 [](const Pair& s, int i) {
                                   s.p->SetPosition({-2.3f * Wave(i), 0.1f, 0});
                                 }},
                      ChangeCase{"TriggerGrows",
                                 [](const Pair& s, int i) {
                                   s.t->GetComponent<BoxCollider>()->size =
                                       Vec3(1 + 4.6f * Wave(i), 1, 1);
                                 }},
                      ChangeCase{"TriggerCentreShifts",
                                 [](const Pair& s, int i) {
                                   s.t->GetComponent<BoxCollider>()->center =
                                       Vec3(-2.3f * Wave(i), 0, 0);
                                 }},
                      ChangeCase{"TriggerScaled",
                                 [](const Pair& s, int i) {
                                   s.t->SetLocalScale({1 + 4.6f * Wave(i), 1, 1});
                                 }},
                      ChangeCase{"LongTriggerTurns",
                                 [](const Pair& s, int i) {
                                   s.t->GetComponent<BoxCollider>()->size = Vec3(0.2f, 1, 4);
                                   s.t->SetLocalPosition({1.9f, 0, 0});
                                   s.t->SetLocalRotation(EulerToQuat({0, 90 * Wave(i), 0}));
                                 }},
                      // B's own collider as a trigger off its centre, on a turned and
                      // unevenly scaled top-level node that only moves.
                      ChangeCase{"TurnedScaledTriggerBodyMoves",
                                 [](const Pair& s, int i) {
                                   auto* c = s.b->GetComponent<BoxCollider>();
                                   c->isTrigger = true;
                                   c->center = Vec3(0.4f, 0.2f, -0.3f);
                                   s.b->SetLocalRotation(EulerToQuat({0, 35, 10}));
                                   s.b->SetLocalScale({1.5f, 1, 0.6f});
                                   s.b->SetPosition({2.6f * Wave(i) - 0.9f, 0, 0});
                                 }},
                      // B's own collider as a trigger on its top-level node, moved a little
                      // every step and resized on every other one (the same size written again
                      // changes nothing): a move alone must not hide a write.
                      ChangeCase{
                          "MovingTriggerBodyResized",
                          [](const Pair& s, int i) {
                            auto* c = s.b->GetComponent<BoxCollider>();
                            c->isTrigger = true;
                            s.b->SetPosition({0.5f + 0.1f * static_cast<float>(i % 3), 0, 0});
                            c->size = Vec3(1 + 4.6f * Wave(i - i % 2), 1, 1);
                          }},
                      ChangeCase{"TriggerFlagFlips",
                                 [](const Pair& s, int i) {
                                   s.t->SetLocalPosition({0.5f, 0, 0});
                                   s.t->GetComponent<BoxCollider>()->isTrigger = Wave(i) > 0.5f;
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// Steps where nothing moves keep the overlap: a Stay each, and the next change is seen.
TEST(PhysicsIdle, StillStepsKeepStaysAndSeeTheNextWrite) {
  World world;
  const Pair s = Build(world);
  s.t->SetLocalPosition({0.9f, 0, 0});
  auto& physics = world.System<PhysicsWorld>();
  auto& flag = *s.b->GetComponent<InsideFlag>();
  physics.FixedStep(Time::kFixedDeltaTime);
  ASSERT_EQ(flag.inside, 1);
  for (int i = 0; i < 10; ++i) physics.FixedStep(Time::kFixedDeltaTime);
  EXPECT_EQ(flag.stays, 10);
  s.t->GetComponent<BoxCollider>()->size = Vec3(0.1f);  // now clear of B
  physics.FixedStep(Time::kFixedDeltaTime);
  EXPECT_EQ(flag.inside, 0);
  EXPECT_EQ(flag.stays, 10);
}

}  // namespace
}  // namespace sy
