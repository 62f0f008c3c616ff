// Lifecycle order, activation, execution order and the frame loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/type_registry.h"
#include "engine/world.h"

namespace sy {
namespace {

// Plays small scenes frame by frame and compares the order of component callbacks with expected
// lists. Recorder components append "node.callback" strings through one shared pointer, which the
// fixture aims at its own vector for the length of a test. Take hands over what has gathered and
// empties it, so each comparison covers only the calls since the one before. The later tests build
// their own World and mostly check its clock, step counts and delta times instead.
std::vector<std::string>* g_calls = nullptr;

void Record(const Component& c, const char* what) {
  // With no list attached the call is dropped, so Recorders also work before a test starts
  // listening and while a World is being torn down.
  if (g_calls) g_calls->push_back(c.node().name() + "." + what);
}

class Recorder : public Component {
 public:
  void Awake() override { Record(*this, "Awake"); }
  void OnEnable() override { Record(*this, "OnEnable"); }
  void Start() override { Record(*this, "Start"); }
  void FixedUpdate() override { Record(*this, "Fixed"); }
  void Update() override { Record(*this, "Update"); }
  void LateUpdate() override { Record(*this, "Late"); }
  void OnDisable() override { Record(*this, "OnDisable"); }
  void OnDestroy() override { Record(*this, "OnDestroy"); }
};
SY_COMPONENT(Recorder);

class EarlyRecorder : public Recorder {
 public:
  // Lower orders run first: B's callbacks are expected ahead of A's although A is created first.
  static void Describe(TypeBuilder<EarlyRecorder>& t) { t.Order(-100); }
};
SY_COMPONENT(EarlyRecorder);

// Only Awake: costs nothing per frame.
class Passive : public Component {
 public:
  int awakes = 0;
  void Awake() override { ++awakes; }
};
SY_COMPONENT(Passive);

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override { g_calls = &calls; }
  // Runs before the fixture's members are destroyed, so callbacks made while world goes away are
  // not recorded.
  void TearDown() override { g_calls = nullptr; }
  std::vector<std::string> Take() {
    auto out = calls;
    calls.clear();
    return out;
  }
  std::vector<std::string> calls;
  World world;
};

using Calls = std::vector<std::string>;

TEST_F(LifecycleTest, SceneLoadRunsAwakeAndEnableInExecutionOrderThenStartBeforeUpdate) {
  world.BeginLoad();
  Node* a = world.CreateNode("A");
  a->AddComponent<Recorder>();
  Node* b = world.CreateNode("B");
  b->AddComponent<EarlyRecorder>();
  Node* off = world.CreateNode("Off");
  // Switched off before the component is added, so Off must be missing from every list below.
  off->SetActive(false);
  off->AddComponent<Recorder>();
  world.EndLoad();
  // Awake and OnEnable run as a pair per component, not all Awakes first.
  EXPECT_EQ(Take(), (Calls{"B.Awake", "B.OnEnable", "A.Awake", "A.OnEnable"}));
  // Fixed steps come before Starts in a frame, and nothing is fixed-updated before its Start.
  world.Tick(0.02f);
  EXPECT_EQ(Take(), (Calls{"B.Start", "A.Start", "B.Update", "A.Update", "B.Late", "A.Late"}));
  // Both have started by now, so this frame's 0.02 s step reaches them.
  world.Tick(0.02f);
  EXPECT_EQ(Take(), (Calls{"B.Fixed", "A.Fixed", "B.Update", "A.Update", "B.Late", "A.Late"}));
}

TEST_F(LifecycleTest, ActivationChangesCallEnableAndDisableAndAwakeOnlyOnce) {
  Node* p = world.CreateNode("P");
  Node* c = world.CreateNode("C", p);
  p->SetActive(false);
  c->AddComponent<Recorder>();
  EXPECT_TRUE(Take().empty());  // inactive parent: not even Awake
  p->SetActive(true);
  EXPECT_EQ(Take(), (Calls{"C.Awake", "C.OnEnable"}));
  p->SetActive(false);
  p->SetActive(true);
  EXPECT_EQ(Take(), (Calls{"C.OnDisable", "C.OnEnable"}));
  // Switching the child off leaves its parent active; only the child's own subtree state changes.
  c->SetActive(false);
  EXPECT_FALSE(c->activeInHierarchy());
  EXPECT_TRUE(p->activeInHierarchy());
  EXPECT_EQ(Take(), (Calls{"C.OnDisable"}));
}

TEST_F(LifecycleTest, DisabledComponentIsAwakenedButNotEnabledOrUpdated) {
  world.BeginLoad();
  Node* n = world.CreateNode("N");
  auto* r = n->AddComponent<Recorder>();
  r->SetEnabled(false);
  world.EndLoad();
  // The two 0.005 s frames here stay under the 0.02 s fixed step, which keeps Fixed out of both
  // lists.
  world.Tick(0.005f);
  EXPECT_EQ(Take(), (Calls{"N.Awake"}));
  r->SetEnabled(true);
  world.Tick(0.005f);
  EXPECT_EQ(Take(), (Calls{"N.OnEnable", "N.Start", "N.Update", "N.Late"}));
}

TEST_F(LifecycleTest, DestroyLeavesAtEndOfFrameWithCallbacksAndHandlesReadNone) {
  Node* p = world.CreateNode("P");
  Node* c = world.CreateNode("C", p);
  c->AddComponent<Recorder>();
  Ref<Node> ref = c;
  world.Tick(0.005f);
  Take();
  // Only the parent is destroyed; the child goes with it, after a last Update and LateUpdate.
  world.Destroy(p);
  EXPECT_TRUE(ref);  // still there until the frame ends
  world.Tick(0.005f);
  EXPECT_EQ(Take(), (Calls{"C.Update", "C.Late", "C.OnDisable", "C.OnDestroy"}));
  EXPECT_FALSE(ref);
  EXPECT_TRUE(ref == nullptr);
  EXPECT_EQ(world.roots().size(), 0u);
}

TEST_F(LifecycleTest, DestroyAfterDelayUsesGameTime) {
  Node* n = world.CreateNode("N");
  Ref<Node> ref = n;
  world.Destroy(n, 0.1f);
  // Five frames make 0.08 s, short of the 0.1 s delay; two more make 0.112 s, past it.
  for (int i = 0; i < 5; ++i) world.Tick(0.016f);
  EXPECT_TRUE(ref);
  for (int i = 0; i < 2; ++i) world.Tick(0.016f);
  EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, RemovedComponentGetsNoFurtherCalls) {
  Node* n = world.CreateNode("N");
  auto* r = n->AddComponent<Recorder>();
  Ref<Recorder> ref = r;
  world.Tick(0.01f);
  Take();
  // Unlike the components of a destroyed node, a component destroyed itself gets no last Update.
  // The two frames also add up to a 0.02 s step, yet no Fixed may appear.
  world.Destroy(r);
  world.Tick(0.01f);
  EXPECT_EQ(Take(), (Calls{"N.OnDisable", "N.OnDestroy"}));
  EXPECT_FALSE(ref);
  EXPECT_EQ(n->componentCount(), 0);
}

TEST_F(LifecycleTest, AddComponentAtRuntimeAwakensAtOnceAndStartsBeforeFirstUpdate) {
  Node* n = world.CreateNode("N");
  world.Tick(0.01f);
  n->AddComponent<Recorder>();
  EXPECT_EQ(Take(), (Calls{"N.Awake", "N.OnEnable"}));
  world.Tick(0.01f);
  EXPECT_EQ(Take(), (Calls{"N.Start", "N.Update", "N.Late"}));
}

// A component that deactivates another node during its Update.
class Deactivator : public Component {
 public:
  Ref<Node> victim;
  void Update() override {
    if (victim) victim->SetActive(false);
  }
  static void Describe(TypeBuilder<Deactivator>& t) {
    // The early order puts this Update ahead of the Recorder's, so the test does not hang on which
    // component was added first.
    t.Field("victim", &Deactivator::victim).Order(-5);
  }
};
SY_COMPONENT(Deactivator);

TEST_F(LifecycleTest, NodeDeactivatedDuringUpdatePassIsNotUpdatedAfterwards) {
  Node* a = world.CreateNode("A");
  Node* b = world.CreateNode("B");
  b->AddComponent<Recorder>();
  a->AddComponent<Deactivator>()->victim = b;
  world.Tick(0.01f);
  // Start comes before the Update pass and so still happens; OnDisable comes from inside the pass,
  // and B's Update and LateUpdate are skipped.
  EXPECT_EQ(Take(), (Calls{"B.Awake", "B.OnEnable", "B.Start", "B.OnDisable"}));
}

struct FixedCase {
  float frameDelta;
  float timeScale;
  int frames;
  // Scaled time divided by the 0.02 s step, unless the per-frame cap bites: 60 frames of 1/60 s at
  // scale 2 are 2 s, so 100 steps. Two frames of 0.5 s would need 50 but get 8 each, so 16.
  int64_t expectedSteps;
};

class FixedStepTest : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedStepTest, AccumulatesScaledTimeIntoFixedSteps) {
  const FixedCase c = GetParam();
  World world;
  world.time().timeScale = c.timeScale;
  for (int i = 0; i < c.frames; ++i) world.Tick(c.frameDelta);
  EXPECT_EQ(world.time().fixedStepCount, c.expectedSteps);
  EXPECT_EQ(world.time().frameCount, c.frames);
  // Holds for the capped case too: the cap limits steps, while time still advances by the full 1
  // s. At scale 0 this stays 0 and unscaledTime reaches 1.
  EXPECT_NEAR(world.time().time, c.frameDelta * c.timeScale * c.frames, 1e-4);
  EXPECT_NEAR(world.time().unscaledTime, c.frameDelta * c.frames, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FixedStepTest,
    ::testing::Values(FixedCase{1.f / 60, 1, 60, 50}, FixedCase{0.02f, 1, 50, 50},
                      FixedCase{1.f / 30, 1, 30, 50}, FixedCase{0.01f, 1, 100, 50},
                      FixedCase{1.f / 60, 0, 60, 0}, FixedCase{1.f / 60, 2, 60, 100},
                      FixedCase{0.5f, 1, 2, 16}));  // capped at 8 per frame

class DeltaProbe : public Component {
 public:
  // No delta is negative here, so -1 left in place shows that the callback never ran.
  float fixedDelta = -1, frameDelta = -1;
  void FixedUpdate() override { fixedDelta = world().time().deltaTime; }
  void Update() override { frameDelta = world().time().deltaTime; }
};
SY_COMPONENT(DeltaProbe);

TEST(FrameLoop, DeltaTimeReadsTheFixedStepInsideFixedUpdate) {
  World world;
  auto* p = world.CreateNode("N")->AddComponent<DeltaProbe>();
  // Long enough for fixed steps in the very first frame. The probe overrides no Start and must get
  // FixedUpdate at once, where a Recorder in its first frame gets none.
  world.Tick(0.05f);
  EXPECT_FLOAT_EQ(p->fixedDelta, 0.02f);
  EXPECT_FLOAT_EQ(p->frameDelta, 0.05f);
}

TEST(FrameLoop, InactiveObjectsAreNotInAnyPerFrameList) {
  World world;
  std::vector<Recorder*> rs;
  for (int i = 0; i < 10; ++i) {
    Node* n = world.CreateNode("N" + std::to_string(i));
    rs.push_back(n->AddComponent<Recorder>());
    // Odd indices go inactive, leaving 0, 2, 4, 6 and 8: the five updates expected below.
    if (i % 2) n->SetActive(false);
  }
  std::vector<std::string> calls;
  g_calls = &calls;
  world.Tick(0.001f);
  // calls is declared after world and so destroyed first; without this reset, callbacks during the
  // world's teardown could write to a dead vector.
  g_calls = nullptr;
  int updates = 0;
  for (auto& c : calls) updates += c.ends_with(".Update");
  EXPECT_EQ(updates, 5);
}

}  // namespace
}  // namespace sy
