// Physics: trigger events, rigid bodies, queries, scaling and determinism.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/physics.h"
#include "engine/sinks.h"

namespace sy {
namespace {

using Log = std::vector<std::string>;
Log* g_log = nullptr;

// Records every trigger call as "Node.Phase(OtherNode)".
class TriggerLog : public Component {
 public:
  void OnTriggerEnter(Collider& o) override { Record("Enter", o); }
  void OnTriggerStay(Collider& o) override { Record("Stay", o); }
  void OnTriggerExit(Collider& o) override { Record("Exit", o); }
  std::function<void(Collider&)> onEnter;  // test hook, run after recording

 private:
  void Record(const char* phase, Collider& o) {
    if (g_log) g_log->push_back(node().name() + "." + phase + "(" + o.node().name() + ")");
    if (phase[0] == 'E' && phase[1] == 'n' && onEnter) onEnter(o);
  }
};
SY_COMPONENT(TriggerLog);

// A second kind of receiver, told apart in the log as "Node'Phase(OtherNode)".
class TriggerEcho : public Component {
 public:
  void OnTriggerEnter(Collider& o) override { Record("Enter", o); }
  void OnTriggerStay(Collider& o) override { Record("Stay", o); }
  void OnTriggerExit(Collider& o) override { Record("Exit", o); }

 private:
  void Record(const char* phase, Collider& o) {
    if (g_log) g_log->push_back(node().name() + "'" + phase + "(" + o.node().name() + ")");
  }
};
SY_COMPONENT(TriggerEcho);

class PhysicsTest : public ::testing::Test {
 public:
  void SetUp() override { g_log = &log; }
  void TearDown() override { g_log = nullptr; }

  PhysicsWorld& physics() { return world.System<PhysicsWorld>(); }

  // A unit box (or `size`) with a TriggerLog, at `pos`.
  BoxCollider* Box(const char* name, Vec3 pos, bool trigger, Node* parent = nullptr,
                   Vec3 size = Vec3(1)) {
    Node* n = world.CreateNode(name, parent);
    n->SetPosition(pos);
    n->AddComponent<TriggerLog>();
    auto* b = n->AddComponent<BoxCollider>();
    b->isTrigger = trigger;
    b->size = size;
    return b;
  }
  Rigidbody* Body(Node* n, bool kinematic, bool gravity = true) {
    auto* rb = n->AddComponent<Rigidbody>();
    rb->isKinematic = kinematic;
    rb->useGravity = gravity;
    return rb;
  }
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) world.Tick(Time::kFixedDeltaTime);
  }
  Log Take() {
    Log out;
    out.swap(log);
    return out;
  }

  World world;
  Log log;
};

// --- trigger rules: one collider M moved through a unit box T, one step per position ---

struct TriggerCase {
  const char* name;
  // Builds T and the mover; returns the node to move.
  std::function<Node*(PhysicsTest&)> build;
  std::vector<float> xs;     // mover x per step
  std::vector<Log> perStep;  // events of each step
};

class TriggerRules : public PhysicsTest, public ::testing::WithParamInterface<TriggerCase> {};

const Log kNone;
const Log kEnter{"T.Enter(M)", "M.Enter(T)"};
const Log kStay{"T.Stay(M)", "M.Stay(T)"};
const Log kExit{"T.Exit(M)", "M.Exit(T)"};

