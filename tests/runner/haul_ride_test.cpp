// The end of the item road: the end trigger, which fires once for the running
// runner (also when its contact is missed), and the ride to the site that
// follows it, step by step on its timeline.
#include <gtest/gtest.h>

#include <vector>

#include "runner/ride_to_site.h"
#include "tests/runner/haul_fixture.h"

namespace game {
namespace {

using namespace haul_testing;

constexpr float kFarAhead = 5000;  // the runner never gets there by itself

class HaulEnd : public ::testing::Test {
 protected:
  void Build(float endZ) {
    MakeEndLayout(w, "EndLayout", endZ);
    h = BuildHaulWorld(w, "EndLayout");
  }
  std::vector<ItemControl*> Carry(int n) {
    std::vector<ItemControl*> items;
    for (int i = 0; i < n; ++i) {
      items.push_back(MakeItem(w, ItemType::ori));
      items.back()->onFoot = true;
      h.foot->OnGetItem(items.back());
    }
    return items;
  }
  sy::Collider& RunnerBox() { return *h.player().root->GetComponent<sy::Collider>(); }
  bool GateShown() const { return h.layout()->GetChild(2)->activeSelf(); }

  sy::World w;
  HaulWorld h;
};

TEST_F(HaulEnd, TheRunnerFiresTheEndOnceAndTheStackGoesIntoTheCar) {
  Build(kFarAhead);
  EnterItemRoad(w, h);
  const std::vector<ItemControl*> items = Carry(2);
  ASSERT_EQ(h.end()->finishCar(), h.car);

  h.end()->OnTriggerEnter(RunnerBox());
  ExpectEndFired(h, 2);

  h.player().runner->back = false;  // even with the runner running again
  ItemControl* late = Carry(1)[0];
  h.end()->OnTriggerEnter(RunnerBox());
  EXPECT_EQ(late->node().parent(), &h.foot->node());
  EXPECT_EQ(h.car->Count(), 2);
}

struct ContactCase {
  const char* what;
  bool player;  // the contact is the runner's own collider
  bool back;    // the player has come back to the site again
  bool halted;
};

class HaulEndContacts : public HaulEnd, public ::testing::WithParamInterface<ContactCase> {};

TEST_P(HaulEndContacts, OnlyTheRunnerRunningTheItemRoadEndsIt) {
  const ContactCase c = GetParam();
  Build(kFarAhead);
  EnterItemRoad(w, h);
  if (c.back) {
    h.r.manager->ChangeMode(GameMode::idrk, 0, nullptr);
    RunSeconds(w, 1);
  }
  h.player().runner->back = c.halted;
  Carry(1);
  sy::Node* staff = w.CreateNode("Staff");
  auto* staffBox = staff->AddComponent<sy::BoxCollider>();
  h.end()->OnTriggerEnter(c.player ? RunnerBox() : *staffBox);
  EXPECT_FALSE(h.end()->used()) << c.what;
  EXPECT_TRUE(GateShown());
  EXPECT_EQ(h.car->Count(), 0);
  EXPECT_EQ(h.foot->ItemNum(), 1);
}

INSTANTIATE_TEST_SUITE_P(Ignored, HaulEndContacts,
                         ::testing::Values(ContactCase{"not the player", false, false, false},
                                           ContactCase{"idle player", true, true, false},
                                           ContactCase{"halted runner", true, false, true}));

TEST_F(HaulEnd, AMissedContactStillEndsTheRunOnceTheRunnerPassesTheEnd) {
  Build(100);
  EnterItemRoad(w, h);
  // No volume: only the runner's z can tell.
  h.end()->node().GetComponent<sy::Collider>()->SetEnabled(false);
  const float endZ = h.end()->node().position().z;
  ASSERT_TRUE(RunUntil(
      w, [&] { return h.end()->used(); }, 3));
  EXPECT_GE(h.player().root->position().z, endZ);
  EXPECT_LT(h.player().root->position().z, endZ + 3);
  EXPECT_TRUE(h.player().runner->back);
}

TEST_F(HaulEnd, AnEndBehindTheRunnerNeverFires) {
  Build(-250);  // behind the start, and behind the site the runner comes from
  h.layout();
  EnterItemRoad(w, h);
  h.end()->node().GetComponent<sy::Collider>()->SetEnabled(false);
  RunSeconds(w, 2);
  EXPECT_FALSE(h.end()->used());
  EXPECT_FALSE(h.player().runner->back);
}

TEST_F(HaulEnd, TheRideTakesThePlayerBackAndReturnsToIdleAfter4Point5Seconds) {
  Build(kFarAhead);
  EnterItemRoad(w, h);
  RunSeconds(w, 0.2f);  // the model has grown to its runner scale
  RunnerRig& p = h.player();
  const std::vector<ItemControl*> items = Carry(3);
  const sy::Vec3 normalScale = p.runner->oriScale;
  ASSERT_NE(p.model->localScale(), normalScale);
  const sy::Vec3 rootLocal = p.root->localPosition();
  const float rigZ = p.rig->localPosition().z;
  const float carZ = h.carNodes.body->localPosition().z;
  const double start = w.time().time;
  const auto since = [&] { return static_cast<float>(w.time().time - start); };

  h.end()->OnTriggerEnter(RunnerBox());
  PointerDown(w, 500);  // swipes during the ride change nothing
  RunSeconds(w, 0.45f);
  PointerMove(w, 900);
  RunSeconds(w, 0.6f);  // boarded: on the seat, three quarters of the normal scale
  ExpectNear(p.model->position(), h.carNodes.seat->position(), 0.05f);
  ExpectNear(p.model->localScale(), normalScale * 0.75f, 0.02f);
  EXPECT_FALSE(p.model->GetChild(0)->activeSelf());

  ASSERT_TRUE(RunUntil(
      w, [&] { return h.mode() == GameMode::idrk; }, 6));
  // Six steps, each starting one tween pass after the one before.
  EXPECT_GE(since(), RideToSite::kToIdle);
  EXPECT_LE(since(), RideToSite::kToIdle + 6 * kStep + 1e-3f);
  EXPECT_FALSE(p.runner->back);
  ExpectNear(p.root->localPosition(), rootLocal);  // the runner never ran during the ride
  EXPECT_NEAR(p.rig->localPosition().z, rigZ + RideToSite::kDriveZ - carZ - RideToSite::kBackOff,
              1e-3f);
  EXPECT_EQ(h.car->Count(), 0);
  ASSERT_EQ(h.station->ItemNum(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(PileOf(&h.station->node())->GetChild(i), &items[i]->node());
  EXPECT_TRUE(p.model->GetChild(0)->activeSelf());
  ExpectNear(p.model->localScale(), normalScale);
  ExpectNear(p.model->localPosition(), {0, 0, 0});

  const double idleAt = w.time().time;
  ASSERT_TRUE(RunUntil(
      w,
      [&] {
        return std::abs(glm::dot(h.carNodes.body->localRotation(), sy::EulerToQuat({0, 180, 0}))) >
               1 - 1e-6f;
      },
      2));
  EXPECT_NEAR(w.time().time - idleAt, RideToSite::kCarBack, 2 * kStep + 1e-3f);
  EXPECT_NEAR(h.carNodes.body->localPosition().z, carZ, 1e-3f);
  RunSeconds(w, 1);
  ExpectNear(p.model->localScale(), normalScale);
  EXPECT_EQ(p.model->localRotation(), sy::Quat(1, 0, 0, 0));
}

TEST_F(HaulEnd, AnEmptyStackStillRidesBack) {
  Build(kFarAhead);
  EnterItemRoad(w, h);
  h.end()->OnTriggerEnter(RunnerBox());
  EXPECT_TRUE(h.player().runner->back);
  ASSERT_TRUE(RunUntil(
      w, [&] { return h.mode() == GameMode::idrk; }, 5));
  EXPECT_EQ(h.station->ItemNum(), 0);
  EXPECT_FALSE(h.player().animator->GetBool("Skate"));
}

TEST_F(HaulEnd, WithoutACarTheRunStillEndsAndTheHaulStaysOnTheFoot) {
  Build(kFarAhead);
  w.Destroy(h.car);
  w.Tick(kStep);
  EnterItemRoad(w, h);  // a fresh layout whose trigger finds no car
  ASSERT_EQ(h.end()->finishCar(), nullptr);
  Carry(2);
  const size_t logged = w.log().Count();
  h.end()->OnTriggerEnter(RunnerBox());
  EXPECT_GT(w.log().Count(), logged);
  ASSERT_TRUE(RunUntil(
      w, [&] { return h.mode() == GameMode::idrk; }, 5));
  EXPECT_EQ(h.foot->ItemNum(), 2);
}

}  // namespace
}  // namespace game
