// Rotation tweens: the arc worked out when the turn starts must give the slerp at every eased
// moment (overshooting eases included), end exactly on the target, and be worked out again
// whenever the ends change (a relative end, a look-at replayed inside a sequence).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tween.h"
#include "engine/world.h"

namespace sy {
namespace {

class TweenTurnTest : public ::testing::Test {
 protected:
  World world;
  TweenEngine& tweens = world.tweens();
};

// The same rotation as `expected`, component by component once both are on the same side.
void ExpectSameTurn(Quat actual, Quat expected, float eps = 2e-6f) {
  if (glm::dot(actual, expected) < 0) expected = -expected;
  EXPECT_NEAR(actual.w, expected.w, eps);
  EXPECT_NEAR(actual.x, expected.x, eps);
  EXPECT_NEAR(actual.y, expected.y, eps);
  EXPECT_NEAR(actual.z, expected.z, eps);
}

struct TurnCase {
  const char* name;
  Vec3 fromDegrees;
  Quat to;
  Ease ease;
};

const TurnCase kTurnCases[] = {
    {"QuarterYaw", {0, 30, 0}, EulerToQuat({0, 120, 0}), Ease::Linear},
    // The end given with the other sign: the turn still takes the shorter arc.
    {"EndOnTheOtherSide", {0, 10, 0}, -EulerToQuat({40, 170, 20}), Ease::OutQuad},
    {"NearlyThere", {0, 45, 0}, EulerToQuat({0, 45.5f, 0}), Ease::InOutSine},
    {"OvershootsPastTheEnd", {10, 0, 0}, EulerToQuat({0, 90, 30}), Ease::OutBack},
    {"OvershootsBeforeTheStart", {0, 0, 80}, EulerToQuat({0, -60, 0}), Ease::InBack},
    {"HalfTurn", {0, 0, 0}, EulerToQuat({0, 179, 0}), Ease::InOutBack},
};

TEST_F(TweenTurnTest, TurnsFollowTheSlerpAndEndExactlyOnTheTarget) {
  for (const TurnCase& c : kTurnCases) {
    SCOPED_TRACE(c.name);
    Node* n = world.CreateNode("n");
    const Quat from = EulerToQuat(c.fromDegrees);
    n->SetLocalRotation(from);
    const Quat start = n->localRotation();
    tweens.LocalRotate(n, c.to, 1).SetEase(c.ease);
    for (int k = 1; k < 8; ++k) {
      tweens.Advance(0.125f, 0.125f);
      const float e = Evaluate(c.ease, static_cast<float>(k) / 8);
      ExpectSameTurn(n->localRotation(), glm::slerp(start, glm::normalize(c.to), e));
    }
    tweens.Advance(0.125f, 0.125f);
    EXPECT_EQ(n->localRotation(), glm::normalize(c.to));
    world.DestroyImmediate(n);
  }
}

// A turn played on its own takes the pass's inline cases (along the arc, holding, nearly still);
// the same turn as a sequence's step takes the general way. Both must write the same floats,
// also after the ends changed once the turn was made (a relative end).
TEST_F(TweenTurnTest, InlineTurnsWriteWhatTheGeneralWayWrites) {
  struct Variant {
    const char* name;
    Quat to;
    Ease ease;
    bool relative;
  };
  std::vector<Variant> variants;
  for (const TurnCase& c : kTurnCases) variants.push_back({c.name, c.to, c.ease, false});
  const Quat start = EulerToQuat({0, 30, 0});
  variants.push_back({"Holding", start, Ease::OutQuad, false});
  // Equal, not the same bits: the end is written at the end, the start before.
  variants.push_back({"HoldingWithZerosOfTheOtherSign", Quat(start.w, -start.x, start.y, -start.z),
                      Ease::OutQuad, false});
  variants.push_back({"RelativeArc", EulerToQuat({0, 70, 0}), Ease::OutBack, true});
  variants.push_back({"RelativeHold", Quat(1, 0, 0, 0), Ease::Linear, true});
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    Node* alone = world.CreateNode("alone");
    Node* stepped = world.CreateNode("stepped");
    for (Node* n : {alone, stepped}) n->SetLocalRotation(start);
    tweens.LocalRotate(alone, v.to, 1).SetEase(v.ease).SetRelative(v.relative);
    // Marked relative once it is a step: its end is resolved when the step begins, from the same
    // start (marked before, the end would be taken back out first, a round trip of its own).
    Tween step = tweens.LocalRotate(stepped, v.to, 1).SetEase(v.ease);
    tweens.NewSequence().Append(step);
    step.SetRelative(v.relative);
    for (int k = 1; k <= 9; ++k) {
      SCOPED_TRACE(k);
      tweens.Advance(0.12f, 0.12f);
      const Quat a = alone->localRotation(), b = stepped->localRotation();
      EXPECT_TRUE(a.w == b.w && a.x == b.x && a.y == b.y && a.z == b.z)
          << a.w << " " << a.x << " " << a.y << " " << a.z << " against " << b.w << " " << b.x
          << " " << b.y << " " << b.z;
    }
    world.DestroyImmediate(alone);
    world.DestroyImmediate(stepped);
  }
}

TEST_F(TweenTurnTest, WorldTurnUnderATurnedParent) {
  Node* parent = world.CreateNode("parent");
  parent->SetLocalRotation(EulerToQuat({0, 90, 0}));
  Node* n = world.CreateNode("n", parent);
  tweens.Rotate(n, Vec3(0, 180, 0), 1).SetEase(Ease::Linear);
  tweens.Advance(0.5f, 0.5f);
  ExpectSameTurn(n->rotation(), EulerToQuat({0, 135, 0}));
  tweens.Advance(0.5f, 0.5f);
  ExpectSameTurn(n->rotation(), EulerToQuat({0, 180, 0}));
}

TEST_F(TweenTurnTest, TurnToWhereTheNodeFacesDoesNotMoveIt) {
  Node* n = world.CreateNode("n");  // upright, as items, carriers and workers turn back to
  const uint32_t stamp = n->placementStamp();
  tweens.LocalRotate(n, Quat(1, 0, 0, 0), 1).SetEase(Ease::Linear);
  for (int k = 0; k < 4; ++k) tweens.Advance(0.25f, 0.25f);
  EXPECT_EQ(n->placementStamp(), stamp);
  EXPECT_EQ(tweens.Count(), 0u);
}

TEST_F(TweenTurnTest, RelativeEndIsTurnedOnTopOfTheStart) {
  Node* n = world.CreateNode("n");
  n->SetLocalRotation(EulerToQuat({0, 30, 0}));
  tweens.LocalRotate(n, EulerToQuat({0, 90, 0}), 1).SetEase(Ease::Linear).SetRelative();
  tweens.Advance(0.5f, 0.5f);
  ExpectSameTurn(n->localRotation(), EulerToQuat({0, 75, 0}));
  tweens.Advance(0.5f, 0.5f);
  ExpectSameTurn(n->localRotation(), EulerToQuat({0, 120, 0}));
}

// The look-at point is kept for the step: it is aimed at from where the move before it ended.
TEST_F(TweenTurnTest, LookAtInASequenceAimsFromWhereItsStepBegins) {
  Node* n = world.CreateNode("n");
  tweens.NewSequence()
      .Append(tweens.Move(n, {10, 0, 0}, 1))
      .Append(tweens.LookAt(n, {10, 0, -10}, 1).SetEase(Ease::Linear));
  for (int k = 0; k < 8; ++k) tweens.Advance(0.25f, 0.25f);
  const Vec3 f = n->forward();
  EXPECT_NEAR(f.x, 0, 1e-5f);
  EXPECT_NEAR(f.z, -1, 1e-5f);
}

// A look-at aims at a point: marking it relative changes nothing, also when a sequence reads its
// start again after a move.
TEST_F(TweenTurnTest, RelativeLookAtTurnsAsAPlainOne) {
  Node* plain = world.CreateNode("plain");
  Node* relative = world.CreateNode("relative");
  for (Node* n : {plain, relative}) {
    Tween look = tweens.LookAt(n, {10, 0, -10}, 1).SetEase(Ease::Linear);
    if (n == relative) look.SetRelative();
    tweens.NewSequence().Append(tweens.Move(n, {10, 0, 0}, 1)).Append(look);
  }
  for (int k = 0; k < 5; ++k) tweens.Advance(0.25f, 0.25f);
  ExpectSameTurn(relative->rotation(), plain->rotation());
  ExpectSameTurn(plain->rotation(), EulerToQuat({0, 45, 0}));  // a quarter of the way to -z
}

TEST(NodeRotation, UnitRotationsAreKeptAsGivenOthersNormalized) {
  World world;
  Node* n = world.CreateNode("n");
  const Quat unit = EulerToQuat({10, 20, 30});
  n->SetLocalRotation(unit);
  EXPECT_EQ(n->localRotation(), unit);
  n->SetLocalRotation(Quat(2, 0, 0, 2));
  ExpectSameTurn(n->localRotation(), Quat(0.70710678f, 0, 0, 0.70710678f));
  const uint32_t stamp = n->placementStamp();
  n->SetLocalRotation(Quat(2, 0, 0, 2));  // normalizes to what is there: no move
  EXPECT_EQ(n->placementStamp(), stamp);
}

}  // namespace
}  // namespace sy
