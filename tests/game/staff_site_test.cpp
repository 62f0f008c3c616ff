// A small site loaded from scene data with the shipped templates: raw items
// unloaded onto the item station as a finish car does, a carrier bringing
// them to a desk, workers unloaded onto the staff station and hired, and
// finished goods on the desk's pile. Items are counted at every step.
#include <gtest/gtest.h>

#include <string>

#include "engine/scene_loader.h"
#include "engine/template_store.h"
#include "staff/ai_carrier.h"
#include "staff/ai_carrier_get.h"
#include "tests/game/staff_fixture.h"

namespace game {
namespace {

using namespace staff_testing;

const std::string kSite = STACKYARD_SOURCE_DIR "/tests/data/game/staff/site.json";
const std::string kTemplates = STACKYARD_SOURCE_DIR "/assets/templates";

sy::LoadResult LoadSite(sy::World& w) {
  sy::LoadOptions options;
  options.templateDir = kTemplates;
  return sy::LoadScene(w, kSite, options);
}

int ItemsInScene(const sy::World& w) {
  int n = 0;
  for (const sy::Node* root : w.roots())
    n += static_cast<int>(root->GetComponentsInChildren<ItemControl>(true).size());
  return n;
}

TEST(StaffSite, RawItemsBecomeFinishedGoodsWithoutLosingAny) {
  sy::World w;
  w.prefs().SetInt("LEVELUPLEVEL7", 1);  // one carrier bought
  w.prefs().SetInt("LEVELUPLEVEL6", 8);  // 1 s jobs
  const sy::LoadResult loaded = LoadSite(w);
  ASSERT_TRUE(loaded) << loaded.Message();
  auto* items = w.Find("ItemStation")->GetComponent<ItemGetAndPut>();
  auto* staffStation = w.Find("StaffStation")->GetComponent<ItemGetAndPut>();
  auto* desk = w.Find("Desk")->GetComponent<WorkDeskControl>();
  ASSERT_TRUE(items && staffStation && desk);
  w.Tick(kStep);
  EXPECT_EQ(desk->OpenSeatCount(), 2);  // 8 seats, 6 behind seat points
  EXPECT_TRUE(w.Find("Carriers/Carrier0")->activeSelf());
  EXPECT_FALSE(w.Find("Carriers/Carrier1")->activeSelf());

  // A haul arrives: one worker and six raw items.
  sy::Node* worker = w.templates().Instantiate("Worker");
  ASSERT_NE(worker, nullptr);
  worker->SetPosition({12, 0, -20});
  staffStation->UnlloadItem(worker->GetComponent<AIWorker>());
  constexpr int kHaul = 6;
  for (int i = 0; i < kHaul; ++i) {
    sy::Node* item = w.templates().Instantiate("Item");
    ASSERT_NE(item, nullptr);
    item->SetPosition({-14, 0, -20});
    items->UnlloadItem(item->GetComponent<ItemControl>());
  }
  ASSERT_EQ(ItemsInScene(w), kHaul);

  const sy::Node* carrierHands = w.Find("Carriers/Carrier0")->GetChild(2);
  const auto onConveyor = [&] {
    int n = 0;
    for (const sy::Node* root : w.roots())
      if (root->GetComponent<ItemControl>()) ++n;
    return n;
  };
  const auto accounted = [&] {
    return items->ItemNum() + carrierHands->childCount() + desk->ItemNum() + onConveyor() +
           desk->FinishNum();
  };
  bool carried = false;
  const bool done = RunUntil(
      w,
      [&] {
        EXPECT_EQ(accounted(), kHaul) << "at " << w.time().time << " s";
        carried = carried || carrierHands->childCount() > 0;
        return desk->FinishNum() == kHaul;
      },
      120);
  ASSERT_TRUE(done) << "finished " << desk->FinishNum() << ", raw " << desk->ItemNum()
                    << ", station " << items->ItemNum();
  EXPECT_TRUE(carried);
  EXPECT_EQ(ItemsInScene(w), kHaul);
  for (const sy::Node* item : desk->node().GetChild(2)->GetChild(0)->children())
    EXPECT_EQ(item->GetComponent<ItemControl>()->type, ItemType::fin1);
  EXPECT_EQ(desk->workersList.size(), 2u);  // the special worker and the newcomer
  EXPECT_TRUE(staffStation->workers.empty());
}

TEST(StaffSite, APaidSeatPointOpensItsSeatAtLaunch) {
  sy::World w;
  w.prefs().SetInt("sit0", 0);
  const sy::LoadResult loaded = LoadSite(w);
  ASSERT_TRUE(loaded) << loaded.Message();
  w.Tick(kStep);
  auto* desk = w.Find("Desk")->GetComponent<WorkDeskControl>();
  EXPECT_EQ(desk->OpenSeatCount(), 3);
  EXPECT_TRUE(w.Find("Desk/SeatPoints/Row/Sit0/Content")->activeSelf());
}

}  // namespace
}  // namespace game
