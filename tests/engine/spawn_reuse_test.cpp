// Making and destroying copies: memory a world keeps from destroyed nodes and components, and
// copies made in it.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "engine/spare_memory.h"
#include "engine/state_dump.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace sy {
namespace {

constexpr float kFrame = 1.f / 60;

class Spawnling : public Component {
 public:
  float speed = 1;
  Ref<Node> part;
  // Runtime state, no editor fields: a copy starts without it.
  int updates = 0;
  std::vector<int> history;
  Ref<Node> adopted;
  static void Describe(TypeBuilder<Spawnling>& t) {
    t.Field("speed", &Spawnling::speed).Field("part", &Spawnling::part);
  }
  void Awake() override { history.push_back(1); }
  void Update() override { ++updates; }
};
SY_COMPONENT(Spawnling);

// "Good" (tagged, speed 4, part -> its child "Part"), "Part" one up with its own Spawnling,
// and an inactive "Hidden".
Node* BuildGood(World& w) {
  Node* root = w.CreateNode("Good", &w.templateRoot());
  root->SetTag("Goods");
  Node* part = w.CreateNode("Part", root);
  part->SetLocalPosition({0, 1, 0});
  w.CreateNode("Hidden", root)->SetActive(false);
  auto* s = root->AddComponent<Spawnling>();
  s->speed = 4;
  s->part = part;
  part->AddComponent<Spawnling>()->speed = 2;
  return root;
}

void CollectTree(Node& n, std::vector<Node*>& out) {
  out.push_back(&n);
  for (Node* c : n.children()) CollectTree(*c, out);
}

TEST(SpareMemory, KeepsBlocksBySizeAndOnlyEmptiedListsUpToItsCap) {
  SpareMemory m;
  void* block = ::operator new(48);
  m.KeepBlock(block, 48);
  EXPECT_EQ(m.TakeBlock(64), nullptr);
  EXPECT_EQ(m.TakeBlock(40), nullptr);
  EXPECT_EQ(m.TakeBlock(48), block);
  EXPECT_EQ(m.TakeBlock(48), nullptr);
  ::operator delete(block, 48);
  // Sizes it does not keep go straight back to the allocator.
  for (const size_t size : {size_t{20}, SpareMemory::kMaxBlockSize + 8}) {
    m.KeepBlock(::operator new(size), size);
    EXPECT_EQ(m.TakeBlock(size), nullptr) << size;
  }
  EXPECT_EQ(m.keptBlocks(), 0u);

  // Past the cap blocks go back to the allocator (a leak check would see any dropped).
  for (size_t i = 0; i < SpareMemory::kMaxKept + 10; ++i) m.KeepBlock(::operator new(32), 32);
  EXPECT_EQ(m.keptBlocks(), SpareMemory::kMaxKept);

  Node* const someNode = reinterpret_cast<Node*>(&m);  // never followed
  std::vector<Node*> list(8, someNode);
  m.KeepNodeList(std::move(list));
  const std::vector<Node*> back = m.TakeNodeList();
  EXPECT_TRUE(back.empty());
  EXPECT_GE(back.capacity(), 8u);
  m.KeepNodeList({});  // nothing worth keeping
  EXPECT_EQ(m.TakeNodeList().capacity(), 0u);
}

TEST(Respawn, ACopyInKeptMemoryIsAFreshCopyAndHandlesToTheOldOneReadGone) {
  World w;
  Node* good = BuildGood(w);
  Node* first = w.Instantiate(*good);
  w.Tick(kFrame);
  // A life that leaves marks everywhere a reused block could show them.
  auto* s = first->GetComponent<Spawnling>();
  s->speed = 9;
  s->history.assign(100, 7);
  s->adopted = w.CreateNode("Adopted", first);
  first->SetName("Renamed");
  first->SetTag("Other");
  first->GetChild(0)->SetLocalPosition({5, 5, 5});
  first->GetChild(2)->SetActive(true);
  first->AddComponent<Spawnling>();
  std::vector<Node*> oldNodes;
  CollectTree(*first, oldNodes);
  std::set<std::uintptr_t> oldMemory;
  std::vector<Ref<Node>> oldNodeRefs;
  std::vector<Ref<Component>> oldComponentRefs;
  for (Node* n : oldNodes) {
    oldMemory.insert(reinterpret_cast<std::uintptr_t>(n));
    oldNodeRefs.emplace_back(n);
    for (int i = 0; i < n->componentCount(); ++i) {
      oldMemory.insert(reinterpret_cast<std::uintptr_t>(n->componentAt(i)));
      oldComponentRefs.emplace_back(n->componentAt(i));
    }
  }
  w.Destroy(first);
  w.Tick(kFrame);  // freed at the end of the frame, its memory kept

  Node* second = w.Instantiate(*good);
  std::vector<Node*> newNodes;
  CollectTree(*second, newNodes);
  int reused = 0;
  for (Node* n : newNodes) {
    reused += oldMemory.count(reinterpret_cast<std::uintptr_t>(n)) ? 1 : 0;
    for (int i = 0; i < n->componentCount(); ++i)
      reused += oldMemory.count(reinterpret_cast<std::uintptr_t>(n->componentAt(i))) ? 1 : 0;
  }
  EXPECT_EQ(reused, 5) << "every node and component of the copy sits in kept memory";
  for (const Ref<Node>& r : oldNodeRefs) EXPECT_EQ(r.get(), nullptr);
  for (const Ref<Component>& r : oldComponentRefs) EXPECT_EQ(r.get(), nullptr);

  ASSERT_EQ(newNodes.size(), 3u);  // root, Part, Hidden; "Adopted" was the old copy's
  for (Node* n : newNodes) {
    EXPECT_EQ(n->childCount(), n == second ? 2 : 0) << n->name();
    for (int i = 0; i < n->componentCount(); ++i) {
      const auto* c = dynamic_cast<const Spawnling*>(n->componentAt(i));
      ASSERT_TRUE(c);
      EXPECT_EQ(c->history, std::vector<int>{1}) << n->name();
      EXPECT_EQ(c->updates, 0);
      EXPECT_EQ(c->adopted.get(), nullptr);
    }
  }
  EXPECT_EQ(second->componentCount(), 1);
  EXPECT_EQ(second->GetComponent<Spawnling>()->part.get(), second->GetChild(0));
  EXPECT_FALSE(second->GetChild(1)->activeSelf());
  // Called once a frame each: no list still holds the block's previous component.
  w.Tick(kFrame);
  EXPECT_EQ(second->GetComponent<Spawnling>()->updates, 1);
  EXPECT_EQ(second->GetChild(0)->GetComponent<Spawnling>()->updates, 1);

  // What the scene shows of it equals a copy in a world that never destroyed anything.
  const Json reusedDump = DumpObjects(w);
  Json freshDump;
  {
    World fresh;
    fresh.Instantiate(*BuildGood(fresh));
    fresh.Tick(kFrame);
    freshDump = DumpObjects(fresh);
  }
  EXPECT_EQ(reusedDump, freshDump);
}

// Makes a copy of `source` when woken and destroys it at once when destroyed itself.
class Spawner : public Component {
 public:
  Ref<Node> source;
  Ref<Node> made;
  static void Describe(TypeBuilder<Spawner>& t) { t.Field("source", &Spawner::source); }
  void Awake() override {
    if (Node* s = source.get()) made = world().Instantiate(*s);
  }
  void OnDestroy() override {
    if (Node* m = made.get()) world().DestroyImmediate(m);
  }
};
SY_COMPONENT(Spawner);

TEST(Respawn, CopiesAndDestroysNestedInCallbacksLeaveWholeTreesAndNoLeftovers) {
  World w;
  Node* good = BuildGood(w);
  Node* maker = w.CreateNode("Maker", &w.templateRoot());
  w.CreateNode("Seat", maker);
  maker->AddComponent<Spawner>()->source = good;
  const size_t baseNodes = w.liveNodeCount();
  const size_t baseComponents = w.liveComponentCount();
  for (int round = 0; round < 3; ++round) {
    Node* copy = w.Instantiate(*maker);
    Node* made = copy->GetComponent<Spawner>()->made.get();
    ASSERT_TRUE(made) << round;
    EXPECT_EQ(made->name(), "Good");
    EXPECT_EQ(made->childCount(), 2);
    EXPECT_EQ(made->GetComponent<Spawnling>()->part.get(), made->GetChild(0));
    EXPECT_EQ(copy->childCount(), 1);
    EXPECT_EQ(w.liveNodeCount(), baseNodes + 2 + 3);
    w.Tick(kFrame);
    w.Destroy(copy);
    w.Tick(kFrame);
    EXPECT_EQ(w.liveNodeCount(), baseNodes) << round;
    EXPECT_EQ(w.liveComponentCount(), baseComponents) << round;
  }
}

}  // namespace
}  // namespace sy
