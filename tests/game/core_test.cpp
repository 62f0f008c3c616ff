// Start-up, the frame hub's callback lists, the haptic lock, the developer
// coin key, deferred destruction and Extend.SetActive.
#include <gtest/gtest.h>

#include <vector>

#include "core/extend.h"
#include "core/get_input.h"
#include "core/m_coin.h"
#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/sinks.h"
#include "engine/type_registry.h"
#include "tests/game/core_scene.h"
#include "tests/game/core_temp_dir.h"
#include "tests/game/seam_guard.h"

namespace game {
namespace {

using testing::BuildCoreScene;
using testing::CoreScene;
using testing::CoreSceneOptions;
using testing::RunFor;

// The display and the level loader share order 0, so these numbers do not rank one against the
// other.
TEST(CoreStartUp, TypesRunInTheGamesExecutionOrder) {
  EXPECT_EQ(sy::TypeOf<MainControl>().executionOrder, -100);
  EXPECT_EQ(sy::TypeOf<DestroyControl>().executionOrder, -11);
  EXPECT_EQ(sy::TypeOf<UI_Manager>().executionOrder, 0);
  EXPECT_EQ(sy::TypeOf<LevelManager>().executionOrder, 0);
}

// No Tick runs here: everything checked has already happened by the time BuildCoreScene returns.
TEST(CoreStartUp, PublishesSingletonsRegistersTheCallbacksAndShowsTheStore) {
  sy::World world;
  const CoreScene s = BuildCoreScene(world);
  EXPECT_EQ(MainControl::main.get(), s.main);
  EXPECT_EQ(DestroyControl::ins.get(), s.destroy);
  EXPECT_EQ(UI_Manager::CoinText.get(), s.coinText);
  EXPECT_EQ(UI_Manager::coinBGImg.get(), s.coinBG);

  // The sizes are exact, so a callback registered twice would fail here as surely as a missing
  // one.
  EXPECT_EQ(MainControl::s_OnInitAllFinish->size(), 1u);
  EXPECT_EQ(MainControl::s_OnApplicationUpdate->size(), 1u);       // the developer key
  EXPECT_EQ(MainControl::s_OnApplicationFixedUpdate->size(), 1u);  // the background fit
  EXPECT_TRUE(MainControl::s_OnApplicationLateUpdate->empty());
  EXPECT_TRUE(MainControl::s_OnApplicationOnGUI->empty());
  EXPECT_TRUE(MainControl::s_OnApplicationOnDrawGizmos->empty());

  // The level content came before the coin display; showing the balance pulsed once.
  EXPECT_EQ(s.levelText->text, "Level1");
  ASSERT_TRUE(s.level->insLevel);
  EXPECT_EQ(s.coinText->text, "0");
  // The test never writes a balance, so it is start-up that puts this key in the store.
  EXPECT_TRUE(world.prefs().HasKey("Coin"));
  EXPECT_EQ(world.haptics().PulseCount(), 1u);
}

// The first world leaves a callback behind and ends before the second begins. A static that
// outlived its world would show up as a set main, a second update callback or a filled late list.
TEST(CoreStartUp, StaticsBelongToOneWorld) {
  {
    sy::World first;
    BuildCoreScene(first);
    MainControl::s_OnApplicationLateUpdate->Add([] {});
  }
  sy::World second;
  EXPECT_FALSE(MainControl::main);
  const CoreScene s = BuildCoreScene(second);
  EXPECT_EQ(MainControl::main.get(), s.main);
  EXPECT_EQ(MainControl::s_OnApplicationUpdate->size(), 1u);
  EXPECT_TRUE(MainControl::s_OnApplicationLateUpdate->empty());
  EXPECT_EQ(*MainControl::runTime, 0.f);
  EXPECT_TRUE(*MainControl::shakeing);  // the second world's own start-up pulse
}

// The display is left out so that its own fixed-update callback does not run beside the counters.
TEST(CoreFrameHub, EachPassRunsItsListAndTheFrameTimeAccumulates) {
  sy::World world;
  BuildCoreScene(world, {.withDisplay = false});
  int update = 0, late = 0, fixed = 0, gui = 0, gizmos = 0;
  MainControl::s_OnApplicationUpdate->Add([&] { ++update; });
  MainControl::s_OnApplicationLateUpdate->Add([&] { ++late; });
  MainControl::s_OnApplicationFixedUpdate->Add([&] { ++fixed; });
  MainControl::s_OnApplicationOnGUI->Add([&] { ++gui; });
  MainControl::s_OnApplicationOnDrawGizmos->Add([&] { ++gizmos; });

  world.Tick(0.02f);
  world.Tick(0.03f);  // one physics tick in this frame, 0.01 s left over
  EXPECT_EQ(update, 2);
  EXPECT_EQ(late, 2);
  EXPECT_EQ(fixed, 2);
  EXPECT_EQ(gui, 2);
  EXPECT_EQ(gizmos, 0);  // only the editor drawing pass runs it
  MainControl::main->OnDrawGizmos();
  EXPECT_EQ(gizmos, 1);
  // The sum is of frame times, 0.02 + 0.03 = 0.05; adding up the two physics ticks would give only
  // 0.04.
  EXPECT_FLOAT_EQ(*MainControl::runTime, 0.05f);
}

// The haptic lock: a pulse, then a second request after `physicsTicks` ticks.
TEST(CoreShake, TheLockDropsRequestsUntilTheThirdPhysicsTick) {
  struct Case {
    int physicsTicks;
    // The total for the whole case, first pulse included: 1 means the later request was dropped, 2
    // that it got through.
    size_t pulses;
  };
  // The edge lies between 2 and 3 ticks; the case with 5 checks that the lock stays open once
  // released.
  const Case cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.physicsTicks);
    // A new world for each case starts with the lock open and the pulse count at zero.
    sy::World world;
    BuildCoreScene(world, {.withDisplay = false});  // no start-up pulse
    MainControl::Shake();
    MainControl::Shake();  // same tick: dropped
    EXPECT_EQ(world.haptics().PulseCount(), 1u);
    // Each frame of 0.02 s holds exactly one physics tick, so frames and physics ticks count alike
    // here.
    for (int i = 0; i < c.physicsTicks; ++i) world.Tick(0.02f);
    MainControl::Shake();
    EXPECT_EQ(world.haptics().PulseCount(), c.pulses);
  }
}

