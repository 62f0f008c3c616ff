// A move marks the subtree below it, skipping children that are marked already: whichever nodes
// were read between two moves (none, some, a grandchild through its parent), every node below a
// move must follow it and every watcher below must be told.
#include <gtest/gtest.h>

#include <vector>

#include "engine/world.h"

namespace sy {
namespace {

struct CountingWatcher : PlacementWatcher {
  int told = 0;
  void PlacementChanged(Node&) override { ++told; }
};

struct ReadPattern {
  const char* name;
  // Which of the nodes below the carrier (a, b, a's child) are read after a move; by frame.
  bool (*read)(int frame, int node);
};

const ReadPattern kPatterns[] = {
    {"NoneRead", [](int, int) { return false; }},
    {"AllRead", [](int, int) { return true; }},
    {"OneChildRead", [](int, int node) { return node == 1; }},
    {"GrandchildOnlyRead", [](int, int node) { return node == 2; }},
    {"EveryOtherFrame", [](int frame, int node) { return (frame + node) % 2 == 0; }},
};

TEST(NodeMarking, EveryNodeBelowAMoveFollowsItWhateverWasReadInBetween) {
  for (const ReadPattern& p : kPatterns) {
    SCOPED_TRACE(p.name);
    World w;
    Node* carrier = w.CreateNode("carrier");
    Node* a = w.CreateNode("a", carrier);
    Node* b = w.CreateNode("b", carrier);
    Node* grandchild = w.CreateNode("grandchild", a);
    a->SetLocalPosition({0, 1, 0});
    b->SetLocalPosition({0, 2, 0});
    grandchild->SetLocalPosition({0, 0, 3});
    CountingWatcher watcher;
    grandchild->SetPlacementWatcher(&watcher);
    const std::vector<Node*> below = {a, b, grandchild};
    const std::vector<Vec3> offsets = {{0, 1, 0}, {0, 2, 0}, {0, 1, 3}};
    for (int frame = 0; frame < 6; ++frame) {
      SCOPED_TRACE(frame);
      const int toldBefore = watcher.told;
      std::vector<uint32_t> stamps;
      for (Node* n : below) stamps.push_back(n->placementStamp());
      const bool grandchildWasClean = frame > 0 && p.read(frame - 1, 2);
      const Vec3 at(static_cast<float>(frame) + 1, 0, 0);
      carrier->SetPosition(at);
      for (size_t i = 0; i < below.size(); ++i) {
        // A node read since the last move must see its stamp move now; an unread one moved it
        // already and keeps the mark.
        if (frame > 0 && p.read(frame - 1, static_cast<int>(i))) {
          EXPECT_NE(below[i]->placementStamp(), stamps[i]) << below[i]->name();
        }
      }
      if (grandchildWasClean) {
        EXPECT_EQ(watcher.told, toldBefore + 1);
      }
      for (size_t i = 0; i < below.size(); ++i) {
        if (p.read(frame, static_cast<int>(i))) {
          EXPECT_EQ(below[i]->position(), at + offsets[i]);
        }
      }
    }
    // Whatever was skipped on the way, all of them end where the last move put them.
    for (size_t i = 0; i < below.size(); ++i)
      EXPECT_EQ(below[i]->position(), Vec3(6, 0, 0) + offsets[i]) << below[i]->name();
  }
}

// A node that was read and then given a new parent, or a new child, still follows its new
// parent's moves.
TEST(NodeMarking, ANodeGivenANewParentFollowsItsMoves) {
  World w;
  Node* carrier = w.CreateNode("carrier");
  Node* item = w.CreateNode("item");
  item->SetPosition({0, 0, 5});
  carrier->SetPosition({1, 0, 0});
  (void)carrier->position();
  (void)item->position();
  item->SetParent(carrier, false);  // keeps local (0, 0, 5)
  EXPECT_EQ(item->position(), Vec3(1, 0, 5));
  carrier->SetPosition({2, 0, 0});
  EXPECT_EQ(item->position(), Vec3(2, 0, 5));
  Node* late = w.CreateNode("late", carrier);
  (void)late->position();
  carrier->SetPosition({3, 0, 0});
  EXPECT_EQ(item->position(), Vec3(3, 0, 5));
  EXPECT_EQ(late->position(), Vec3(3, 0, 0));
}

}  // namespace
}  // namespace sy
