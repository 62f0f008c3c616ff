// The foot stack: the newest item at the bottom, the model on top with a small
// hop, closing up after a loss, "Skate" while anything is carried, the road
// pick-up that only the running runner makes, and loading into the car.
#include <gtest/gtest.h>

#include <vector>

#include "runner/item_car_control.h"
#include "tests/runner/haul_fixture.h"

namespace game {
namespace {

using namespace haul_testing;

// Puts a runner rig and its foot stack in a bare world. The tests call the stack directly and then
// step time, so heights are read at a known moment. Settled items sit 1.5 apart, with the model
// one layer above the topmost.
class FootStack : public ::testing::Test {
 protected:
  FootStack() : p(MakeRunnerRig(w)), foot(AddFoot(w, p)) {
    p.model->SetLocalScale(sy::Vec3(1));
    w.Tick(kStep);  // the hand takes its animator before the first tick
  }
  // Needs no contact and no running runner. No time passes between the n pick-ups, and the result
  // is in pick-up order, oldest first.
  std::vector<ItemControl*> PickUp(int n) {
    std::vector<ItemControl*> items;
    for (int i = 0; i < n; ++i) {
      items.push_back(MakeItem(w, ItemType::ori, nullptr, {0, 0, 5.f + i}));
      foot->OnGetItem(items.back());
    }
    return items;
  }
  float ModelY() const { return p.model->localPosition().y; }
  bool Skate() const { return p.animator->GetBool("Skate"); }

