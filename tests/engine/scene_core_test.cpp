// Placement, handles, instantiate, delayed calls and multicast lists.
#include <gtest/gtest.h>

#include <memory>

#include "engine/multicast.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace sy {
namespace {

void ExpectVec(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Placement, EulerOrderIsZThenXThenY) {
  // Yaw 90 turns forward to +x; pitch 90 turns forward down (left-handed, y up).
  ExpectVec(EulerToQuat({0, 90, 0}) * kForward, {1, 0, 0});
  ExpectVec(EulerToQuat({90, 0, 0}) * kForward, {0, -1, 0});
  // z first, then x, then y: the roll does not move the forward axis.
  ExpectVec(EulerToQuat({30, 45, 80}) * kForward, EulerToQuat({30, 45, 0}) * kForward);
  for (Vec3 e : {Vec3(10, 20, 30), Vec3(50, 31.5f, 0), Vec3(0, 270, 0), Vec3(350, 10, 200)}) {
    ExpectVec(EulerToQuat(QuatToEuler(EulerToQuat(e))) * kForward, EulerToQuat(e) * kForward);
    ExpectVec(EulerToQuat(QuatToEuler(EulerToQuat(e))) * kUp, EulerToQuat(e) * kUp);
  }
}

TEST(Placement, WorldPlacementFollowsTheParentChain) {
  World w;
  Node* p = w.CreateNode("P");
  Node* c = w.CreateNode("C", p);
  p->SetPosition({10, 0, 0});
  p->SetEulerAngles({0, 90, 0});
  p->SetLocalScale({2, 2, 2});
  c->SetLocalPosition({0, 0, 1});
  ExpectVec(c->position(), {12, 0, 0});
  ExpectVec(c->forward(), {1, 0, 0});
  ExpectVec(p->InverseTransformPoint(c->position()), {0, 0, 1});
  c->SetPosition({10, 5, 0});
  ExpectVec(c->localPosition(), {0, 2.5f, 0});
}

TEST(Placement, ReparentKeepsWorldPlacementOrLocal) {
  World w;
  Node* a = w.CreateNode("A");
  Node* b = w.CreateNode("B");
  b->SetPosition({5, 0, 0});
  b->SetEulerAngles({0, 90, 0});
  a->SetPosition({1, 2, 3});
  a->SetParent(b);
  ExpectVec(a->position(), {1, 2, 3});
  EXPECT_EQ(a->parent(), b);
  a->SetParent(nullptr, false);
  EXPECT_EQ(a->parent(), nullptr);
  ExpectVec(a->position(), a->localPosition());
}

TEST(Placement, LookAtFacesThePoint) {
  World w;
  Node* n = w.CreateNode("N");
  n->SetPosition({1, 0, 1});
  n->LookAt({1, 0, 5});
  ExpectVec(n->forward(), {0, 0, 1});
  n->LookAt({-3, 0, 1});
  ExpectVec(n->forward(), {-1, 0, 0});
  ExpectVec(n->up(), {0, 1, 0});
}

TEST(Placement, MovingAParentBumpsTheChildsStamp) {
  World w;
  Node* p = w.CreateNode("P");
  Node* c = w.CreateNode("C", p);
  (void)c->position();
  const uint32_t before = c->placementStamp();
  p->SetPosition({1, 0, 0});
  EXPECT_NE(c->placementStamp(), before);
}

TEST(Handles, StaleHandlesFromAnEarlierWorldReadNone) {
  Ref<Node> kept;
  {
    World w;
    kept = w.CreateNode("A");
    EXPECT_TRUE(kept);
  }
  World w2;
  w2.CreateNode("B");
  EXPECT_FALSE(kept);
}

TEST(Handles, SlotReuseDoesNotRevive) {
  World w;
  Node* a = w.CreateNode("A");
  Ref<Node> ra = a;
  w.DestroyImmediate(a);
  Node* b = w.CreateNode("B");
  EXPECT_FALSE(ra);
  EXPECT_TRUE(Ref<Node>(b));
}

// GetComponent by the component's own type, a base type and an interface beside Component,
// asked repeatedly and in turns (the answers are remembered per component type, the last one
// per component) and in creation order.
class Shape : public Component {};
class Round : public Shape {};
class Square : public Shape {};
class Lonely : public Component {};
class Tagged {
 public:
  virtual ~Tagged() = default;
  virtual int Mark() const = 0;
};
class TaggedRound : public Round, public Tagged {
 public:
  int Mark() const override { return 7; }
};
SY_COMPONENT(Round);
SY_COMPONENT(Square);
SY_COMPONENT(TaggedRound);

TEST(Components, LookupByOwnBaseAndInterfaceType) {
  World w;
  Node* n = w.CreateNode("N");
  Square* square = n->AddComponent<Square>();
  TaggedRound* tagged = n->AddComponent<TaggedRound>();
  Round* round = n->AddComponent<Round>();
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    EXPECT_EQ(n->GetComponent<Shape>(), square);
    EXPECT_EQ(n->GetComponent<Round>(), tagged);
    EXPECT_EQ(n->GetComponent<Square>(), square);
    ASSERT_EQ(n->GetComponent<Tagged>(), static_cast<Tagged*>(tagged));
    EXPECT_EQ(n->GetComponent<Tagged>()->Mark(), 7);
    EXPECT_EQ(n->GetComponents<Round>(), (std::vector<Round*>{tagged, round}));
    EXPECT_EQ(n->GetComponents<Shape>().size(), 3u);
    EXPECT_EQ(n->GetComponent<Lonely>(), nullptr);
  }
  w.Destroy(square);
  EXPECT_EQ(n->GetComponent<Shape>(), tagged);
}

