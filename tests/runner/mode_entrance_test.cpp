// The entrances' gates: each is passable only while its road's condition, its
// station's room and its lock allow, and it is the one writer of that flag.
#include <gtest/gtest.h>

#include "core/m_coin.h"
#include "items/item_get_and_put.h"
#include "tests/runner/runner_fixture.h"

namespace game {
namespace {

using namespace runner_testing;

class EntranceTest : public ::testing::Test {
 protected:
  void SetUp() override { r = BuildRunnerWorld(w); }
  sy::Collider& Gate(int k) const { return *r.entrances[k]->node().GetComponent<sy::Collider>(); }
  // A station refilled by road `k`, with `items` on its pile.
  ItemGetAndPut* Station(int k, int items) {
    sy::Node* n = w.CreateNode("Station" + std::to_string(k));
    n->SetPosition({80, 0, 80});
    sy::Node* pile = w.CreateNode("Pile", n);
    w.CreateNode("Slot", w.CreateNode("Slots", n));
    for (int i = 0; i < items; ++i) w.CreateNode("Element", pile);
    n->AddComponent<sy::BoxCollider>()->isTrigger = true;
    auto* s = n->AddComponent<ItemGetAndPut>();
    s->isAI = k == 1;
    s->runnerTrigger = static_cast<sy::BoxCollider*>(&Gate(k));
    return s;
  }
  sy::World w;
  RunnerWorld r;
};

TEST_F(EntranceTest, TheStaffRoadOpensOnTheFirstFrameWithCoins) {
  MCoin::Coin(0);
  w.Tick(kStep);
  EXPECT_FALSE(Gate(1).isTrigger);
  MCoin::Coin(1);
  w.Tick(kStep);
  EXPECT_TRUE(Gate(1).isTrigger);
}

TEST_F(EntranceTest, TheSellingRoadOpensOnlyWithAFinishedGoodInTheHands) {
  FillHand(w, *r.player.hand, {ItemType::ori, ItemType::ori});
  w.Tick(kStep);
  EXPECT_FALSE(Gate(2).isTrigger);
  FillHand(w, *r.player.hand, {ItemType::fin1});
  w.Tick(kStep);
  EXPECT_TRUE(Gate(2).isTrigger);
}

TEST_F(EntranceTest, TheItemRoadIsOpenWhileItsStationHasRoom) {
  ItemGetAndPut* station = Station(0, ItemGetAndPut::kItemCapacity - 1);
  Gate(0).isTrigger = false;  // whatever the scene says
  w.Tick(kStep);
  EXPECT_TRUE(station->RunnerRoom());
  EXPECT_TRUE(Gate(0).isTrigger);

  // The 20th item: full. The station's own refresh no longer writes the flag.
  station->UnlloadItem(MakeItem(w, ItemType::ori));
  EXPECT_FALSE(station->RunnerRoom());
  w.Tick(kStep);
  EXPECT_FALSE(Gate(0).isTrigger);
  Gate(0).isTrigger = true;
  station->RefreshRunnerEntrance();
  EXPECT_TRUE(Gate(0).isTrigger);  // left to the gate...
  w.Tick(kStep);
  EXPECT_FALSE(Gate(0).isTrigger);  // ...which closes it again

  w.Destroy(station->node().GetChild(0)->GetChild(0));
  RunSeconds(w, 0.05f);
  EXPECT_TRUE(Gate(0).isTrigger);
}

TEST_F(EntranceTest, BothTheRoadAndTheStationMustAllow) {
  MCoin::Coin(5);
  ItemGetAndPut* staff = Station(1, ItemGetAndPut::kStaffCapacity);  // a full staff station
  w.Tick(kStep);
  EXPECT_FALSE(staff->RunnerRoom());
  EXPECT_FALSE(Gate(1).isTrigger);  // coins, but no room
  w.Destroy(staff->node().GetChild(0)->GetChild(0));
  RunSeconds(w, 0.05f);
  EXPECT_TRUE(Gate(1).isTrigger);
  MCoin::Coin(0);
  w.Tick(kStep);
  EXPECT_FALSE(Gate(1).isTrigger);  // room, but no coins
}

TEST_F(EntranceTest, ALockedEntranceStaysSolid) {
  MCoin::Coin(100);
  FillHand(w, *r.player.hand, {ItemType::fin2});
  for (int k = 0; k < kRoads; ++k) r.entrances[k]->locked = true;
  w.Tick(kStep);
  for (int k = 0; k < kRoads; ++k) EXPECT_FALSE(Gate(k).isTrigger) << k;
  // A solid entrance raises no entry.
  r.player.root->SetPosition(r.entrances[0]->node().position());
  RunSeconds(w, 0.1f);
  EXPECT_EQ(r.manager->modeNow(), GameMode::idrk);
}

}  // namespace
}  // namespace game