  // Declared first because p and foot are built from it, in this order, and because it must
  // outlive both.
  sy::World w;
  RunnerRig p;
  PlayerFoot* foot;
};

TEST_F(FootStack, NewestAtTheBottomAndTheModelHopsOnTop) {
  const std::vector<ItemControl*> items = PickUp(3);
  ASSERT_EQ(foot->ItemNum(), 3);
  // Child order is pick-up order and runs from the top down: with 3 items, child i settles at (2 -
  // i) * 1.5, so child 0 ends at 3.0 and child 2 at 0.
  EXPECT_EQ(foot->node().GetChild(0), &items[0]->node());

  RunSeconds(w, PlayerFoot::kSortTime + 0.02f);
  EXPECT_NEAR(items[0]->node().localPosition().y, 3.0f, 1e-3f);
  EXPECT_NEAR(items[1]->node().localPosition().y, 1.5f, 1e-3f);
  EXPECT_NEAR(items[2]->node().localPosition().y, 0.0f, 1e-3f);
  EXPECT_NEAR(ModelY(), 5.5f, 0.1f);  // the lift overshoots by 1
  RunSeconds(w, PlayerFoot::kSettle + 0.02f);
  EXPECT_NEAR(ModelY(), 4.5f, 1e-3f);
  ExpectNear(p.model->localPosition(), {0, 4.5f, 0});
}

TEST_F(FootStack, ALossClosesTheStackUpAndTheModelSinksAfter) {
  const std::vector<ItemControl*> items = PickUp(3);
  RunSeconds(w, 1);
  sy::Node* obstacle = w.CreateNode("Obstacle");
  // The count drops at once but the heights follow in stages, timed from this call: at 0.08 s item
  // 0 is still at 3.0, at 0.18 s the model is still at 4.5, and by 0.52 s all have closed up.
  items[1]->ObsTrigger(obstacle);
  EXPECT_EQ(foot->ItemNum(), 2);

  RunSeconds(w, 0.08f);  // the re-sort waits 0.1 s
  EXPECT_NEAR(items[0]->node().localPosition().y, 3.0f, 1e-3f);
  RunSeconds(w, 0.1f);  // the model waits a further 0.1 s
  EXPECT_NEAR(ModelY(), 4.5f, 1e-3f);
  RunSeconds(w, 0.34f);
  EXPECT_NEAR(items[0]->node().localPosition().y, 1.5f, 1e-3f);
  EXPECT_NEAR(items[2]->node().localPosition().y, 0.0f, 1e-3f);
  EXPECT_NEAR(ModelY(), 3.0f, 1e-3f);
}

TEST_F(FootStack, SkateWhileAnythingIsCarried) {
  EXPECT_FALSE(Skate());
  const std::vector<ItemControl*> items = PickUp(1);
  EXPECT_TRUE(Skate());
  // The flag outlives the last item: still set 0.06 s after the loss and cleared by 0.12 s, either
  // side of the 0.1 s re-sort delay.
  items[0]->ObsTrigger(w.CreateNode("Obstacle"));
  RunSeconds(w, 0.06f);
  EXPECT_TRUE(Skate());
  RunSeconds(w, 0.06f);
  EXPECT_FALSE(Skate());
  RunSeconds(w, 0.6f);
  EXPECT_NEAR(ModelY(), 0, 1e-3f);
}

// The second pick-up comes one step into the first lift. If that lift went on towards 1.5 it would
// compete with the new one, which must end at 2 * 1.5 = 3.0.
TEST_F(FootStack, QuickPickUpsFollowTheLatestHeight) {
  PickUp(1);
  w.Tick(kStep);
  PickUp(1);  // stops the first lift's rise
  RunSeconds(w, 0.5f);
  EXPECT_NEAR(ModelY(), 3.0f, 1e-3f);
}

TEST_F(FootStack, TheCarTakesTheStackOldestFirst) {
  ItemGetAndPut* station = MakeStation(w, {-30, 0, 0}, 3);
  CarNodes car;
  auto* itemCar = MakeCar<ItemCarControl>(w, {10, 0, 40}, 3, station, &car);
  const std::vector<ItemControl*> items = PickUp(7);
  foot->EndItemPutCar(itemCar);
  EXPECT_EQ(foot->ItemNum(), 0);
  ASSERT_EQ(car.cargo->childCount(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(car.cargo->GetChild(i), &items[i]->node());
  EXPECT_TRUE(p.runner->back);
  EXPECT_FALSE(Skate());
  // With 3 slots, item 6 goes to slot 6 % 3 = 0 on layer 6 / 3 = 2, which is 2 * 1.5 = 3 above the
  // slot.
  RunSeconds(w, 0.6f);
  ExpectNear(items[6]->node().localPosition(),
             car.slots->GetChild(0)->localPosition() + sy::Vec3(0, 3, 0));
}

// One contact with a road item. The first case is taken; the others each differ from it in a
// single condition, so a failure points at that condition.
struct TouchCase {
  const char* what;
  const char* tag;
  bool running;
  bool halted;
  int road;
  bool taken;
};

class FootPickUp : public FootStack, public ::testing::WithParamInterface<TouchCase> {};

TEST_P(FootPickUp, OnlyTheRunnerOnTheItemRoadTakesARoadItem) {
  const TouchCase c = GetParam();
  SCOPED_TRACE(c.what);
  ItemControl* item = MakeRoadItem(w, nullptr, {0, 0, 5});
  sy::Node* toucher = w.CreateNode("Toucher");
  toucher->SetTag(c.tag);
  auto* other = toucher->AddComponent<sy::BoxCollider>();
  if (c.running) StartRunning(*p.runner, c.road);
  // Has to follow StartRunning, which clears back.
  p.runner->back = c.halted;

  item->OnTriggerEnter(*other);
  EXPECT_EQ(item->onFoot, c.taken);
  EXPECT_EQ(foot->ItemNum(), c.taken ? 1 : 0);
  EXPECT_EQ(item->node().GetComponent<sy::Collider>()->isTrigger, !c.taken);
  EXPECT_EQ(Skate(), c.taken);
}

INSTANTIATE_TEST_SUITE_P(
    Contacts, FootPickUp,
    ::testing::Values(TouchCase{"runner", "Player", true, false, 0, true},
                      TouchCase{"not the player", "Untagged", true, false, 0, false},
                      TouchCase{"site staff", "Staff", true, false, 0, false},
                      TouchCase{"idle player", "Player", false, false, 0, false},
                      TouchCase{"halted runner", "Player", true, true, 0, false},
                      TouchCase{"runner on the staff road", "Player", true, false, 1, false}));

TEST_F(FootStack, APickedUpItemIgnoresTheRunnerAfterwards) {
  StartRunning(*p.runner);
  ItemControl* first = MakeRoadItem(w, nullptr, {0, 0, 5});
  ItemControl* second = MakeRoadItem(w, nullptr, {0, 0, 6});
  auto* runnerBox = p.root->GetComponent<sy::Collider>();
  first->OnTriggerEnter(*runnerBox);
  second->OnTriggerEnter(*runnerBox);
  // A repeat contact with a carried item. Adding it again would put it behind second and make
  // second child 0, which the count alone might not reveal.
  first->OnTriggerEnter(*runnerBox);
  ASSERT_EQ(foot->ItemNum(), 2);
  EXPECT_EQ(foot->node().GetChild(0), &first->node());  // not taken again as the newest
}

TEST(FootBroken, WithoutAModelTheStackStillWorksAndSaysSoOnce) {
  sy::World w;
  sy::Node* render = w.CreateNode("render");
  PlayerFoot* foot = w.CreateNode("Foot", render)->AddComponent<PlayerFoot>();
  EXPECT_EQ(w.log().Count(), 1u);
  foot->OnGetItem(MakeItem(w, ItemType::ori));
  foot->EndItemPutCar(nullptr);  // no car either: the item stays, the run still ends
  RunSeconds(w, 5);
  EXPECT_EQ(foot->ItemNum(), 1);
}

}  // namespace
}  // namespace game
