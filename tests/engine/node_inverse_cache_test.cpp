// A node keeps the inverses of its world matrix and rotation between moves: a child placed or
// turned in world space after any change above it must land where asked, never by a stale inverse.
#include <gtest/gtest.h>

#include <functional>
#include <glm/gtc/matrix_inverse.hpp>

#include "engine/world.h"

namespace sy {
namespace {

struct Change {
  const char* what;
  std::function<void(Node& top, Node& parent, Node& other)> apply;
};

TEST(NodeInverseCache, AChildPlacedInWorldSpaceFollowsEveryChangeAbove) {
  const Change changes[] = {
      {"parent moved",
       [](Node&, Node& p, Node&) {
         p.SetPosition({4, -1, 2});
       }},
      {"parent turned",
       [](Node&, Node& p, Node&) {
         p.SetEulerAngles({10, 70, 0});
       }},
      {"parent scaled",
       [](Node&, Node& p, Node&) {
         p.SetLocalScale({2, 0.5f, 3});
       }},
      {"parent's parent moved",
       [](Node& top, Node&, Node&) {
         top.SetLocalPosition({-3, 0, 8});
       }},
      {"parent's parent turned",
       [](Node& top, Node&, Node&) {
         top.SetEulerAngles({0, 0, 45});
       }},
      {"parent given a new parent",
       [](Node&, Node& p, Node& other) { p.SetParent(&other, false); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    World w;
    Node* top = w.CreateNode("top");
    Node* other = w.CreateNode("other");
    other->SetPosition({0, 9, 0});
    other->SetEulerAngles({0, 180, 0});
    Node* parent = w.CreateNode("parent", top);
    Node* child = w.CreateNode("child", parent);
    top->SetPosition({1, 2, 3});
    parent->SetLocalPosition({0, 1, 0});
    parent->SetEulerAngles({0, 30, 0});
    child->SetPosition({5, 5, 5});  // the parent's inverses are worked out and kept here
    child->SetEulerAngles({0, -20, 5});
    c.apply(*top, *parent, *other);
    const Vec3 target(-2, 7, 1);
    child->SetPosition(target);
    const Vec3 at = child->position();
    EXPECT_NEAR(at.x, target.x, 1e-4f);
    EXPECT_NEAR(at.y, target.y, 1e-4f);
    EXPECT_NEAR(at.z, target.z, 1e-4f);
    // The kept inverse is the one a fresh inversion gives, bit for bit.
    const Vec3 fresh(glm::affineInverse(parent->localToWorld()) * Vec4(target, 1));
    EXPECT_EQ(parent->InverseTransformPoint(target), fresh);

    const Quat turn = EulerToQuat({15, -100, 30});
    child->SetRotation(turn);
    EXPECT_NEAR(std::abs(glm::dot(child->rotation(), turn)), 1.f, 1e-5f);
    EXPECT_EQ(parent->inverseRotation(), glm::inverse(parent->rotation()));
    Node* fresher = w.CreateNode("fresher");
    fresher->SetLocalRotation(glm::inverse(parent->rotation()) * turn);
    EXPECT_EQ(child->localRotation(), fresher->localRotation());
  }
}

}  // namespace
}  // namespace sy