std::vector<TriggerCase> TriggerCases() {
  const std::vector<float> through{-2, 0, 0, 2};
  const std::vector<Log> enterStayExit{kNone, kEnter, kStay, kExit};
  const std::vector<Log> silent{kNone, kNone, kNone, kNone};
  return {
      {"TriggerAndKinematicBody",
       [](PhysicsTest& t) {
         t.Box("T", {0, 0, 0}, true);
         Node* m = &t.Box("M", {-2, 0, 0}, false)->node();
         t.Body(m, true);
         return m;
       },
       through, enterStayExit},
      {"TriggerWithoutAnyBody",
       [](PhysicsTest& t) {
         t.Box("T", {0, 0, 0}, true);
         return &t.Box("M", {-2, 0, 0}, false)->node();
       },
       through, silent},
      {"TwoTriggersOneBody",
       [](PhysicsTest& t) {
         t.Box("T", {0, 0, 0}, true);
         Node* m = &t.Box("M", {-2, 0, 0}, true)->node();
         t.Body(m, true);
         return m;
       },
       through, enterStayExit},
      {"TwoTriggersNoBody",
       [](PhysicsTest& t) {
         t.Box("T", {0, 0, 0}, true);
         return &t.Box("M", {-2, 0, 0}, true)->node();
       },
       through, silent},
      {"SolidPairMakesNoEvents",
       [](PhysicsTest& t) {
         t.Box("T", {0, 0, 0}, false);
         Node* m = &t.Box("M", {-2, 0, 0}, false)->node();
         t.Body(m, true);
         return m;
       },
       through, silent},
      {"DynamicBodyMovedByItsNode",
       [](PhysicsTest& t) {
         t.Box("T", {0, 0, 0}, true);
         Node* m = &t.Box("M", {-2, 0, 0}, false)->node();
         t.Body(m, false, false);
         return m;
       },
       through, enterStayExit},
      {"BodyOnAnAncestorAlsoHearsTheEvents",
       // The rig's other part stays clear of T: the events name the part that overlaps.
       [](PhysicsTest& t) {
         t.Box("T", {0, 0, 0}, true);
         Node* rig = t.world.CreateNode("Rig");
         rig->SetPosition({-2, 0, 0});
         rig->AddComponent<TriggerLog>();
         t.Body(rig, true);
         t.Box("M", {-2, 0, 0}, false, rig);
         t.Box("Far", {-2, 5, 0}, false, rig);
         return rig;
       },
       through,
       {kNone,
        {"T.Enter(M)", "M.Enter(T)", "Rig.Enter(T)"},
        {"T.Stay(M)", "M.Stay(T)", "Rig.Stay(T)"},
        {"T.Exit(M)", "M.Exit(T)", "Rig.Exit(T)"}}},
      {"KinematicCrossingWithinOneStepEntersAndLeaves",
       [](PhysicsTest& t) {
         t.Box("T", {0, 0, 0}, true);
         Node* m = &t.Box("M", {-2, 0, 0}, false)->node();
         t.Body(m, true);
         return m;
       },
       {-2, 2, -2},
       {kNone,
        {"T.Enter(M)", "M.Enter(T)", "T.Exit(M)", "M.Exit(T)"},
        {"T.Enter(M)", "M.Enter(T)", "T.Exit(M)", "M.Exit(T)"}}},
      {"CrossingWithinOneStepIsNotSeenWithoutSweeping",
       [](PhysicsTest& t) {
         t.Box("T", {0, 0, 0}, true);
         Node* m = &t.Box("M", {-2, 0, 0}, false)->node();
         t.Body(m, true)->sweepTriggers = false;
         return m;
       },
       {-2, 2, -2},
       {kNone, kNone, kNone}},
      {"TouchingFacesDoNotOverlap",
       [](PhysicsTest& t) {
         t.Box("T", {0, 0, 0}, true);
         Node* m = &t.Box("M", {-2, 0, 0}, false)->node();
         t.Body(m, true);
         return m;
       },
       {-1.01f, -0.99f, -1.01f},
       {kNone, kEnter, kExit}},
  };
}

