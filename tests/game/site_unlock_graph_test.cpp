// The unlock points of the first site as a graph: a new player is offered
// exactly what the starting money buys, paying whatever is offered always
// leads on until every point of the site is paid, nothing is offered before
// its prerequisites are paid, and a store with everything paid rebuilds the
// whole site (every desk, seat, shop and building) before the first frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/prefs.h"
#include "engine/scene_loader.h"
#include "engine/world.h"
#include "items/initial_money_trigger.h"
#include "progression/new_trigger.h"
#include "staff/ai_carrier_get.h"
#include "staff/work_desk_control.h"

namespace game {
namespace {

const std::string kScene = STACKYARD_SOURCE_DIR "/assets/scenes/default.json";
constexpr float kStep = 0.02f;

std::vector<NewTrigger*> AllPoints(const sy::World& w) {
  std::vector<NewTrigger*> all;
  for (const sy::Node* root : w.roots())
    for (NewTrigger* t : root->GetComponentsInChildren<NewTrigger>(true)) all.push_back(t);
  return all;
}

// Present, unpaid, price display shown: the player can pay it now.
bool Offered(NewTrigger& t) {
  const sy::Node& n = t.node();
  return n.activeInHierarchy() && n.childCount() > 0 && n.GetChild(0)->activeSelf() &&
         !t.IsUnlock();
}

std::string Path(const sy::Node& n) {
  return n.parent() ? Path(*n.parent()) + "/" + n.name() : n.name();
}

std::vector<NewTrigger*> OfferedPoints(const sy::World& w) {
  std::vector<NewTrigger*> offered;
  for (NewTrigger* t : AllPoints(w))
    if (Offered(*t)) offered.push_back(t);
  return offered;
}

TEST(SiteUnlockGraph, TheStartingMoneyBuysTheOnlyPointOfferedAtFirst) {
  sy::World w;
  const sy::LoadResult loaded = sy::LoadScene(w, kScene);
  ASSERT_TRUE(loaded) << loaded.Message();
  w.Tick(kStep);
  int startingCoins = 0;
  for (const sy::Node* root : w.roots())
    startingCoins += InitialMoneyTrigger::kValue *
                     static_cast<int>(root->GetComponentsInChildren<InitialMoneyTrigger>().size());
  const std::vector<NewTrigger*> offered = OfferedPoints(w);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0]->Key(), "sit0");
  EXPECT_EQ(offered[0]->needMaxNum, startingCoins);
}

TEST(SiteUnlockGraph, PayingWhateverIsOfferedReachesEveryPointInPrerequisiteOrder) {
  sy::World w;
  const sy::LoadResult loaded = sy::LoadScene(w, kScene);
  ASSERT_TRUE(loaded) << loaded.Message();
  w.Tick(kStep);
  const size_t total = AllPoints(w).size();
  std::set<std::string> paid;
  for (int round = 0; round < 50; ++round) {
    const std::vector<NewTrigger*> offered = OfferedPoints(w);
    if (offered.empty()) break;
    for (NewTrigger* t : offered) {
      for (const sy::Ref<NewTrigger>& need : t->topNeed)
        EXPECT_TRUE(need && need->IsUnlock())
            << Path(t->node()) << " is offered before " << (need ? Path(need->node()) : "none");
      paid.insert(t->Key());
    }
    // Paying the last coin stores 0 and unlocks; the others re-check as at launch.
    for (NewTrigger* t : offered) w.prefs().SetInt(t->Key(), 0);
    for (NewTrigger* t : offered) t->Unlocked();
    w.Tick(kStep);
  }
  EXPECT_EQ(paid.size(), total);
  for (NewTrigger* t : AllPoints(w)) {
    EXPECT_TRUE(t->node().activeInHierarchy()) << Path(t->node());
    EXPECT_TRUE(t->node().childCount() > 1 && t->node().GetChild(1)->activeSelf())
        << Path(t->node()) << " shows what it guards";
  }
}

struct DeskSeats {
  const char* path;
  int open;
};

TEST(SiteUnlockGraph, AStoreWithEverythingPaidRebuildsTheWholeSite) {
  const std::vector<std::string> keys = {"sit0", "sit1", "sit2",   "sit3",   "sit4",   "sit5",
                                         "sit6", "sit7", "build0", "build1", "build2", "shop0"};
  sy::World w;
  for (const std::string& k : keys) w.prefs().SetInt(k, 0);
  const sy::LoadResult loaded = sy::LoadScene(w, kScene);
  ASSERT_TRUE(loaded) << loaded.Message();
  w.Tick(kStep);
  std::set<std::string> inScene;
  for (NewTrigger* t : AllPoints(w)) {
    inScene.insert(t->Key());
    EXPECT_TRUE(t->node().activeInHierarchy()) << t->Key();
    EXPECT_FALSE(t->node().GetChild(0)->activeSelf()) << t->Key() << " still shows its price";
    EXPECT_TRUE(t->node().GetChild(1)->activeSelf()) << t->Key() << " hides what it guards";
  }
  EXPECT_EQ(inScene, std::set<std::string>(keys.begin(), keys.end()));

  // Small desks: 8 seats, 2 open and one per paid seat point; the big desk: 10, 2 open.
  const DeskSeats desks[] = {
      {"Site/Desk1", 6},
      {"Site/Desk2Unlock/Desk2", 4},
      {"Site/Desk3Unlock/Desk3", 4},
  };
  for (const DeskSeats& d : desks) {
    sy::Node* n = w.Find(d.path);
    ASSERT_NE(n, nullptr) << d.path;
    EXPECT_TRUE(n->activeInHierarchy()) << d.path;
    const WorkDeskControl* desk = n->GetComponent<WorkDeskControl>();
    ASSERT_NE(desk, nullptr) << d.path;
    EXPECT_EQ(desk->OpenSeatCount(), d.open) << d.path;
  }
  EXPECT_TRUE(w.Find("Site/ShopUnlock/SecondShop")->activeInHierarchy());
  EXPECT_TRUE(w.Find("Site/WarehouseUnlock/Warehouse")->activeInHierarchy());
  // Every desk's raw-item input has joined the carriers' dispatcher.
  ASSERT_NE(AICarrierGet::ins.get(), nullptr);
  EXPECT_EQ(AICarrierGet::ins->putCount(), 3);
}

}  // namespace
}  // namespace game