// Handles read the current world's slot tables directly: they must follow the tables as
// they grow (and move), and follow the current world as worlds come and go.
TEST(Handles, FollowGrowingTablesAndReusedComponentSlots) {
  World w;
  Node* n = w.CreateNode("N");
  Round* round = n->AddComponent<Round>();
  Square* square = n->AddComponent<Square>();
  const Ref<Node> rn = n;
  const Ref<Round> rr = round;
  const Ref<Square> rs = square;
  w.Destroy(square);
  w.Tick(1 / 60.f);  // a destroyed component gives its slot back at the end of the frame
  EXPECT_FALSE(rs);
  Square* last = nullptr;
  for (int i = 0; i < 2000; ++i) last = w.CreateNode("M")->AddComponent<Square>();
  EXPECT_EQ(Ref<Square>(last).get(), last);  // a slot past the table's old end
  EXPECT_EQ(rn.get(), n);
  EXPECT_EQ(rr.get(), round);
  EXPECT_FALSE(rs);  // its slot was handed out again
  EXPECT_GE(w.liveComponentCount(), 2001u);
}

TEST(Handles, FollowTheCurrentWorldAsWorldsComeAndGo) {
  auto outer = std::make_unique<World>();
  Node* n = outer->CreateNode("Outer");
  const Ref<Node> rn = n;
  const Ref<Round> rr = n->AddComponent<Round>();
  {
    World inner;
    for (int i = 0; i < 100; ++i) inner.CreateNode("I")->AddComponent<Round>();
    EXPECT_FALSE(rn);  // resolves against the inner world, where it names nothing
    EXPECT_FALSE(rr);
  }
  EXPECT_EQ(rn.get(), n);
  EXPECT_TRUE(rr);
  outer.reset();
  EXPECT_FALSE(rn);  // no world at all
  EXPECT_FALSE(rr);
}

TEST(Handles, WorldsDestroyedOutOfOrderLeaveNoStaleCurrentWorld) {
  auto first = std::make_unique<World>();
  auto second = std::make_unique<World>();
  const Ref<Node> inSecond = second->CreateNode("Second");
  first.reset();  // not the current world: the current one stays
  EXPECT_EQ(World::Current(), second.get());
  EXPECT_TRUE(inSecond);
  second.reset();  // must not fall back to the freed first world
  EXPECT_EQ(World::Current(), nullptr);
  EXPECT_FALSE(inSecond);
}

