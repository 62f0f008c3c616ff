// The world's count of component list changes: a reader that keeps what it found on many nodes
// trusts it while the count holds, so every change of any node's list must move it, and
// nothing else need.
#include <gtest/gtest.h>

#include <functional>

#include "engine/colliders.h"
#include "engine/world.h"

namespace sy {
namespace {

TEST(ComponentListsRevision, MovesWithEveryComponentListChangeOnly) {
  World world;
  Node* a = world.CreateNode("A");
  Node* child = world.CreateNode("Child", a);
  BoxCollider* box = a->AddComponent<BoxCollider>();
  struct Case {
    const char* what;
    std::function<void()> apply;
    bool moves;
  };
  const Case cases[] = {
      {"a component added", [&] { child->AddComponent<SphereCollider>(); }, true},
      {"moved",
       [&] {
         a->SetPosition({1, 2, 3});
       },
       false},
      {"a component disabled", [&] { box->SetEnabled(false); }, false},
      {"a node deactivated", [&] { child->SetActive(false); }, false},
      {"a component destroyed", [&] { world.Destroy(box); }, true},
      {"a node destroyed", [&] { world.Destroy(child); }, true},
  };
  for (const Case& c : cases) {
    const uint32_t before = world.componentListsRevision();
    c.apply();
    world.Tick(1.f / 60);  // removals happen at the end of the frame
    EXPECT_EQ(world.componentListsRevision() != before, c.moves) << c.what;
    EXPECT_NE(world.componentListsRevision(), 0u) << c.what;
  }
}

}  // namespace
}  // namespace sy
