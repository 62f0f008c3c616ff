// Road layouts of the item and staff roads: each entry places a fresh copy of
// a random template; the old one is hidden, silent, and gone within seconds,
// however many are handed over in a row. Bad data is skipped with one line.
#include <gtest/gtest.h>

#include <set>

#include "engine/tween.h"
#include "tests/runner/runner_fixture.h"

namespace game {
namespace {

using namespace runner_testing;

// Something in a layout that keeps calling itself back.
class RoadBeat : public sy::Component {
 public:
  int beats = 0;
  void Beat() { ++beats; }
  // InvokeRepeating looks the method up by name, so Beat has to be registered here under the same
  // string the test passes.
  static void Describe(sy::TypeBuilder<RoadBeat>& t) { t.Method("Beat", &RoadBeat::Beat); }
};
SY_COMPONENT(RoadBeat);

class RoadLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    r = BuildRunnerWorld(w);
    w.Tick(kStep);
    road = r.roads[0]->GetComponent<ItemRunnerRoad>();
  }
  sy::World w;
  RunnerWorld r;
  ItemRunnerRoad* road = nullptr;
};

TEST_F(RoadLayoutTest, ASingleTemplateGivesAFreshCopyEachTime) {
  sy::Node* templ = w.templates().Get("Layout0");
  // An offset away from zero shows that a copy takes over the template's local position.
  templ->SetLocalPosition({1, 0, 5});
  sy::Ref<sy::Node> old = road->oldRoad;
  for (int i = 0; i < 3; ++i) {
    road->RandomRoad();
    sy::Node* copy = road->oldRoad;
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, old.get());
    EXPECT_EQ(copy->name(), "Layout0");
    EXPECT_EQ(copy->parent(), r.roads[0]->GetChild(2));
    EXPECT_EQ(copy->localPosition(), sy::Vec3(1, 0, 5));
    EXPECT_EQ(copy->childCount(), kLayoutItems);
    EXPECT_TRUE(copy->activeInHierarchy());
    // The replaced layout belongs to the destroy queue and may be gone at any time, so it is
    // looked at only while the Ref still finds it.
    if (sy::Node* o = old.get()) {
      EXPECT_FALSE(o->activeInHierarchy());
    }
    // Replaced layouts are moved out from under child 2, not merely hidden there, so only the
    // current one is left.
    EXPECT_EQ(r.roads[0]->GetChild(2)->childCount(), 1);
    old = copy;
  }
}

TEST_F(RoadLayoutTest, EveryTemplateComesUp) {
  MakeLayoutTemplate(w, "LayoutB", 1);
  MakeLayoutTemplate(w, "LayoutC", 2);
  road->itemRoadsList = {{"Layout0"}, {"LayoutB"}, {"LayoutC"}};
  std::set<std::string> seen;
  // With even, independent draws, one given template is missed 40 times with a chance of (2/3)^40,
  // about 1 in 11 million, so this does not fail by bad luck.
  for (int i = 0; i < 40; ++i) {
    road->RandomRoad();
    seen.insert(road->oldRoad->name());
  }
  EXPECT_EQ(seen, (std::set<std::string>{"Layout0", "LayoutB", "LayoutC"}));
}

TEST_F(RoadLayoutTest, AHiddenLayoutStopsItsTweensAndDelayedCalls) {
  sy::Node* item = road->oldRoad->GetChild(0);
  const sy::Ref<RoadBeat> beat = item->AddComponent<RoadBeat>();
  beat->InvokeRepeating("Beat", 0.1f, 0.1f);
  // The tween lasts 5 s, so at 0.25 s it is still running and only the layout change can have
  // ended it.
  const sy::Tween spin = w.tweens().LocalRotate(item, sy::Vec3(0, 180, 0), 5);
  RunSeconds(w, 0.25f);
  const int beats = beat->beats;
  EXPECT_GT(beats, 0);

  road->RandomRoad();
  // Checked before any tick: RandomRoad itself has to stop the tween and the repeating call,
  // without waiting for the nodes to be destroyed.
  EXPECT_FALSE(spin.IsActive());
  EXPECT_FALSE(beat->IsInvoking("Beat"));
  RunSeconds(w, 0.05f);
  // The item may already have been destroyed; if it is still there, its count must not have moved.
  if (RoadBeat* b = beat.get()) {
    EXPECT_EQ(b->beats, beats);
  }
}