class Holder : public Component {
 public:
  Ref<Node> inside;
  Ref<Node> outside;
  Ref<Holder> peer;
  std::vector<Ref<Node>> list;
  float speed = 3;
  int runtimeCounter = 0;  // not an editor field
  static void Describe(TypeBuilder<Holder>& t) {
    t.Field("inside", &Holder::inside)
        .Field("outside", &Holder::outside)
        .Field("peer", &Holder::peer)
        .Field("list", &Holder::list)
        .Field("speed", &Holder::speed);
  }
};
SY_COMPONENT(Holder);

TEST(Instantiate, CopiesFieldsRemapsInnerReferencesAndResetsRuntimeFields) {
  World w;
  Node* outsider = w.CreateNode("Outsider");
  Node* root = w.CreateNode("T");
  Node* child = w.CreateNode("Child", root);
  Node* grand = w.CreateNode("Grand", child);
  child->SetLocalPosition({0, 1, 0});
  child->SetTag("Obs");
  auto* h = root->AddComponent<Holder>();
  auto* hc = grand->AddComponent<Holder>();
  h->inside = grand;
  h->outside = outsider;
  h->peer = hc;
  h->list = {child, outsider};
  h->speed = 7;
  h->runtimeCounter = 42;

  Node* copy = w.Instantiate(*root);
  ASSERT_NE(copy, root);
  auto* ch = copy->GetComponent<Holder>();
  ASSERT_TRUE(ch);
  Node* cchild = copy->GetChild(0);
  Node* cgrand = cchild->GetChild(0);
  EXPECT_EQ(cchild->name(), "Child");
  EXPECT_EQ(cchild->tag(), "Obs");
  ExpectVec(cchild->localPosition(), {0, 1, 0});
  EXPECT_EQ(ch->inside.get(), cgrand);
  EXPECT_EQ(ch->outside.get(), outsider);
  EXPECT_EQ(ch->peer.get(), cgrand->GetComponent<Holder>());
  ASSERT_EQ(ch->list.size(), 2u);
  EXPECT_EQ(ch->list[0].get(), cchild);
  EXPECT_EQ(ch->list[1].get(), outsider);
  EXPECT_FLOAT_EQ(ch->speed, 7);
  EXPECT_EQ(ch->runtimeCounter, 0);
  // The original is untouched.
  EXPECT_EQ(h->inside.get(), grand);
}

class Invoker : public Component {
 public:
  int hits = 0;
  void Hit() { ++hits; }
  static void Describe(TypeBuilder<Invoker>& t) { t.Method("Hit", &Invoker::Hit); }
};
SY_COMPONENT(Invoker);

TEST(DelayedCalls, RunAfterDelayEvenWhenDisabledAndStopOnCancelOrDestroy) {
  World w;
  auto* a = w.CreateNode("A")->AddComponent<Invoker>();
  a->Invoke("Hit", 0.05f);
  a->SetEnabled(false);
  EXPECT_TRUE(a->IsInvoking("Hit"));
  for (int i = 0; i < 2; ++i) w.Tick(0.02f);
  EXPECT_EQ(a->hits, 0);
  w.Tick(0.02f);
  EXPECT_EQ(a->hits, 1);
  EXPECT_FALSE(a->IsInvoking("Hit"));

  a->Invoke("Hit", 0.01f);
  a->CancelInvoke("Hit");
  w.Tick(0.05f);
  EXPECT_EQ(a->hits, 1);

  auto* b = w.CreateNode("B")->AddComponent<Invoker>();
  b->Invoke("Hit", 0.03f);
  w.Destroy(&b->node());
  w.Tick(0.01f);
  w.Tick(0.05f);  // must not touch the destroyed component
}

TEST(DelayedCalls, RepeatingCallsKeepTheirRhythm) {
  World w;
  auto* a = w.CreateNode("A")->AddComponent<Invoker>();
  a->InvokeRepeating("Hit", 0.1f, 0.1f);
  for (int i = 0; i < 50; ++i) w.Tick(0.01f);  // 0.5 s
  EXPECT_EQ(a->hits, 5);
}

