// One whole run of the item road, with physics: the runner picks items up,
// an obstacle knocks one off, the end sends the rest to the item station, and
// the game is idle again.
#include <gtest/gtest.h>

#include <algorithm>

#include "runner/obs_control.h"
#include "tests/runner/haul_fixture.h"

namespace game {
namespace {

using namespace haul_testing;

constexpr int kItems = 4;

// Items every 10 units from local z 30 on the runner's line; an obstacle
// at local z 120 at the height of the top of a full stack only; the end at 180.
void MakeHaulLayout(sy::World& w) {
  sy::Node* t = MakeEndLayout(w, "HaulLayout", 180);
  for (int i = 0; i < kItems; ++i) MakeRoadItem(w, t, {0, 0, 30.f + 10.f * i});
  sy::Node* obstacle = w.CreateNode("Obstacle", t);
  const float top = PlayerFoot::kLayer * (kItems - 1);
  obstacle->SetLocalPosition({0, top + 0.5f, 120});
  auto* box = obstacle->AddComponent<sy::BoxCollider>();
  box->isTrigger = true;
  box->size = {10, 1, 2};
  obstacle->AddComponent<ObsControl>();
}

TEST(HaulRun, AllButTheKnockedOffItemArriveOnTheItemStation) {
  sy::World w;
  MakeHaulLayout(w);
  HaulWorld h = BuildHaulWorld(w, "HaulLayout");
  EnterItemRoad(w, h);
  sy::Node* layout = h.layout();
  sy::Node* obstacle = layout->GetChild(4 + kItems);
  ASSERT_EQ(obstacle->name(), "Obstacle");

  ASSERT_TRUE(RunUntil(
      w, [&] { return h.foot->ItemNum() == kItems; }, 2));
  ASSERT_TRUE(RunUntil(
      w, [&] { return obstacle->childCount() == 1; }, 2));
  EXPECT_EQ(std::count(w.log().Lines().begin(), w.log().Lines().end(), "Lose"), 1);
  ASSERT_TRUE(RunUntil(
      w, [&] { return h.end()->used(); }, 2));
  EXPECT_EQ(h.car->Count(), kItems - 1);

  ASSERT_TRUE(RunUntil(
      w, [&] { return h.mode() == GameMode::idrk; }, 5));
  RunSeconds(w, 1.2f);  // the hop onto the pile
  EXPECT_EQ(h.station->ItemNum(), kItems - 1);
  EXPECT_EQ(h.foot->ItemNum(), 0);
  EXPECT_EQ(obstacle->childCount(), 1);  // the lost item hangs where it was knocked off
  EXPECT_EQ(h.r.manager->modeNow(), GameMode::idrk);
  EXPECT_FALSE(h.player().animator->GetBool("Skate"));
}

}  // namespace
}  // namespace game