TEST(CoreShake, TheRunnerModelIsPunchedOnlyWithAPulseAndOnlyWhenHooked) {
  sy::World world;
  BuildCoreScene(world, {.withDisplay = false});
  MainControl::Shake();  // no runner controller: the pulse alone
  EXPECT_EQ(world.haptics().PulseCount(), 1u);

  int punches = 0;
  // The guard is declared after punches and so is destroyed before it: the seam gets its old value
  // back before the counter it refers to goes away.
  const world_testing::SeamGuard hook(RunnerSeams::Of().runnerGetMoney, [&] { ++punches; });
  // Three frames of 0.02 s, just enough to release the lock taken by the first pulse.
  RunFor(world, 0.06f);
  MainControl::Shake();
  MainControl::Shake();
  EXPECT_EQ(world.haptics().PulseCount(), 2u);
  // Of the two requests, the second meets the lock again, and a dropped request must not punch the
  // model either.
  EXPECT_EQ(punches, 1);
}

TEST(CoreDeveloperKey, CAddsExactlyOneHundredPerPress) {
  sy::World world(testing::WithDevKeys());
  const CoreScene s = BuildCoreScene(world);
  // Starting from 7 shows that the key adds to the balance: 107, where overwriting it would give
  // 100.
  MCoin::Coin(7);
  world.input().QueueKeyDown("C");
  world.Tick(0.02f);
  EXPECT_EQ(MCoin::Coin(), 107);
  EXPECT_EQ(s.coinText->text, "107");
  world.Tick(0.02f);  // still held: no second press
  EXPECT_EQ(MCoin::Coin(), 107);
  // The release gets a frame of its own, so the next key-down counts as a new press and not as the
  // key still being held.
  world.input().QueueKeyUp("C");
  world.Tick(0.02f);
  world.input().QueueKeyDown("C");
  world.Tick(0.02f);
  EXPECT_EQ(MCoin::Coin(), 207);
  world.input().QueueKeyDown("X");
  world.Tick(0.02f);
  EXPECT_EQ(MCoin::Coin(), 207);
}

