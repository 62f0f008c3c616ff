// The selling road: every segment entered places a copy of the template
// segment one length on (or back), the water grows with them, and after the
// sell-out the copies go one a second while the scene segments get their
// buyers back.
#include <gtest/gtest.h>

#include "runner/road_control.h"
#include "runner/water_scale.h"
#include "tests/runner/runner_fixture.h"

namespace game {
namespace {

using namespace runner_testing;

// Shared by Segment and the checks on the copies, so both agree on how many children are buyers.
constexpr int kBuyers = 2;

class SellingRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p = MakeRunnerRig(w, {0, 0, 5000});  // clear of every segment
    water = w.CreateNode("Water")->AddComponent<WaterScale>();
    // Puts the water at its original scale, z 500, so the lengths expected below start from a
    // known value.
    water->BackOri();
    segments = w.CreateNode("Segments");
    templ = Segment("Template", -750);
    first = Segment("First", 0);
    w.Tick(kStep);
    // Segments answer only to a runner who is on the selling road, road 2. Without this switch the
    // direct OnTriggerEnter calls in the tests would add nothing.
    p.runner->ChangeRunnerMode(false, 2, p.root->position(), nullptr, -2.25f);
    w.Tick(kStep);
  }
  RoadControl* Segment(const char* name, float z) {
    sy::Node* n = w.CreateNode(name, segments);
    n->SetLocalPosition({0, 0, z});
    for (int i = 0; i < kBuyers; ++i) w.CreateNode("Buyer" + std::to_string(i), n);
    auto* box = n->AddComponent<sy::BoxCollider>();
    box->isTrigger = true;
    // The trigger is as long as the spacing between segments, so neighbours meet without a gap:
    // the one at z 0 covers -375 to 375.
    box->size = {20, 4, 750};
    return n->AddComponent<RoadControl>();
  }
  sy::Collider& Runner() const { return *p.root->GetComponent<sy::Collider>(); }
  // addRoad is one list shared by all segments, in the order the copies were placed, so index 0 is
  // the copy added first.
  RoadControl* Added(size_t i) const {
    return (*RoadControl::addRoad)[i]->GetComponent<RoadControl>();
  }
  float WaterZ() const { return water->node().localScale().z; }
  // The runner enters the first segment, then the two copies it adds in turn.
  void RunThroughThreeSegments() {
    // The handler is called directly, without moving the runner. Each copy places the next: the
    // segment at 0 adds one at 750, which adds 1500, which adds 2250.
    first->OnTriggerEnter(Runner());
    w.Tick(kStep);
    Added(0)->OnTriggerEnter(Runner());
    w.Tick(kStep);
    Added(1)->OnTriggerEnter(Runner());
    w.Tick(kStep);
  }

  sy::World w;
  RunnerRig p;
  WaterScale* water = nullptr;
  sy::Node* segments = nullptr;
  RoadControl* templ = nullptr;
  RoadControl* first = nullptr;
};

TEST_F(SellingRoadTest, ThreeSegmentsRunThroughAddThreeCopiesAndGrowTheWater) {
  RunThroughThreeSegments();
  ASSERT_EQ(RoadControl::addRoad->size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    sy::Node* copy = (*RoadControl::addRoad)[i];
    EXPECT_EQ(copy->parent(), segments);
    EXPECT_EQ(copy->localPosition(), sy::Vec3(0, 0, 750.f * (i + 1)));
    EXPECT_TRUE(copy->activeInHierarchy());
  }
  // Each of the three entries adds 100 to the original 500.
  EXPECT_FLOAT_EQ(WaterZ(), 800);
  // Copies never subscribe: one refresh per scene segment.
  EXPECT_EQ(RoadControl::refresh->size(), 2u);
}

TEST_F(SellingRoadTest, ASegmentSetToReversePlacesItsCopyBehind) {
  first->reverse = true;
  first->OnTriggerEnter(Runner());
  ASSERT_EQ(RoadControl::addRoad->size(), 1u);
  EXPECT_EQ((*RoadControl::addRoad)[0]->localPosition(), sy::Vec3(0, 0, -750));
}

TEST_F(SellingRoadTest, ACopyOfTheTemplateStartsWithEveryBuyerInPlace) {
  // A plain copy would inherit the hidden buyer, so the new segment has to switch its buyers on
  // again.
  templ->node().GetChild(0)->SetActive(false);  // a buyer served on the template segment
  first->OnTriggerEnter(Runner());
  sy::Node* copy = (*RoadControl::addRoad)[0];
  for (int i = 0; i < kBuyers; ++i) EXPECT_TRUE(copy->GetChild(i)->activeSelf()) << i;
}