TEST_P(TriggerRules, EventsPerStep) {
  const TriggerCase& c = GetParam();
  Node* mover = c.build(*this);
  ASSERT_EQ(c.xs.size(), c.perStep.size());
  for (size_t i = 0; i < c.xs.size(); ++i) {
    mover->SetPosition({c.xs[i], 0, 0});
    Step();
    EXPECT_EQ(Take(), c.perStep[i]) << "step " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Physics, TriggerRules, ::testing::ValuesIn(TriggerCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- exact shape overlap, just inside and just outside each pair ---

enum class Shape { Box, Sphere, Capsule };

struct OverlapCase {
  const char* name;
  Shape a, b;
  Vec3 bPos;
  Vec3 bEuler;
  bool overlap;
};

class ShapePairs : public PhysicsTest, public ::testing::WithParamInterface<OverlapCase> {};

// Unit box, sphere of radius 0.5, upright capsule of radius 0.5 and height 2.
Collider* AddShape(Node* n, Shape s) {
  switch (s) {
    case Shape::Box:
      return n->AddComponent<BoxCollider>();
    case Shape::Sphere:
      return n->AddComponent<SphereCollider>();
    case Shape::Capsule:
      return n->AddComponent<CapsuleCollider>();
  }
  return nullptr;
}

TEST_P(ShapePairs, OverlapIsExact) {
  const OverlapCase& c = GetParam();
  AddShape(world.CreateNode("A"), c.a)->isTrigger = true;
  Node* b = world.CreateNode("B");
  b->SetPosition(c.bPos);
  b->SetEulerAngles(c.bEuler);
  AddShape(b, c.b);
  Body(b, true);
  Step();
  EXPECT_EQ(physics().triggerPairCount(), c.overlap ? 1u : 0u);
}

constexpr float kIn = 0.99f, kOut = 1.01f;
INSTANTIATE_TEST_SUITE_P(
    Physics, ShapePairs,
    ::testing::Values(
        OverlapCase{"BoxBoxIn", Shape::Box, Shape::Box, {kIn, 0, 0}, {}, true},
        OverlapCase{"BoxBoxOut", Shape::Box, Shape::Box, {kOut, 0, 0}, {}, false},
        // Turned 45 degrees, B reaches 0.707 towards A.
        OverlapCase{"BoxBoxTurnedIn", Shape::Box, Shape::Box, {1.19f, 0, 0}, {0, 45, 0}, true},
        OverlapCase{"BoxBoxTurnedOut", Shape::Box, Shape::Box, {1.22f, 0, 0}, {0, 45, 0}, false},
        OverlapCase{"BoxSphereIn", Shape::Box, Shape::Sphere, {kIn, 0, 0}, {}, true},
        // Off the box's corner edge: 0.495 and 0.509 from it.
        OverlapCase{"BoxSphereEdgeIn", Shape::Box, Shape::Sphere, {0.85f, 0, 0.85f}, {}, true},
        OverlapCase{"BoxSphereEdgeOut", Shape::Box, Shape::Sphere, {0.86f, 0, 0.86f}, {}, false},
        OverlapCase{"BoxCapsuleIn", Shape::Box, Shape::Capsule, {kIn, 0, 0}, {}, true},
        OverlapCase{"BoxCapsuleOut", Shape::Box, Shape::Capsule, {kOut, 0, 0}, {}, false},
        OverlapCase{"SphereSphereIn", Shape::Sphere, Shape::Sphere, {kIn, 0, 0}, {}, true},
        OverlapCase{"SphereSphereOut", Shape::Sphere, Shape::Sphere, {kOut, 0, 0}, {}, false},
        // Above the capsule's top cap (its segment ends at y = 0.5).
        OverlapCase{"CapsuleSphereCapIn", Shape::Capsule, Shape::Sphere, {0, 1.49f, 0}, {}, true},
        OverlapCase{"CapsuleSphereCapOut", Shape::Capsule, Shape::Sphere, {0, 1.51f, 0}, {}, false},
        OverlapCase{"CapsuleCapsuleIn", Shape::Capsule, Shape::Capsule, {kIn, 0, 0}, {}, true},
        OverlapCase{"CapsuleCapsuleOut", Shape::Capsule, Shape::Capsule, {kOut, 0, 0}, {}, false},
        // A lying capsule across the top of a standing one.
        OverlapCase{"CapsuleCapsuleCrossIn",
                    Shape::Capsule,
                    Shape::Capsule,
                    {0, 1.49f, 0},
                    {0, 0, 90},
                    true},
        OverlapCase{"CapsuleCapsuleCrossOut",
                    Shape::Capsule,
                    Shape::Capsule,
                    {0, 1.51f, 0},
                    {0, 0, 90},
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- leaving mid-overlap: Exit on both sides ---

struct LeaveCase {
  const char* name;
  std::function<void(World&, BoxCollider& t, BoxCollider& m)> leave;
  Log immediately;  // right after `leave`
  Log nextStep;     // during the following Tick
};

class LeaveRules : public PhysicsTest, public ::testing::WithParamInterface<LeaveCase> {};

std::vector<LeaveCase> LeaveCases() {
  return {
      {"DisableTrigger", [](World&, BoxCollider& t, BoxCollider&) { t.SetEnabled(false); }, kExit,
       kNone},
      {"DisableMover", [](World&, BoxCollider&, BoxCollider& m) { m.SetEnabled(false); }, kExit,
       kNone},
      {"DeactivateTrigger", [](World&, BoxCollider& t, BoxCollider&) { t.node().SetActive(false); },
       kExit, kNone},
      {"DeactivateMover", [](World&, BoxCollider&, BoxCollider& m) { m.node().SetActive(false); },
       kExit, kNone},
      {"DestroyImmediateMover",
       [](World& w, BoxCollider&, BoxCollider& m) { w.DestroyImmediate(&m.node()); }, kExit, kNone},
      // Destruction waits for the end of the frame: the step still sees the overlap.
      {"DestroyTriggerNode",
       [](World& w, BoxCollider& t, BoxCollider&) { w.Destroy(&t.node()); },
       kNone,
       {"T.Stay(M)", "M.Stay(T)", "T.Exit(M)", "M.Exit(T)"}},
      {"DestroyMoverCollider", [](World& w, BoxCollider&, BoxCollider& m) { w.Destroy(&m); }, kExit,
       kNone},
      {"TriggerTurnedSolid", [](World&, BoxCollider& t, BoxCollider&) { t.isTrigger = false; },
       kNone, kExit},
      {"BodyRemoved",
       [](World& w, BoxCollider&, BoxCollider& m) {
         w.Destroy(m.node().GetComponent<Rigidbody>());
       },
       kNone, kExit},
  };
}

TEST_P(LeaveRules, ExitReachesBothSides) {
  BoxCollider* t = Box("T", {0, 0, 0}, true);
  BoxCollider* m = Box("M", {0, 0, 0}, false);
  Body(&m->node(), true);
  Step(2);
  EXPECT_EQ(Take(), (Log{"T.Enter(M)", "M.Enter(T)", "T.Stay(M)", "M.Stay(T)"}));
  GetParam().leave(world, *t, *m);
  EXPECT_EQ(Take(), GetParam().immediately);
  Step();
  EXPECT_EQ(Take(), GetParam().nextStep);
  Step(2);
  EXPECT_EQ(Take(), kNone);
  EXPECT_EQ(physics().triggerPairCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Physics, LeaveRules, ::testing::ValuesIn(LeaveCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, ReenablingStartsANewOverlap) {
  BoxCollider* t = Box("T", {0, 0, 0}, true);
  BoxCollider* m = Box("M", {0, 0, 0}, false);
  Body(&m->node(), true);
  Step();
  m->node().SetActive(false);
  EXPECT_EQ(physics().colliderCount(), 1u);  // inactive objects leave the simulation
  m->node().SetActive(true);
  Step();
  EXPECT_EQ(Take(), (Log{"T.Enter(M)", "M.Enter(T)", "T.Exit(M)", "M.Exit(T)", "T.Enter(M)",
                         "M.Enter(T)"}));
  (void)t;
}

TEST_F(PhysicsTest, CallbacksMayDisableOrDestroyDuringDelivery) {
  // T's Enter handler turns M's collider off before M heard its Enter: M gets
  // neither, T gets its Exit at once.
  BoxCollider* t = Box("T", {0, 0, 0}, true);
  BoxCollider* m = Box("M", {0, 0, 0}, false);
  Body(&m->node(), true);
  t->node().GetComponent<TriggerLog>()->onEnter = [m](Collider&) { m->SetEnabled(false); };
  Step();
  EXPECT_EQ(Take(), (Log{"T.Enter(M)", "T.Exit(M)"}));

  // A handler that destroys its own object at once.
  BoxCollider* u = Box("U", {10, 0, 0}, true);
  BoxCollider* n = Box("N", {10, 0, 0}, false);
  Body(&n->node(), true);
  u->node().GetComponent<TriggerLog>()->onEnter = [this, u](Collider&) {
    world.DestroyImmediate(&u->node());
  };
  Step();
  EXPECT_EQ(Take(), (Log{"U.Enter(N)", "U.Exit(N)"}));
  Step();
  EXPECT_EQ(Take(), kNone);
}

TEST_F(PhysicsTest, ListenersAddedOrRemovedMidOverlapAreHeardFromTheNextStep) {
  // S has no listener when the overlap begins; one added later hears the Stays and the Exit, and
  // a listener removed hears nothing more. Who listens is read at every delivery.
  Node* s = world.CreateNode("S");
  s->AddComponent<BoxCollider>()->isTrigger = true;
  BoxCollider* m = Box("M", {0, 0, 0}, false);
  Body(&m->node(), true);
  Step();
  EXPECT_EQ(Take(), (Log{"M.Enter(S)"}));
  s->AddComponent<TriggerLog>();
  Step();
  EXPECT_EQ(Take(), (Log{"S.Stay(M)", "M.Stay(S)"}));
  world.Destroy(m->node().GetComponent<TriggerLog>());
  Step();
  EXPECT_EQ(Take(), (Log{"S.Stay(M)"}));
  m->node().SetPosition({5, 0, 0});
  Step();
  EXPECT_EQ(Take(), (Log{"S.Exit(M)"}));
}

TEST_F(PhysicsTest, ReceiverChangesOnEitherSideOfALongOverlapAreHeardFromTheNextStep) {
  // A long overlap delivers to the receivers it found before until a node's components change:
  // every change on the trigger, the collider's own node or its body's node shows at the next
  // step, in node order (the collider's node, then its body's), as with no overlap kept.
  BoxCollider* s = Box("S", {0, 0, 0}, true);
  Node* b = world.CreateNode("B");
  b->AddComponent<TriggerLog>();
  Body(b, true);
  Node* c = world.CreateNode("C", b);
  c->AddComponent<BoxCollider>();
  Step();
  EXPECT_EQ(Take(), (Log{"S.Enter(C)", "B.Enter(S)"}));
  struct Change {
    const char* what;
    std::function<void()> apply;
    Log next;
  };
  const Change changes[] = {
      {"nothing", [] {}, {"S.Stay(C)", "B.Stay(S)"}},
      {"echo on the collider's node",
       [&] { c->AddComponent<TriggerEcho>(); },
       {"S.Stay(C)", "C'Stay(S)", "B.Stay(S)"}},
      {"echo on the trigger",
       [&] { s->node().AddComponent<TriggerEcho>(); },
       {"S.Stay(C)", "S'Stay(C)", "C'Stay(S)", "B.Stay(S)"}},
      {"more receivers on one side than a pair keeps",
       [&] { c->AddComponent<TriggerLog>(); },
       {"S.Stay(C)", "S'Stay(C)", "C'Stay(S)", "C.Stay(S)", "B.Stay(S)"}},
      {"the trigger's first receiver disabled (still heard)",
       [&] { s->node().GetComponent<TriggerLog>()->SetEnabled(false); },
       {"S.Stay(C)", "S'Stay(C)", "C'Stay(S)", "C.Stay(S)", "B.Stay(S)"}},
      {"the trigger's first receiver removed",
       [&] { world.Destroy(s->node().GetComponent<TriggerLog>()); },
       {"S'Stay(C)", "C'Stay(S)", "C.Stay(S)", "B.Stay(S)"}},
      {"the body's receiver removed",
       [&] { world.Destroy(b->GetComponent<TriggerLog>()); },
       {"S'Stay(C)", "C'Stay(S)", "C.Stay(S)"}},
      {"a receiver added to the body again",
       [&] { b->AddComponent<TriggerEcho>(); },
       {"S'Stay(C)", "C'Stay(S)", "C.Stay(S)", "B'Stay(S)"}},
      {"the collider's node's receivers removed",
       [&] {
         world.Destroy(c->GetComponent<TriggerEcho>());
         world.Destroy(c->GetComponent<TriggerLog>());
       },
       {"S'Stay(C)", "B'Stay(S)"}},
      {"the body moved away",
       [&] {
         b->SetPosition({5, 0, 0});
       },
       {"S'Exit(C)", "B'Exit(S)"}},
  };
  for (const Change& change : changes) {
    change.apply();
    Step();
    EXPECT_EQ(Take(), change.next) << change.what;
  }
}

TEST_F(PhysicsTest, ReceiverAddedByACallbackIsHeardLaterInTheSameStep) {
  // X comes first in pair order (made first) and enters T at the third step; its Enter puts a
  // receiver on B, scenery without receivers that T overlaps all along: B hears that step's Stay.
  BoxCollider* x = Box("X", {-5, 0, 0}, false);
  Body(&x->node(), true);
  BoxCollider* t = Box("T", {0, 0, 0}, true);
  Body(&t->node(), true);
  Node* b = world.CreateNode("B");
  b->SetPosition({0.5f, 0, 0});
  b->AddComponent<BoxCollider>();
  Step();
  EXPECT_EQ(Take(), (Log{"T.Enter(B)"}));
  Step();
  EXPECT_EQ(Take(), (Log{"T.Stay(B)"}));
  x->node().GetComponent<TriggerLog>()->onEnter = [b](Collider&) {
    b->AddComponent<TriggerEcho>();
  };
  x->node().SetPosition({-0.8f, 0, 0});
  Step();
  EXPECT_EQ(Take(), (Log{"X.Enter(T)", "T.Enter(X)", "T.Stay(B)", "B'Stay(T)"}));
}

TEST_F(PhysicsTest, TriggerToggledOffIsSolidFromTheNextStep) {
  BoxCollider* floor = Box("F", {0, -0.5f, 0}, true, nullptr, {10, 1, 10});
  floor->isTrigger = false;
  Node* ball = world.CreateNode("Ball");
  ball->SetPosition({0, 3, 0});
  ball->AddComponent<SphereCollider>();
  Body(ball, false);
  Step(100);
  EXPECT_NEAR(ball->position().y, 0.5f, 0.05f);  // resting on the solid floor
  EXPECT_EQ(Take(), kNone);

  floor->isTrigger = true;  // now the ball falls through it
  Step(100);
  EXPECT_LT(ball->position().y, -3.f);
  const Log events = Take();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front(), "F.Enter(Ball)");
  EXPECT_EQ(events.back(), "F.Exit(Ball)");
}

TEST_F(PhysicsTest, SceneryAndBodylessTriggersNeverPair) {
  for (int i = 0; i < 5; ++i) Box("Wall", {0.5f * i, 0, 0}, false);
  Box("Zone", {1, 0, 0}, true, nullptr, {4, 2, 2});
  Box("Zone2", {1, 0, 0}, true);
  Step(2);
  EXPECT_EQ(physics().broadphasePairCount(), 0u);
  Node* m = &Box("M", {1, 0, 0}, false)->node();
  Body(m, true);
  Step();
  EXPECT_EQ(physics().broadphasePairCount(), 2u);  // only the body meets the two zones
  EXPECT_EQ(physics().triggerPairCount(), 2u);
}

// The runner's pick-up: a lying item (a trigger) touched by the player turns
// solid and is parented under the player, so it becomes part of the player's
// body; an obstacle trigger then sees the item, and the player hears it too.
TEST_F(PhysicsTest, ReparentedColliderJoinsTheBodyAbove) {
  Node* player = world.CreateNode("Player");
  player->AddComponent<TriggerLog>();
  player->AddComponent<CapsuleCollider>();
  Body(player, true);
  BoxCollider* item = Box("Item", {0, 0, 3}, true);
  Box("Obs", {0, 0, 7.9f}, true);
  player->SetPosition({0, 0, 2.5f});
  Step();
  EXPECT_EQ(Take(), (Log{"Player.Enter(Item)", "Item.Enter(Player)"}));
  item->isTrigger = false;
  item->node().SetParent(player);
  Step();  // now one body: the pair ends (heard by those that heard it begin)
  EXPECT_EQ(Take(), (Log{"Player.Exit(Item)", "Item.Exit(Player)"}));
  EXPECT_EQ(item->attachedRigidbody(), player->GetComponent<Rigidbody>());
  player->SetPosition({0, 0, 6.5f});  // the item, 0.5 ahead, reaches the obstacle
  Step();
  EXPECT_EQ(Take(), (Log{"Item.Enter(Obs)", "Player.Enter(Obs)", "Obs.Enter(Item)"}));
}

// --- bodies ---

TEST_F(PhysicsTest, FallingBodyIsStoppedByAFloorAndAWall) {
  Box("Floor", {0, -0.5f, 0}, false, nullptr, {20, 1, 20});
  Box("Wall", {3, 1, 0}, false, nullptr, {1, 4, 4});
  Node* ball = world.CreateNode("Ball");
  ball->SetPosition({0, 4, 0});
  ball->AddComponent<SphereCollider>()->radius = 0.5f;
  Rigidbody* rb = Body(ball, false);
  // A body of two parts (a compound shape) lands too.
  Node* pair = world.CreateNode("Dumbbell");
  pair->SetPosition({-4, 3, 0});
  Body(pair, false)->freezeRotationZ = true;
  for (float x : {-0.5f, 0.5f}) {
    Node* part = world.CreateNode("Part", pair);
    part->SetLocalPosition({x, 0, 0});
    part->AddComponent<SphereCollider>()->radius = 0.25f;
  }
  Step(75);
  EXPECT_NEAR(ball->position().y, 0.5f, 0.05f);
  EXPECT_NEAR(rb->velocity.y, 0.f, 0.1f);
  EXPECT_NEAR(pair->position().y, 0.25f, 0.05f);
  rb->velocity = {6, 0, 0};  // rolls into the wall, whose face is at x = 2.5
  Step(75);
  EXPECT_LT(ball->position().x, 2.05f);
  EXPECT_GT(ball->position().x, 1.5f);
}

TEST_F(PhysicsTest, BodyMovedByItsNodeIsPushedOutOfAWall) {
  Box("Wall", {3, 0, 0}, false, nullptr, {1, 4, 4});
  Node* player = world.CreateNode("Player");
  player->AddComponent<CapsuleCollider>();
  Body(player, false, false)->freezeRotationX = true;
  for (int i = 0; i < 40; ++i) {
    player->Translate({0.2f, 0, 0});  // the way game code walks the player
    Step();
    EXPECT_LT(player->position().x, 2.2f) << "step " << i;
  }
  EXPECT_GT(player->position().x, 1.8f);
}

TEST_F(PhysicsTest, VelocityAndFrozenAxes) {
  Node* n = world.CreateNode("N");
  n->AddComponent<SphereCollider>();
  Rigidbody* rb = Body(n, false, false);
  rb->freezePositionY = true;
  rb->velocity = {1, 5, 0};
  Step(50);
  EXPECT_NEAR(n->position().x, 1.f, 1e-3f);
  EXPECT_EQ(n->position().y, 0.f);
  EXPECT_NEAR(rb->velocity.x, 1.f, 1e-4f);
  rb->isKinematic = true;  // now it follows its node only
  n->SetPosition({5, 0, 0});
  Step(10);
  EXPECT_EQ(n->position(), Vec3(5, 0, 0));
}

// A kinematic body's velocity is what its node's moves imply, step by step: moving, coming to rest
// (and staying there), then moving again, and at another step length.
TEST_F(PhysicsTest, KinematicVelocityFollowsItsMovesThroughRests) {
  Node* n = world.CreateNode("Mover");
  n->AddComponent<SphereCollider>();
  Rigidbody* rb = Body(n, true, false);
  Step();
  struct Phase {
    float dx;  // per step
    int steps;
    float dt;
  };
  const float dt = Time::kFixedDeltaTime;
  const Phase phases[] = {{0.1f, 5, dt}, {0, 1, dt},     {0, 20, dt},
                          {0.2f, 3, dt}, {0, 5, dt * 2}, {0.1f, 2, dt * 2}};
  for (const Phase& p : phases) {
    for (int i = 0; i < p.steps; ++i) {
      n->SetPosition(n->position() + Vec3(p.dx, 0, 0));
      physics().FixedStep(p.dt);
      EXPECT_NEAR(rb->velocity.x, p.dx / p.dt, 1e-3f) << p.dx << " per step, step " << i;
    }
  }
}

// A kinematic body with only triggers stays out of Bullet's world; when it gets a solid part it
// comes in where its node is now, not where it was when last read.
TEST_F(PhysicsTest, ABodyGivenASolidPartLaterIsWhereItsNodeIs) {
  for (const float offset : {0.f, 2.f}) {
    Node* n = world.CreateNode("Carrier");
    Body(n, true, false);
    Node* sensor = world.CreateNode("Sensor", n);
    sensor->AddComponent<SphereCollider>()->isTrigger = true;
    for (int i = 1; i <= 5; ++i) {
      n->SetPosition({static_cast<float>(i) * 2, 0, 0});
      Step();
    }
    Node* part = world.CreateNode("Part", n);
    part->SetLocalPosition({0, 0, offset});
    part->AddComponent<BoxCollider>();
    Step();
    RaycastHit hit;
    ASSERT_TRUE(physics().Raycast({10, 0, -5}, {0, 0, 1}, 100, &hit)) << offset;
    EXPECT_EQ(hit.node(), part) << offset;
    EXPECT_NEAR(hit.point.z, offset - 0.5f, 1e-3f) << offset;
    world.DestroyImmediate(n);
  }
}

// --- queries ---

TEST_F(PhysicsTest, RaycastHitsTheNearestSolidAndSkipsTriggers) {
  Box("Trigger", {0, 0, 2}, true);
  Box("Near", {0, 0, 5}, false);
  Box("Far", {0, 0, 8}, false);
  RaycastHit hit;
  ASSERT_TRUE(physics().Raycast({0, 0, 0}, {0, 0, 2}, 100, &hit));
  EXPECT_EQ(hit.node()->name(), "Near");
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
  EXPECT_NEAR(hit.point.z, 4.5f, 1e-3f);
  EXPECT_NEAR(hit.normal.z, -1.f, 1e-3f);
  ASSERT_TRUE(physics().Raycast({0, 0, 0}, {0, 0, 1}, 100, &hit, true));
  EXPECT_EQ(hit.node()->name(), "Trigger");
  EXPECT_FALSE(physics().Raycast({0, 0, 0}, {0, 0, 1}, 4, &hit));  // out of reach
  EXPECT_FALSE(physics().Raycast({0, 0, 0}, {0, 1, 0}, 100, &hit));
  EXPECT_FALSE(physics().Raycast({0, 0, 0}, {0, 0, 0}, 100, &hit));
  // From inside Near: it is not hit, Far is.
  ASSERT_TRUE(physics().Raycast({0, 0, 5}, {0, 0, 1}, 100, &hit));
  EXPECT_EQ(hit.node()->name(), "Far");
  EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
}

TEST_F(PhysicsTest, RaycastNamesThePartOfABody) {
  Node* rig = world.CreateNode("Rig");
  Rigidbody* rb = Body(rig, true);
  Box("Left", {-1, 0, 5}, false, rig);
  Box("Right", {1, 0, 5}, false, rig);
  RaycastHit hit;
  ASSERT_TRUE(physics().Raycast({1, 0, 0}, {0, 0, 1}, 100, &hit));
  EXPECT_EQ(hit.node()->name(), "Right");
  EXPECT_EQ(hit.rigidbody(), rb);
  ASSERT_TRUE(physics().Raycast({-1, 0, 0}, {0, 0, 1}, 100, &hit));
  EXPECT_EQ(hit.node()->name(), "Left");
  rig->SetPosition({0, 10, 0});  // queries see moves made since the last step
  EXPECT_FALSE(physics().Raycast({-1, 0, 0}, {0, 0, 1}, 100, &hit));
}

TEST_F(PhysicsTest, OverlapQueriesTestTheActualShapes) {
  Box("A", {0, 0, 0}, false);
  Box("B", {3, 0, 0}, true);
  Node* s = world.CreateNode("S");
  s->SetPosition({0, 0, 3});
  s->AddComponent<SphereCollider>();
  auto names = [](const std::vector<Collider*>& cs) {
    std::vector<std::string> out;
    for (const Collider* c : cs) out.push_back(c->node().name());
    return out;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(physics().OverlapSphere({1.5f, 0, 0}, 1.1f)), (Names{"A", "B"}));
  EXPECT_EQ(names(physics().OverlapSphere({1.5f, 0, 0}, 1.1f, false)), (Names{"A"}));
  // The sphere's bounding box reaches the corner of A; the sphere does not.
  EXPECT_EQ(names(physics().OverlapSphere({1.2f, 0, 1.2f}, 0.9f)), (Names{}));
  EXPECT_EQ(names(physics().OverlapSphere({0, 0, 1.5f}, 1.1f)), (Names{"A", "S"}));
  // A thin box between B and S reaches them only when turned 45 degrees about y.
  const Vec3 half{2.5f, 0.1f, 0.1f};
  EXPECT_EQ(names(physics().OverlapBox({1.5f, 0, 1.5f}, half)), (Names{}));
  EXPECT_EQ(names(physics().OverlapBox({1.5f, 0, 1.5f}, half, EulerToQuat({0, 45, 0}))),
            (Names{"B", "S"}));
}

TEST_F(PhysicsTest, ScaledNodeScalesItsCollider) {
  Node* parent = world.CreateNode("P");
  parent->SetLocalScale({2, 2, 2});
  Box("B", {0, 0, 10}, false, parent);  // local centre z = 5, half size 1 in world units
  Node* s = world.CreateNode("S");
  s->SetPosition({20, 0, 0});
  s->SetLocalScale({1, 3, 1});
  s->AddComponent<SphereCollider>();  // radius 0.5 x largest axis 3
  RaycastHit hit;
  ASSERT_TRUE(physics().Raycast({0, 0, 0}, {0, 0, 1}, 100, &hit));
  EXPECT_NEAR(hit.distance, 9.f, 1e-3f);
  parent->SetLocalScale({4, 4, 4});  // centre z = 20, half size 2
  ASSERT_TRUE(physics().Raycast({0, 0, 0}, {0, 0, 1}, 100, &hit));
  EXPECT_NEAR(hit.distance, 18.f, 1e-3f);
  ASSERT_TRUE(physics().Raycast({20, 0, -10}, {0, 0, 1}, 100, &hit));
  EXPECT_NEAR(hit.distance, 8.5f, 1e-3f);
  // Scale tweens from zero and back must not wear the shape out.
  for (int i = 0; i < 1000; ++i) {
    s->SetLocalScale(Vec3(i % 2 ? 0.f : 0.37f));
    physics().SyncTransforms();
  }
  s->SetLocalScale({1, 1, 1});
  ASSERT_TRUE(physics().Raycast({20, 0, -10}, {0, 0, 1}, 100, &hit));
  EXPECT_NEAR(hit.distance, 9.5f, 1e-4f);
}

TEST_F(PhysicsTest, CapsuleAxisAndBadFields) {
  Node* n = world.CreateNode("Cap");
  auto* cap = n->AddComponent<CapsuleCollider>();
  cap->height = 4;  // along y: reaches y = 2
  RaycastHit hit;
  ASSERT_TRUE(physics().Raycast({0, 10, 0}, {0, -1, 0}, 100, &hit));
  EXPECT_NEAR(hit.distance, 8.f, 1e-3f);
  cap->direction = 0;  // along x now
  ASSERT_TRUE(physics().Raycast({10, 0, 0}, {-1, 0, 0}, 100, &hit));
  EXPECT_NEAR(hit.distance, 8.f, 1e-3f);

  cap->direction = 7;  // bad data: named in the log, treated as y
  const size_t before = world.log().Count();
  ASSERT_TRUE(physics().Raycast({0, 10, 0}, {0, -1, 0}, 100, &hit));
  EXPECT_NEAR(hit.distance, 8.f, 1e-3f);
  ASSERT_EQ(world.log().Count(), before + 1);
  EXPECT_NE(world.log().Lines().back().find("CapsuleCollider on \"Cap\": direction 7"),
            std::string::npos)
      << world.log().Lines().back();
  // The loader's layout check reports the same.
  const auto& rules = TypeOf<CapsuleCollider>().layout;
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_NE(rules[0].check(*n).find("direction 7"), std::string::npos);

  auto* box = world.CreateNode("Neg")->AddComponent<BoxCollider>();
  box->size = {-1, 1, 1};
  physics().SyncTransforms();
  EXPECT_NE(world.log().Lines().back().find("size [-1.0,1.0,1.0]"), std::string::npos)
      << world.log().Lines().back();
  Rigidbody* rb = Body(&box->node(), false);
  rb->mass = 0;
  Step();
  EXPECT_NE(world.log().Lines().back().find("mass 0.0 must be above 0"), std::string::npos)
      << world.log().Lines().back();
}

// --- determinism ---

// A small scene with falling boxes, a sweeping kinematic trigger and static
// triggers; returns a digest of the event sequence and final placements.
std::string RunScene(int steps) {
  World world;
  Log events;
  g_log = &events;
  auto box = [&](const std::string& name, Vec3 pos, Vec3 size, bool trigger) {
    Node* n = world.CreateNode(name);
    n->SetPosition(pos);
    n->AddComponent<TriggerLog>();
    auto* b = n->AddComponent<BoxCollider>();
    b->size = size;
    b->isTrigger = trigger;
    return n;
  };
  box("Floor", {0, -0.5f, 0}, {30, 1, 30}, false);
  for (int i = 0; i < 3; ++i)
    box("Zone" + std::to_string(i), {-4.f + 4 * i, 0.5f, 0}, {2, 1, 2}, true);
  std::vector<Node*> falling;
  for (int i = 0; i < 6; ++i) {
    Node* n = box("Crate" + std::to_string(i), {-5.f + 2 * i, 2.f + i, 0.3f * i}, {1, 1, 1}, false);
    n->SetEulerAngles({10.f * i, 25.f * i, 5.f * i});
    n->AddComponent<Rigidbody>();
    falling.push_back(n);
  }
  Node* sweeper = box("Sweeper", {-8, 0.5f, 0}, {1, 1, 1}, true);
  sweeper->AddComponent<Rigidbody>()->isKinematic = true;
  for (int s = 0; s < steps; ++s) {
    sweeper->SetPosition({-8.f + 0.1f * s, 0.5f, 0});
    world.Tick(Time::kFixedDeltaTime);
  }
  g_log = nullptr;
  std::string digest;
  for (const std::string& e : events) digest += e + ";";
  char buf[64];
  for (Node* n : falling) {
    const Vec3 p = n->position();
    const Quat q = n->rotation();
    for (float f : {p.x, p.y, p.z, q.w, q.x, q.y, q.z}) {
      std::snprintf(buf, sizeof buf, "%a,", static_cast<double>(f));
      digest += buf;
    }
  }
  return digest;
}

TEST(PhysicsDeterminism, SameSceneSameInputSameResult) {
  const std::string a = RunScene(160);
  const std::string b = RunScene(160);
  EXPECT_EQ(std::hash<std::string>{}(a), std::hash<std::string>{}(b));
  EXPECT_EQ(a, b);
  EXPECT_NE(a.find("Zone1.Enter(Sweeper)"), std::string::npos);  // the scene did something
  EXPECT_NE(a.find("Sweeper.Enter(Crate"), std::string::npos);
}

}  // namespace
}  // namespace sy