// The same key press as in the test above, with only the option changed, so the option alone
// accounts for the balance staying at 7.
TEST(CoreDeveloperKey, OffWithoutTheDeveloperKeysOption) {
  sy::World world(testing::WithDevKeys(false));
  BuildCoreScene(world);
  MCoin::Coin(7);
  world.input().QueueKeyDown("C");
  world.Tick(0.02f);
  EXPECT_EQ(MCoin::Coin(), 7);
}

// Runs the destruction queue with neither display nor level loader, so a test's own nodes are the
// only ones queued.
class DestroyControlTest : public ::testing::Test {
 protected:
  void SetUp() override { s = BuildCoreScene(world, {.withDisplay = false, .withLevel = false}); }
  // A chain of `depth` nodes below a top node named `name`: name/name1/name2/...
  std::vector<sy::Ref<sy::Node>> Chain(const std::string& name, int depth) {
    // The index in the result equals the depth: Chain("Road", 5) gives six entries, Road at 0 down
    // to Road5 at 5.
    std::vector<sy::Ref<sy::Node>> out{world.CreateNode(name)};
    for (int i = 1; i <= depth; ++i)
      out.push_back(world.CreateNode(name + std::to_string(i), out.back()));
    return out;
  }
  // A Ref turns false once its node is destroyed, so the result shows which levels of a chain are
  // left.
  static std::vector<bool> Alive(const std::vector<sy::Ref<sy::Node>>& nodes) {
    std::vector<bool> out;
    for (const auto& n : nodes) out.push_back(static_cast<bool>(n));
    return out;
  }
  sy::World world;
  CoreScene s;
};

// Each step removes one piece, at most three levels below the queued node. With five levels, Road3
// goes first and takes Road4 and Road5 with it, then Road2, Road1 and Road itself follow, one
// every 0.2 s.
TEST_F(DestroyControlTest, ADeepNodeGoesInPiecesBottomUpOneEveryStep) {
  const auto chain = Chain("Road", 5);  // five levels below the queued node
  chain[0]->SetPosition({3, 0, 4});
  s.destroy->AddWaitDestroy(chain[0]);
  // Queuing moves the node under the queue's own node and hides it at once, while its world
  // position stays as it was despite the new parent.
  EXPECT_EQ(chain[0]->parent(), &s.destroy->node());
  EXPECT_FALSE(chain[0]->activeSelf());
  EXPECT_EQ(chain[0]->position(), sy::Vec3(3, 0, 4));
  EXPECT_TRUE(s.destroy->isRunning);

  world.Tick(0.02f);  // the first step ran at once: three levels down, with its subtree
  using B = std::vector<bool>;
  EXPECT_EQ(Alive(chain), (B{true, true, true, false, false, false}));
  RunFor(world, 0.2f);
  EXPECT_EQ(Alive(chain), (B{true, true, false, false, false, false}));
  RunFor(world, 0.2f);
  EXPECT_EQ(Alive(chain), (B{true, false, false, false, false, false}));
  RunFor(world, 0.2f);
  EXPECT_EQ(Alive(chain), (B{false, false, false, false, false, false}));
  // The last node is gone, but the chain stops only when a later step finds nothing left to
  // remove.
  EXPECT_TRUE(s.destroy->isRunning);
  RunFor(world, 0.2f);  // an empty queue ends the chain
  EXPECT_FALSE(s.destroy->isRunning);
  EXPECT_FALSE(s.destroy->IsInvoking("WaitDestroy"));
}