class Chainer : public Component {
 public:
  int hits = 0;
  void Hit() {
    ++hits;
    Invoke("Hit", 0.02f);  // a call made by a call, due before anything else waiting
  }
  static void Describe(TypeBuilder<Chainer>& t) { t.Method("Hit", &Chainer::Hit); }
};
SY_COMPONENT(Chainer);

// Frames before the earliest due call skip the pass: a call added later but due sooner, and
// calls made by calls, still run on their frame.
TEST(DelayedCalls, CallsDueBeforeTheOnesWaitingRunOnTime) {
  World w;
  auto* far = w.CreateNode("Far")->AddComponent<Invoker>();
  far->Invoke("Hit", 1.f);
  w.Tick(0.02f);
  auto* soon = w.CreateNode("Soon")->AddComponent<Invoker>();
  soon->Invoke("Hit", 0.03f);
  auto* chain = w.CreateNode("Chain")->AddComponent<Chainer>();
  chain->Invoke("Hit", 0.02f);
  w.Tick(0.02f);
  EXPECT_EQ(chain->hits, 1);
  w.Tick(0.02f);
  EXPECT_EQ(soon->hits, 1);
  EXPECT_EQ(chain->hits, 2);
  for (int i = 0; i < 3; ++i) w.Tick(0.02f);
  EXPECT_EQ(chain->hits, 5);
  EXPECT_EQ(far->hits, 0);
  for (int i = 0; i < 45; ++i) w.Tick(0.02f);  // 1.0 s since the first call was made
  EXPECT_EQ(far->hits, 1);
}

TEST(Multicast, SnapshotOrderNestedRaisesAndDestroyedOwners) {
  World w;
  auto* owner = w.CreateNode("O")->AddComponent<Invoker>();
  Event<int> ev;
  std::vector<std::string> log;
  ev.Add([&](int v) {
    log.push_back("a" + std::to_string(v));
    ev.Add([&](int) { log.push_back("late"); });
    if (v == 1) ev.Raise(2);
  });
  ev.Add([&](int v) { log.push_back("owned" + std::to_string(v)); }, owner);
  ev.Raise(1);
  // The nested raise sees the entry added by the outer handler, not the one it adds itself.
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "a2", "owned2", "late", "owned1"}));
  log.clear();
  w.Destroy(&owner->node());
  w.Tick(0.01f);
  Event<int> empty;
  empty.Raise(3);  // no subscribers: nothing happens
  ev.Clear();
  ev.Add([&](int) { log.push_back("x"); });
  ev.Add([&](int) { log.push_back("gone"); }, nullptr);
  ev.Raise(0);
  EXPECT_EQ(log.size(), 2u);
}

// Handlers are called in place: one that subscribes many more (the list moves) still reads its
// own captures, and one that removes itself finishes its call.
TEST(Multicast, AHandlerGrowingOrLeavingTheListFinishesWithItsOwnState) {
  struct State {
    Event<> ev;
    std::vector<int> seen;
    int self = 0;
  } st;
  // Small captures: the handler is stored inside its function object.
  const int tag = 7;
  st.ev.Add([s = &st, tag] {
    for (int i = 0; i < 100; ++i) s->ev.Add([] {});
    s->seen.push_back(tag);
  });
  st.self = st.ev.Add([s = &st, tag] {
    s->ev.Remove(s->self);
    s->seen.push_back(tag + 1);
  });
  st.ev.Raise();
  st.ev.Raise();
  EXPECT_EQ(st.seen, (std::vector<int>{7, 8, 7}));
}

struct Counter {
  int value = 0;
};
WorldLocal<Counter> g_counter;

TEST(WorldLocal, ResetsWithEveryNewWorld) {
  {
    World w;
    g_counter->value = 5;
    EXPECT_EQ(g_counter->value, 5);
  }
  World w2;
  EXPECT_EQ(g_counter->value, 0);
}

}  // namespace
}  // namespace sy