TEST_F(RoadLayoutTest, HundredItemLayoutsInARowNeverPileUp) {
  MakeLayoutTemplate(w, "Big", 100);
  road->itemRoadsList = {{"Big"}};
  road->RandomRoad();
  int maxQueued = 0;
  size_t maxLayouts = 0;
  // One every 0.25 s: far more often than a run ends.
  for (int i = 0; i < 100; ++i) {
    road->RandomRoad();
    RunSeconds(w, 0.25f);
    // The peaks are sampled after each step, so a backlog that builds up and later drains still
    // shows.
    maxQueued = std::max(maxQueued, r.destroy->QueuedNodes());
    maxLayouts = std::max(maxLayouts, static_cast<size_t>(r.destroy->node().childCount()));
  }
  // One root plus 100 items of 17 nodes each, 1701 in all; the bound below is ten such layouts,
  // 17010 nodes.
  const int layoutNodes = 1 + 100 * 17;
  EXPECT_LE(maxQueued, 10 * layoutNodes);
  EXPECT_LE(maxLayouts, 10u);
  EXPECT_TRUE(RunUntil(
      w, [&] { return r.destroy->node().childCount() == 0; }, 4));
  EXPECT_EQ(r.destroy->QueuedNodes(), 0);
}

TEST_F(RoadLayoutTest, OneHundredItemLayoutIsGoneWithinThreeSeconds) {
  MakeLayoutTemplate(w, "Big", 100);
  road->itemRoadsList = {{"Big"}};
  road->RandomRoad();
  // This Ref turns false once the layout's root has been destroyed, which is what the wait below
  // looks for.
  sy::Ref<sy::Node> big = road->oldRoad;
  road->RandomRoad();
  EXPECT_TRUE(RunUntil(
      w, [&] { return !big; }, 3));
  // Taken apart over several steps, not in one frame.
  EXPECT_GT(w.time().time, 1.0);
}

TEST(RoadLayoutDataTest, BadDataIsSkippedWithOneLine) {
  struct Case {
    const char* what;
    std::vector<sy::TemplateRef> list;
    bool withOld;
    int children;
    bool replaced;
  };
  // A copy goes under child 2, so a road with only two children has no place for it. Without an
  // old layout the new one is still placed, but the missing one costs a line in the log.
  for (const Case& c :
       {Case{"empty list", {}, true, 3, false}, Case{"no child 2", {{"L"}}, true, 2, false},
        Case{"no old layout", {{"L"}}, false, 3, true},
        Case{"unknown template", {{"Nowhere"}}, true, 3, false}}) {
    SCOPED_TRACE(c.what);
    sy::World w;
    MakeLayoutTemplate(w, "L", 2);
    w.CreateNode("Queue")->AddComponent<DestroyControl>();
    sy::Node* n = w.CreateNode("Road");
    for (int i = 0; i < c.children; ++i) w.CreateNode("Child", n);
    auto* road = n->AddComponent<ItemRunnerRoad>();
    road->itemRoadsList = c.list;
    sy::Node* old = c.withOld ? w.CreateNode("Old", n->GetChild(0)) : nullptr;
    road->oldRoad = old;
    road->RandomRoad();
    EXPECT_EQ(w.log().Count(), 1u);
    if (c.replaced) {
      ASSERT_NE(road->oldRoad.get(), nullptr);
      EXPECT_EQ(road->oldRoad->name(), "L");
    } else if (c.list.empty() || c.children < 3) {
      EXPECT_EQ(road->oldRoad.get(), old);  // the layout stays
    }
    // This case matches neither branch above. It is held to its log line alone, which has to name
    // the template so that the bad entry can be found.
    if (std::string(c.what) == "unknown template") {
      EXPECT_NE(w.log().Lines()[0].find("Nowhere"), std::string::npos) << w.log().Lines()[0];
    }
  }
}

}  // namespace
}  // namespace game