// Steps fall at about 0.2 s intervals: First1 goes at 0.2, First at 0.4, Last at 0.6, and the step
// at 0.8 finds the queue empty. Each RunFor below ends between two of these steps.
TEST_F(DestroyControlTest, NodesQueuedDuringAChainGoOnlyAfterEarlierOnes) {
  const sy::Ref<sy::Node> leaf = world.CreateNode("Leaf");
  const auto first = Chain("First", 1);
  const sy::Ref<sy::Node> last = world.CreateNode("Last");
  s.destroy->AddWaitDestroy(leaf);
  world.Tick(0.02f);
  EXPECT_FALSE(leaf);  // no children: gone at the first step
  // The chain started by Leaf is still running, so these two wait for its next step and do not
  // start one of their own.
  s.destroy->AddWaitDestroy(first[0]);
  s.destroy->AddWaitDestroy(last);
  RunFor(world, 0.13f);  // 0.15 s: before the step at 0.2 s
  EXPECT_TRUE(first[1]);
  RunFor(world, 0.1f);
  EXPECT_FALSE(first[1]);
  EXPECT_TRUE(first[0]);
  RunFor(world, 0.1f);  // 0.35 s
  EXPECT_TRUE(first[0]);
  RunFor(world, 0.1f);
  EXPECT_FALSE(first[0]);
  EXPECT_TRUE(last);
  RunFor(world, 0.2f);
  EXPECT_FALSE(last);
  EXPECT_TRUE(s.destroy->isRunning);
  RunFor(world, 0.2f);
  EXPECT_FALSE(s.destroy->isRunning);

  // An idle queue starts draining again.
  const sy::Ref<sy::Node> again = world.CreateNode("Again");
  s.destroy->AddWaitDestroy(again);
  world.Tick(0.02f);
  EXPECT_FALSE(again);
}

// A queued node is moved under the queue and deactivated. Doing that to the queue's own node or to
// a parent of it would make a loop in the tree and switch the queue off, so such requests, like
// null, must leave everything unchanged.
TEST_F(DestroyControlTest, TheQueueItselfOrItsAncestorsAreNotAccepted) {
  sy::Node* holder = world.CreateNode("Holder");
  s.destroy->node().SetParent(holder);
  s.destroy->AddWaitDestroy(holder);
  s.destroy->AddWaitDestroy(&s.destroy->node());
  s.destroy->AddWaitDestroy(nullptr);
  world.Tick(0.02f);
  EXPECT_FALSE(s.destroy->isRunning);
  EXPECT_TRUE(s.destroy->node().activeInHierarchy());
}

class EnableCounter : public sy::Component {
 public:
  int enables = 0, disables = 0;
  void OnEnable() override { ++enables; }
  void OnDisable() override { ++disables; }
};
SY_COMPONENT(EnableCounter);

TEST(CoreExtend, SetActiveChangesOnlyADifferentFlag) {
  sy::World world;
  sy::Node* n = world.CreateNode("N");
  auto* counter = n->AddComponent<EnableCounter>();
  Extend::SetActive(n, true);
  // The one enable comes from adding the component to an active node; asking for the state the
  // node already has adds none.
  EXPECT_EQ(counter->enables, 1);
  Extend::SetActive(n, false);
  Extend::SetActive(n, false);
  EXPECT_FALSE(n->activeSelf());
  EXPECT_EQ(counter->disables, 1);
  Extend::SetActive(n, true);
  EXPECT_EQ(counter->enables, 2);
  // Passing means only that the call returns: a null node is ignored.
  Extend::SetActive(nullptr, true);
}

}  // namespace
}  // namespace game