TEST_F(SellingRoadTest, TheSellOutRemovesTheCopiesOneASecondAndRefreshesTheSceneSegments) {
  RunThroughThreeSegments();
  // Taken before the sell-out because DestoryAdd empties the shared list, and held as Refs to tell
  // which copies still exist.
  std::vector<sy::Ref<sy::Node>> copies(RoadControl::addRoad->begin(), RoadControl::addRoad->end());
  first->node().GetChild(1)->SetActive(false);  // served during the run
  templ->node().GetChild(0)->SetActive(false);

  RoadControl::DestoryAdd();
  EXPECT_TRUE(RoadControl::addRoad->empty());
  // All copies disappear from view at once; only their destruction is spread out over the next
  // seconds.
  for (const auto& c : copies) EXPECT_FALSE(c->activeSelf());
  EXPECT_TRUE(first->node().GetChild(1)->activeSelf());
  EXPECT_TRUE(templ->node().GetChild(0)->activeSelf());
  EXPECT_FLOAT_EQ(WaterZ(), 500);
  EXPECT_EQ(water->node().localScale(), WaterScale::kOriScale);

  auto alive = [&] {
    std::vector<bool> out;
    for (const auto& c : copies) out.push_back(static_cast<bool>(c));
    return out;
  };
  using B = std::vector<bool>;
  // The first copy goes on the next tick, not after a second's wait; the other two follow at
  // one-second intervals, about 1 s and 2 s later.
  w.Tick(kStep);
  EXPECT_EQ(alive(), (B{false, true, true}));
  RunSeconds(w, 1.0f);
  EXPECT_EQ(alive(), (B{false, false, true}));
  RunSeconds(w, 1.0f);
  EXPECT_EQ(alive(), (B{false, false, false}));
}

TEST_F(SellingRoadTest, AnEmptyRoadOnlyRefreshesAndResetsTheWater) {
  // Growing the water and hiding a buyer first gives the reset something to undo; otherwise the
  // checks would pass without it.
  water->AddScale();
  first->node().GetChild(0)->SetActive(false);
  RoadControl::DestoryAdd();
  EXPECT_TRUE(first->node().GetChild(0)->activeSelf());
  EXPECT_FLOAT_EQ(WaterZ(), 500);
}

TEST_F(SellingRoadTest, OnlyTheRunnerOnThisRoadAddsSegments) {
  sy::Node* crate = w.CreateNode("Crate");
  auto* box = crate->AddComponent<sy::BoxCollider>();
  first->OnTriggerEnter(*box);
  EXPECT_TRUE(RoadControl::addRoad->empty());
  // The same collider is refused once the player is idle, so being the runner is not enough
  // without the run.
  p.runner->ChangeIDRKMode();
  first->OnTriggerEnter(Runner());
  EXPECT_TRUE(RoadControl::addRoad->empty());
  EXPECT_FLOAT_EQ(WaterZ(), 500);
}

TEST_F(SellingRoadTest, RunningIntoTheSegmentsTriggerAddsACopy) {
  // Until the one-second run-in ends, its tween still moves the player and would fight the
  // position set below.
  RunSeconds(w, 1.05f);  // the run-in is over
  EXPECT_TRUE(RoadControl::addRoad->empty());
  // z 10 lies inside the first segment's trigger, and the x is the road's centre line. The later
  // 0.1 s inside it must still add just one copy.
  p.root->SetPosition({-2.25f, 0, 10});
  RunSeconds(w, 0.1f);
  EXPECT_EQ(RoadControl::addRoad->size(), 1u);
}

TEST_F(SellingRoadTest, WithoutWaterTheRoadStillGrowsAndSaysSoOnce) {
  w.Destroy(&water->node());
  w.Tick(kStep);
  first->OnTriggerEnter(Runner());
  w.Tick(kStep);
  Added(0)->OnTriggerEnter(Runner());
  RoadControl::DestoryAdd();
  // Two entries and the sell-out all look for the water, but together they leave a single line.
  EXPECT_EQ(w.log().Count(), 1u);
  EXPECT_TRUE(RoadControl::addRoad->empty());
}

}  // namespace
}  // namespace game
