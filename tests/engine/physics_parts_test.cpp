// Solid parts of a body follow it: while only the body (or what carries it) moves they ride
// along without being re-read, and any change below the body, a new parent or a new scale of
// the body is picked up in the same step. Checked by casting rays at where the part must be.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/physics.h"
#include "engine/world.h"

namespace sy {
namespace {

struct PartCase {
  const char* name;
  std::function<void(Node& carrier, Node& body, Node& mid, Node& part, Node& other)> change;
  Vec3 center;  // where the part is afterwards
  float half;   // its half size
};

class BodyParts : public ::testing::TestWithParam<PartCase> {
 protected:
  BodyParts() {
    world.System<PhysicsWorld>();
    carrier = world.CreateNode("Carrier");
    body = world.CreateNode("Runner", carrier);
    auto* rb = body->AddComponent<Rigidbody>();
    rb->isKinematic = true;
    rb->useGravity = false;
    body->AddComponent<SphereCollider>()->radius = 0.2f;  // a second part: a compound body
    mid = world.CreateNode("Mid", body);
    other = world.CreateNode("Other", body);
    other->SetLocalPosition({-3, 0, 0});
    part = world.CreateNode("Part", mid);
    part->SetLocalPosition({0, 0, 2});
    part->AddComponent<BoxCollider>();
  }
  void Step() { world.Tick(Time::kFixedDeltaTime); }

  // Rays from above just inside and just outside each side of the part's top face.
  void ExpectPartAt(Vec3 c, float half) {
    PhysicsWorld& physics = world.System<PhysicsWorld>();
    const auto hits = [&](float dx, float dz) {
      RaycastHit hit;
      return physics.Raycast(c + Vec3(dx, 10, dz), {0, -1, 0}, 20, &hit) &&
             hit.node()->name() == "Part" && std::abs(hit.point.y - (c.y + half)) < 1e-3f;
    };
    const float in = half - 0.05f, out = half + 0.05f;
    EXPECT_TRUE(hits(0, 0));
    for (const auto& [dx, dz] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      EXPECT_TRUE(hits(dx * in, dz * in)) << dx << ", " << dz;
      EXPECT_FALSE(hits(dx * out, dz * out)) << dx << ", " << dz;
    }
  }

  World world;
  Node* carrier;
  Node* body;
  Node* mid;
  Node* other;
  Node* part;
};

TEST_P(BodyParts, FollowTheBodyAndEveryChangeBelowIt) {
  Step();
  // Steps where only the body moves: the part rides along.
  for (int i = 1; i <= 3; ++i) {
    body->SetPosition({static_cast<float>(i), 0, 0});
    Step();
    SCOPED_TRACE("riding, step " + std::to_string(i));
    ExpectPartAt({static_cast<float>(i), 0, 2}, 0.5f);
  }
  const PartCase& c = GetParam();
  c.change(*carrier, *body, *mid, *part, *other);
  Step();
  SCOPED_TRACE(c.name);
  ExpectPartAt(c.center, c.half);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, BodyParts,
    ::testing::Values(
        PartCase{"the body moves on",
                 [](Node&, Node& b, Node&, Node&, Node&) {
                   b.SetPosition({6, 0, 0});
                 },
                 {6, 0, 2},
                 0.5f},
        PartCase{"the body turns",
                 [](Node&, Node& b, Node&, Node&, Node&) {
                   b.SetEulerAngles({0, 90, 0});
                 },
                 {5, 0, 0},
                 0.5f},
        PartCase{"a node between moves as the body does",
                 [](Node&, Node& b, Node& m, Node&, Node&) {
                   b.SetPosition({5, 0, 0});
                   m.SetLocalPosition({0, 0, 3});
                 },
                 {5, 0, 5},
                 0.5f},
        PartCase{"the part moves itself",
                 [](Node&, Node&, Node&, Node& p, Node&) {
                   p.SetLocalPosition({1, 0, 2});
                 },
                 {4, 0, 2},
                 0.5f},
        PartCase{"the part gets another parent under the body",
                 [](Node&, Node&, Node&, Node& p, Node& o) { p.SetParent(&o, false); },
                 {0, 0, 2},
                 0.5f},
        PartCase{"the body is scaled",
                 [](Node&, Node& b, Node&, Node&, Node&) { b.SetLocalScale(Vec3(2)); },
                 {3, 0, 4},
                 1.0f},
        PartCase{"what carries the body is scaled",
                 [](Node& c, Node&, Node&, Node&, Node&) { c.SetLocalScale(Vec3(2)); },
                 {6, 0, 4},
                 1.0f}),
    [](const ::testing::TestParamInfo<PartCase>& info) {
      std::string n;
      for (const char* ch = info.param.name; *ch; ++ch)
        if (std::isalnum(static_cast<unsigned char>(*ch))) n += *ch;
      return n;
    });

}  // namespace
}  // namespace sy
