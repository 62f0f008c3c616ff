// Tween engine: eases, every tween kind, kill semantics, pass timing, sequences,
// growth past the capacity hint and inert handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tween.h"
#include "engine/world.h"

namespace sy {
namespace {

// Drives a world's tween engine by hand: a test makes nodes and tweens, steps time by chosen
// deltas and compares what the setters and nodes hold with numbers worked out beforehand. Wide
// coverage comes from tables of plain function pointers, one to build or change a tween and often
// one to read the result, walked by a single loop. The fixture's world lives for a whole test, so
// loops end or kill an iteration's tweens before the next one: their callbacks refer to locals of
// that iteration, and tween counts cover the entire engine.
void ExpectVec(Vec3 actual, Vec3 expected, float eps = 1e-4f) {
  // The tolerance is absolute and applied per axis, so one failing call can report several axes,
  // and the default suits coordinates of modest size.
  EXPECT_NEAR(actual.x, expected.x, eps);
  EXPECT_NEAR(actual.y, expected.y, eps);
  EXPECT_NEAR(actual.z, expected.z, eps);
}

class TweenTest : public ::testing::Test {
 protected:
  // Both clocks get the same delta here, so a scaled and an unscaled tween cannot be told apart
  // through this helper. Tests about the two clocks call Advance with different values (scaled
  // first, unscaled second) or go through World::Tick.
  void Pass(float dt) { tweens.Advance(dt, dt); }

  World world;
  // Bound from world while the fixture is constructed, so world has to stay declared above it:
  // members are initialised in declaration order.
  TweenEngine& tweens = world.tweens();
};

// ------------------------------------------------------------------ eases

struct EaseCase {
  Ease ease;
  float t;
  float expected;
};

// The rows check one another. An Out curve is its In curve turned round, 1 - in(1 - t): OutBack at
// 0.5 is 1 + 0.0876975. Most InOut curves at 0.25 give half of the In value at 0.5, as InOutQuad
// does with 0.25 / 2 = 0.125; InOutBack does not, having a larger overshoot. InOut curves pass
// through 0.5 at the middle whatever their shape, which is why the 0.25 rows matter.
TEST(TweenEase, CurvesHitKnownValues) {
  const EaseCase cases[] = {
      {Ease::Linear, 0.25f, 0.25f},        {Ease::Linear, 0.5f, 0.5f},
      {Ease::InSine, 0.5f, 0.292893f},     {Ease::OutSine, 0.5f, 0.707107f},
      {Ease::InOutSine, 0.25f, 0.146447f}, {Ease::InOutSine, 0.5f, 0.5f},
      {Ease::InQuad, 0.5f, 0.25f},         {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::OutQuad, 0.25f, 0.4375f},     {Ease::InOutQuad, 0.25f, 0.125f},
      {Ease::InOutQuad, 0.5f, 0.5f},       {Ease::InCubic, 0.5f, 0.125f},
      {Ease::OutCubic, 0.5f, 0.875f},      {Ease::InOutCubic, 0.25f, 0.0625f},
      {Ease::InOutCubic, 0.5f, 0.5f},      {Ease::InQuart, 0.5f, 0.0625f},
      {Ease::OutQuart, 0.5f, 0.9375f},     {Ease::InOutQuart, 0.25f, 0.03125f},
      {Ease::InOutQuart, 0.5f, 0.5f},      {Ease::InExpo, 0.5f, 0.03125f},
      {Ease::OutExpo, 0.5f, 0.96875f},     {Ease::InOutExpo, 0.25f, 0.015625f},
      {Ease::InOutExpo, 0.5f, 0.5f},       {Ease::InBack, 0.5f, -0.0876975f},
      {Ease::OutBack, 0.5f, 1.0876975f},   {Ease::InOutBack, 0.25f, -0.0996818f},
      {Ease::InOutBack, 0.5f, 0.5f},       {Ease::InBounce, 0.5f, 0.234375f},
      {Ease::OutBounce, 0.5f, 0.765625f},  {Ease::InOutBounce, 0.5f, 0.5f},
  };
  for (const EaseCase& c : cases) {
    SCOPED_TRACE(std::string(EaseName(c.ease)) + " at " + std::to_string(c.t));
    EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5f);
  }
}

TEST(TweenEase, EveryCurveStartsAtZeroEndsAtOneAndHasItsName) {
  // Walks the enum by number, which relies on its values running without gaps from 0 and on
  // InOutBounce being the last. An ease added after it would go untested until this bound moves.
  for (int i = 0; i <= static_cast<int>(Ease::InOutBounce); ++i) {
    const Ease e = static_cast<Ease>(i);
    SCOPED_TRACE(std::string(EaseName(e)));
    // Compared exactly, not within a tolerance, because finished tweens are expected to land
    // exactly on their end values. A bare 2^(10t - 10) would leave about 0.001 at t = 0, so an
    // exponential curve cannot rely on that formula at its ends.
    EXPECT_EQ(Evaluate(e, 0), 0.f);
    EXPECT_EQ(Evaluate(e, 1), 1.f);
    EXPECT_FALSE(EaseName(e).empty());
    // The round trip also fails if two eases share a name, since the lookup could return just one
    // of them.
    EXPECT_EQ(EaseFromName(EaseName(e)), e);
  }
  EXPECT_EQ(kDefaultEase, Ease::OutQuad);
  EXPECT_EQ(EaseFromName("outquad"), std::nullopt);  // names are exact
  EXPECT_EQ(EaseFromName("Wobble"), std::nullopt);
}

// ------------------------------------------------------------------ kinds

// The node sits under a parent at (10, 0, 0) at local (1, 2, 3), so world and
// local values differ.
struct KindCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture. Whatever a case needs,
  // the node or the sink to write to, has to arrive as an argument.
  Tween (*make)(TweenEngine&, Node*, Vec3* sink);
  // Takes both possible sources so that node kinds and value kinds fit one signature; a reader
  // ignores the one it does not need.
  Vec3 (*read)(const Node&, const Vec3& sink);
  Vec3 mid;  // after half the duration, linear ease
  Vec3 end;
};

Vec3 WorldPos(const Node& n, const Vec3&) {
  return n.position();
}
Vec3 LocalPos(const Node& n, const Vec3&) {
  return n.localPosition();
}
Vec3 LocalScale(const Node& n, const Vec3&) {
  return n.localScale();
}
Vec3 Forward(const Node& n, const Vec3&) {
  return n.forward();
}
Vec3 Sink(const Node&, const Vec3& sink) {
  return sink;
}

const float kH = 0.70710678f;  // sin 45°

const KindCase kKindCases[] = {
    {"Move",
     [](TweenEngine& e, Node* n, Vec3*) {
       // The world start is 10 + 1 = 11 on x, so halfway to 21 is 16. Starting from the local x of
       // 1 would give 11 instead.
       return e.Move(n, {21, 2, 3}, 1);
     },
     WorldPos,
     {16, 2, 3},
     {21, 2, 3}},
    {"LocalMove",
     [](TweenEngine& e, Node* n, Vec3*) {
       // The parent's offset of 10 must not enter: local (1, 2, 3) to (3, 4, 3) passes (2, 3, 3).
       return e.LocalMove(n, {3, 4, 3}, 1);
     },
     LocalPos,
     {2, 3, 3},
     {3, 4, 3}},
    {"MoveX",
     [](TweenEngine& e, Node* n, Vec3*) { return e.MoveX(n, 31, 1); },
     WorldPos,
     {21, 2, 3},
     {31, 2, 3}},
    {"MoveY",
     [](TweenEngine& e, Node* n, Vec3*) { return e.MoveY(n, 12, 1); },
     WorldPos,
     {11, 7, 3},
     {11, 12, 3}},
    {"MoveZ",
     [](TweenEngine& e, Node* n, Vec3*) { return e.MoveZ(n, -1, 1); },
     WorldPos,
     {11, 2, 1},
     {11, 2, -1}},
    {"LocalMoveX",
     [](TweenEngine& e, Node* n, Vec3*) { return e.LocalMoveX(n, 5, 1); },
     LocalPos,
     {3, 2, 3},
     {5, 2, 3}},
    {"LocalMoveY",
     [](TweenEngine& e, Node* n, Vec3*) { return e.LocalMoveY(n, 0, 1); },
     LocalPos,
     {1, 1, 3},
     {1, 0, 3}},
    {"LocalMoveZ",
     [](TweenEngine& e, Node* n, Vec3*) { return e.LocalMoveZ(n, 7, 1); },
     LocalPos,
     {1, 2, 5},
     {1, 2, 7}},
    {"Scale",
     [](TweenEngine& e, Node* n, Vec3*) { return e.Scale(n, Vec3(3, 5, 1), 1); },
     LocalScale,
     {2, 3, 1},
     {3, 5, 1}},
    {"ScaleUniform",
     [](TweenEngine& e, Node* n, Vec3*) { return e.Scale(n, 0.f, 1); },
     LocalScale,
     {0.5f, 0.5f, 0.5f},
     {0, 0, 0}},
    {"RotateEuler",
     [](TweenEngine& e, Node* n, Vec3*) { return e.Rotate(n, Vec3(0, 90, 0), 1); },
     Forward,
     {kH, 0, kH},
     {1, 0, 0}},
    {"RotateTakesTheShortWay",
     [](TweenEngine& e, Node* n, Vec3*) { return e.Rotate(n, Vec3(0, 270, 0), 1); },
     Forward,
     {-kH, 0, kH},
     {-1, 0, 0}},
    {"RotateLiteral",
     [](TweenEngine& e, Node* n, Vec3*) {
       // Literal mode turns through all 360 degrees, so the middle is a half turn and faces -z. By
       // the short way start and end are the same orientation and the node would not move, which
       // is why the middle value decides this case.
       return e.Rotate(n, Vec3(0, 360, 0), 1, RotateMode::Literal);
     },
     Forward,
     {0, 0, -1},
     {0, 0, 1}},
    {"LocalRotateQuat",
     [](TweenEngine& e, Node* n, Vec3*) {
       // Covers the overload taking a quaternion. A yaw of -90 degrees is at -45 halfway, so
       // forward is (-sin 45°, 0, cos 45°).
       return e.LocalRotate(n, EulerToQuat({0, -90, 0}), 1);
     },
     Forward,
     {-kH, 0, kH},
     {-1, 0, 0}},
    {"LocalRotateEuler",
     [](TweenEngine& e, Node* n, Vec3*) { return e.LocalRotate(n, Vec3(90, 0, 0), 1); },
     Forward,
     {0, -kH, kH},
     {0, -1, 0}},
    {"LookAt",
     [](TweenEngine& e, Node* n, Vec3*) {
       // The target shares y and z with the node's world position (11, 2, 3), so the final
       // direction is exactly +x, and halfway from +z lies at 45 degrees.
       return e.LookAt(n, {20, 2, 3}, 1);
     },
     Forward,
     {kH, 0, kH},
     {1, 0, 0}},
    {"NumberFromValue",
     [](TweenEngine& e, Node*, Vec3* sink) {
       return e.To(
           2.f, [sink](float v) { sink->x = v; }, 4.f, 1);
     },
     Sink,
     {3, 0, 0},
     {4, 0, 0}},
    {"NumberFromGetter",
     [](TweenEngine& e, Node*, Vec3* sink) {
       // Gives the getter a start that differs from the sink's zero. Without it the tween would
       // run from 0 to 0 and pass even if the getter were ignored; with it the middle is (10 + 0)
       // / 2 = 5.
       sink->x = 10;
       return e.To([sink] { return sink->x; }, [sink](float v) { sink->x = v; }, 0.f, 1);
     },
     Sink,
     {5, 0, 0},
     {0, 0, 0}},
    {"Vec3Value",
     [](TweenEngine& e, Node*, Vec3* sink) {
       return e.To(
           Vec3(0), [sink](Vec3 v) { *sink = v; }, Vec3(2, 4, 6), 1);
     },
     Sink,
     {1, 2, 3},
     {2, 4, 6}},
    {"ColorValue",
     [](TweenEngine& e, Node*, Vec3* sink) {
       // Blue falls while red and green rise, so a mix-up of channels or direction shows. Alpha is
       // 1 at both ends and is not carried to the sink.
       return e.To(
           Color{0, 0, 1, 1},
           [sink](Color c) {
             *sink = {c.r, c.g, c.b};
           },
           Color{1, 0.5f, 0, 1}, 1);
     },
     Sink,
     {0.5f, 0.25f, 0.5f},
     {1, 0.5f, 0}},
};

TEST_F(TweenTest, EveryKindReachesMidAndEndValues) {
  for (const KindCase& c : kKindCases) {
    SCOPED_TRACE(c.name);
    Node* parent = world.CreateNode("parent");
    parent->SetPosition({10, 0, 0});
    Node* n = world.CreateNode("n", parent);
    n->SetLocalPosition({1, 2, 3});
    Vec3 sink(0);
    bool completed = false;
    // The callback and the sink are tied to locals of this iteration, so the tween has to be
    // finished before the iteration ends; the count of 0 below confirms it.
    c.make(tweens, n, &sink).SetEase(Ease::Linear).OnComplete([&] { completed = true; });
    Pass(0.5f);
    ExpectVec(c.read(*n, sink), c.mid);
    EXPECT_FALSE(completed);
    // 0.5 + 0.5 is exact in floating point, so the clock reaches the duration of 1 with no
    // rounding slack needed.
    Pass(0.5f);
    ExpectVec(c.read(*n, sink), c.end);
    EXPECT_TRUE(completed);
    EXPECT_EQ(tweens.Count(), 0u);
    // Destroying the parent takes the child with it, so no node of this case is left for the next.
    world.DestroyImmediate(parent);
  }
}

TEST_F(TweenTest, DefaultEaseIsOutQuad) {
  Node* n = world.CreateNode("n");
  tweens.Move(n, {4, 0, 0}, 1);
  Pass(0.5f);
  ExpectVec(n->position(), {3, 0, 0});  // 4 × 0.75
}

TEST_F(TweenTest, PunchSwingsAroundTheStartAndEndsExactlyOnIt) {
  // The offset is measured along the punch from the value the node starts with. For rotation it is
  // forward().x, the sine of the yaw: 0 at rest and 0.5 at the full 30 degrees.
  struct PunchCase {
    const char* name;
    Tween (*make)(TweenEngine&, Node*, float elasticity);
    float (*offset)(const Node&);  // signed distance from the start value along the punch
  };
  const PunchCase cases[] = {
      {"PunchScale",
       [](TweenEngine& e, Node* n, float el) { return e.PunchScale(n, Vec3(0.5f), 1, 10, el); },
       [](const Node& n) { return n.localScale().x - 1.3f; }},
      {"PunchPosition",
       [](TweenEngine& e, Node* n, float el) {
         return e.PunchPosition(n, {0, 2, 0}, 1, 10, el);
       },
       [](const Node& n) { return n.localPosition().y - 2; }},
      {"PunchRotation",
       [](TweenEngine& e, Node* n, float el) {
         return e.PunchRotation(n, {0, 30, 0}, 1, 10, el);
       },
       [](const Node& n) { return n.forward().x; }},
  };
  for (const PunchCase& c : cases) {
    for (const float elasticity : {1.f, 0.f}) {
      SCOPED_TRACE(std::string(c.name) + " elasticity " + std::to_string(elasticity));
      Node* n = world.CreateNode("n");
      n->SetLocalPosition({1, 2, 3});
      // 1.3 has no exact binary form, so a result put together from the start plus a leftover
      // offset could differ in its last bits. The exact comparisons after the last step would
      // catch that.
      n->SetLocalScale(Vec3(1.3f));
      const Vec3 startPos = n->localPosition(), startScale = n->localScale();
      const Quat startRot = n->localRotation();
      c.make(tweens, n, elasticity).SetEase(Ease::Linear);
      float highest = 0, lowest = 0;
      // Nineteen steps of 0.05 s stop at 0.95 s, inside the 1 s punch, so the extremes are sampled
      // while it still swings. The twentieth step, after the checks, finishes it.
      for (int i = 0; i < 19; ++i) {
        Pass(0.05f);
        highest = std::max(highest, c.offset(*n));
        lowest = std::min(lowest, c.offset(*n));
      }
      EXPECT_GT(highest, 0.1f);
      // Full elasticity must swing clearly to the far side of the start, while zero elasticity
      // must stay on the punch's side; the 1e-6 allows for rounding alone.
      if (elasticity > 0)
        EXPECT_LT(lowest, -0.05f);
      else
        EXPECT_GE(lowest, -1e-6f);
      Pass(0.05f);
      EXPECT_EQ(tweens.Count(), 0u);
      EXPECT_EQ(n->localPosition(), startPos);
      EXPECT_EQ(n->localScale(), startScale);
      EXPECT_EQ(n->localRotation(), startRot);
      world.DestroyImmediate(n);
    }
  }
}

TEST_F(TweenTest, PunchKilledWithCompleteRestoresTheStart) {
  Node* n = world.CreateNode("n");
  Tween t = tweens.PunchScale(n, Vec3(0.1f), 0.1f);
  Pass(0.03f);
  // Proves the punch had really moved the scale, so that the check after the kill is about
  // restoring it and not about a node that never changed.
  EXPECT_NE(n->localScale(), Vec3(1));
  t.Kill(true);
  EXPECT_EQ(n->localScale(), Vec3(1));
}

TEST_F(TweenTest, JumpHopsAboveTheStraightLine) {
  Node* n = world.CreateNode("n");
  tweens.Jump(n, {10, 2, 0}, 5, 1, 1).SetEase(Ease::Linear);
  Pass(0.25f);
  // A quarter of the way the base line is at (2.5, 0.5, 0). The rise fills the first half, so it
  // is itself half done, and out-quad turns 0.5 into 0.75 of the height of 5: y = 0.5 + 3.75 =
  // 4.25.
  ExpectVec(n->position(), {2.5f, 0.5f + 5 * 0.75f, 0});  // rising out-quad
  Pass(0.25f);
  ExpectVec(n->position(), {5, 1 + 5, 0});  // apex: base line + height
  Pass(0.5f);
  EXPECT_EQ(n->position(), Vec3(10, 2, 0));

  // Two hops: apexes at a quarter and three quarters, touch-down in the middle.
  Node* m = world.CreateNode("m");
  m->SetLocalPosition({0, 0, 0});
  // Two hops in one second take 0.5 s each, so the first peaks at 0.25 s with z = 2 and comes down
  // at 0.5 s with z = 4. The base line runs on evenly under both hops.
  tweens.LocalJump(m, {0, 0, 8}, 1, 2, 1).SetEase(Ease::Linear);
  Pass(0.25f);
  ExpectVec(m->localPosition(), {0, 1, 2});
  Pass(0.25f);
  ExpectVec(m->localPosition(), {0, 0, 4});
  Pass(0.25f);
  ExpectVec(m->localPosition(), {0, 1, 6});
}

TEST_F(TweenTest, PathRunsAtConstantSpeedThroughThePoints) {
  Node* n = world.CreateNode("n");
  // Segments of length 1, 3 and 6: 10 units over 10 s is one unit a second.
  const std::vector<Vec3> points{{1, 0, 0}, {1, 3, 0}, {1, 3, -6}};
  tweens.Path(n, points, 10, 10).SetEase(Ease::Linear);
  // The first segment runs from the node's own position at the origin to the first point. Time is
  // shared out by length, not by number of points: the corner (1, 3, 0) is reached after 1 + 3 = 4
  // seconds, not after two thirds of the ten.
  const Vec3 expected[] = {{1, 0, 0},  {1, 1, 0},  {1, 2, 0},  {1, 3, 0},  {1, 3, -1},
                           {1, 3, -2}, {1, 3, -3}, {1, 3, -4}, {1, 3, -5}, {1, 3, -6}};
  for (const Vec3& p : expected) {
    Pass(1);
    ExpectVec(n->position(), p);
  }
  EXPECT_EQ(tweens.Count(), 0u);

  Node* parent = world.CreateNode("parent");
  parent->SetPosition({100, 0, 0});
  Node* c = world.CreateNode("c", parent);
  // Under a parent at x = 100 the same points must be read as local ones, so the node passes local
  // (1, 3, -1) while its world x is 101.
  tweens.LocalPath(c, points, 1).SetEase(Ease::Linear);
  Pass(0.5f);
  ExpectVec(c->localPosition(), {1, 3, -1});  // 5 of the 10 units
  ExpectVec(c->position(), {101, 3, -1});
}

// A path is searched from where its last write fell: steps that cross several points at once,
// and a yoyo loop walking it back, land where the distance along it says.
TEST_F(TweenTest, PathLandsRightWhicheverWayAndHowFarItMoves) {
  Node* n = world.CreateNode("n");
  // From the origin, turning at every point: segments of length 1, 1, 2, 4 and 2.
  const std::vector<Vec3> points{{1, 0, 0}, {1, 1, 0}, {3, 1, 0}, {3, 5, 0}, {5, 5, 0}};
  // Worked out apart from the engine: the corners lie at distances 1, 2, 4, 8 and 10, and each
  // branch takes the rest along one axis. Distance 6.5 gives (3, 3.5, 0) and 9.25 gives (4.25, 5,
  // 0).
  const auto at = [](float d) -> Vec3 {
    if (d <= 1) return {d, 0, 0};
    if (d <= 2) return {1, d - 1, 0};
    if (d <= 4) return {d - 1, 1, 0};
    if (d <= 8) return {3, d - 3, 0};
    return {d - 5, 5, 0};
  };
  tweens.Path(n, points, 10).SetEase(Ease::Linear).SetLoops(2, LoopType::Yoyo);
  // The steps add up to a running time. Up to 10 s the distance equals the time; after that the
  // yoyo loop walks back and it is 20 - time. The 1.5 s step goes from 9.25 s over the turn to
  // 10.75 s, so the distance is 9.25 again; the next, of 4 s, reaches 14.75 s and distance 5.25.
  const struct {
    float step;  // seconds; one unit a second
    float distance;
  } steps[] = {{0.5f, 0.5f}, {6, 6.5f},     {0.25f, 6.75f}, {2.5f, 9.25f}, {1.5f, 9.25f},
               {4, 5.25f},   {0.5f, 4.75f}, {3.5f, 1.25f},  {0.5f, 0.75f}};
  float time = 0;
  for (const auto& s : steps) {
    time += s.step;
    SCOPED_TRACE(time);
    Pass(s.step);
    ExpectVec(n->position(), at(s.distance));
  }
}

TEST_F(TweenTest, LoopsRelativeAndDelay) {
  Node* n = world.CreateNode("n");
  n->SetPosition({1, 0, 0});
  // Relative makes the end 1 + 5 = 6. The delay uses up the first 0.5 s, so the second half second
  // is half the move, x = 3.5.
  tweens.Move(n, {5, 0, 0}, 1).SetRelative().SetEase(Ease::Linear).SetDelay(0.5f);
  Pass(0.5f);
  EXPECT_EQ(n->position(), Vec3(1, 0, 0));  // still waiting
  Pass(0.5f);
  ExpectVec(n->position(), {3.5f, 0, 0});
  Pass(0.5f);
  ExpectVec(n->position(), {6, 0, 0});

  float v = -1;
  bool done = false;
  tweens
      .To(
          0.f, [&](float x) { v = x; }, 1.f, 1)
      .SetEase(Ease::Linear)
      .SetLoops(2, LoopType::Yoyo)
      .OnComplete([&] { done = true; });
  Pass(0.75f);
  EXPECT_NEAR(v, 0.75f, 1e-5f);
  Pass(0.5f);
  EXPECT_NEAR(v, 0.75f, 1e-5f);  // on the way back
  // The clock passes 2 s here, the end of both loops. A yoyo with an even number of loops finishes
  // where it began, so the last write is exactly 0 and not the end value 1.
  Pass(1);
  EXPECT_EQ(v, 0.f);
  EXPECT_TRUE(done);

  v = -1;
  tweens
      .To(
          0.f, [&](float x) { v = x; }, 1.f, 1)
      .SetEase(Ease::Linear)
      .SetLoops(3);
  // One whole loop and a quarter of the second: the restarted value is 0.25, where a yoyo would
  // give 0.75.
  Pass(1.25f);
  EXPECT_NEAR(v, 0.25f, 1e-5f);  // restarted
}

// ------------------------------------------------------------------ kill & lifetime

TEST_F(TweenTest, KillStopsSilentlyOrCompletesWithTheCallback) {
  Node* n = world.CreateNode("n");
  int calls = 0;
  Tween a = tweens.Move(n, {10, 0, 0}, 1).SetEase(Ease::Linear).OnComplete([&] { ++calls; });
  Pass(0.5f);
  a.Kill();
  EXPECT_FALSE(a.IsActive());
  Pass(1);
  ExpectVec(n->position(), {5, 0, 0});
  EXPECT_EQ(calls, 0);

  // This tween is completed before any pass has visited it. Kill(true) must still write the end
  // and run the callback, though nothing has been played.
  Tween b = tweens.Move(n, {0, 0, 7}, 1).OnComplete([&] { ++calls; });
  EXPECT_TRUE(b.IsActive());
  EXPECT_TRUE(b.IsPlaying());
  b.Kill(true);
  EXPECT_EQ(n->position(), Vec3(0, 0, 7));
  EXPECT_EQ(calls, 1);
  b.Kill(true);  // already gone
  Pass(1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(tweens.Count(), 0u);
}

TEST_F(TweenTest, PauseHoldsTheTween) {
  Node* n = world.CreateNode("n");
  Tween t = tweens.MoveX(n, 10, 1).SetEase(Ease::Linear);
  t.Pause();
  EXPECT_TRUE(t.IsActive());
  EXPECT_FALSE(t.IsPlaying());
  Pass(0.5f);
  // Time spent paused is not made up later: after Play another half second brings x to 5, not to
  // the full 10.
  EXPECT_EQ(n->position().x, 0);
  t.Play();
  Pass(0.5f);
  ExpectVec(n->position(), {5, 0, 0});
}

TEST_F(TweenTest, KillAllStopsEveryTweenOnTheNodeOnly) {
  Node* item = world.CreateNode("item");
  Node* other = world.CreateNode("other");
  std::vector<std::string> log;
  tweens.Move(item, {1, 0, 0}, 1).OnComplete([&] { log.push_back("move"); });
  tweens.LocalRotate(item, Vec3(0, 90, 0), 1).OnComplete([&] { log.push_back("rotate"); });
  tweens.Delay(1).SetTarget(item).OnComplete([&] { log.push_back("timer"); });
  Sequence seq = tweens.NewSequence();
  seq.Append(tweens.Scale(item, 2.f, 1)).OnComplete([&] { log.push_back("seq"); });
  Tween keep = tweens.Move(other, {5, 0, 0}, 1);

  // Four are the move, the rotation, the timer linked by SetTarget and the scale inside the
  // sequence. The sequence goes down with its step but is not counted on its own, and the tween on
  // the other node is left alone.
  EXPECT_EQ(tweens.KillAll(item, false), 4);
  EXPECT_FALSE(seq.IsActive());
  EXPECT_TRUE(keep.IsActive());
  Pass(2);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(item->position(), Vec3(0));

  tweens.Move(item, {1, 0, 0}, 1).OnComplete([&] { log.push_back("move"); });
  tweens.Scale(item, 3.f, 1).OnComplete([&] { log.push_back("scale"); });
  EXPECT_EQ(tweens.KillAll(item, true), 2);
  // Completions run in the order in which the tweens were made.
  EXPECT_EQ(log, (std::vector<std::string>{"move", "scale"}));
  EXPECT_EQ(item->position(), Vec3(1, 0, 0));
  EXPECT_EQ(item->localScale(), Vec3(3));
}

TEST_F(TweenTest, DestroyedTargetKillsSilently) {
  Node* n = world.CreateNode("n");
  Node* actor = world.CreateNode("actor");
  bool called = false;
  tweens.Move(n, {1, 0, 0}, 0.5f).OnComplete([&] { called = true; });
  tweens
      .To(
          0.f, [](float) {}, 1.f, 0.5f)
      .SetTarget(n)
      .OnComplete([&] { called = true; });
  // The second step targets the other node, so losing that node has to bring down the whole chain,
  // including the delay, which has no target, and the appended callback.
  Sequence chain = tweens.NewSequence();
  chain.Append(tweens.Delay(0.25f))
      .Append(tweens.Move(actor, {2, 0, 0}, 0.5f))
      .AppendCallback([&] { called = true; })
      .OnComplete([&] { called = true; });
  // Two tweens on the first node and the chain's delay and move. An appended callback is not a
  // tween and adds nothing.
  EXPECT_EQ(tweens.Count(), 4u);
  world.Destroy(n);
  world.Destroy(actor);
  world.Tick(0);  // leaves the scene at the end of this frame
  Pass(10);
  EXPECT_FALSE(called);
  EXPECT_EQ(tweens.Count(), 0u);
  EXPECT_EQ(tweens.SequenceCount(), 0u);
  EXPECT_FALSE(chain.IsActive());
}

TEST_F(TweenTest, TweensRunOnInactiveTargets) {
  Node* n = world.CreateNode("n");
  n->SetActive(false);
  tweens.Move(n, {2, 0, 0}, 1).SetEase(Ease::Linear);
  Pass(0.5f);
  ExpectVec(n->position(), {1, 0, 0});
}

TEST_F(TweenTest, LaterTweenOnTheSameValueWins) {
  Node* n = world.CreateNode("n");
  Tween first = tweens.Move(n, {10, 0, 0}, 1).SetEase(Ease::Linear);
  tweens.Move(n, {0, 10, 0}, 2).SetEase(Ease::Linear);
  Pass(0.5f);
  // The first tween writes (5, 0, 0) and the later one, visited after it, writes over it. That x
  // is 0 also shows that the second did not take its start from the first one's write in this
  // pass.
  ExpectVec(n->position(), {0, 2.5f, 0});
  EXPECT_TRUE(first.IsActive());  // not cancelled, only overwritten
  Pass(0.5f);
  EXPECT_FALSE(first.IsActive());
  ExpectVec(n->position(), {0, 5, 0});
}

// ------------------------------------------------------------------ pass timing

TEST_F(TweenTest, TweenCreatedInAPassStartsInTheNextPass) {
  Node* n = world.CreateNode("n");
  Tween second;
  tweens.Delay(0.5f).OnComplete([&] { second = tweens.MoveX(n, 4, 1).SetEase(Ease::Linear); });
  Pass(1);  // the delay completes with time to spare: none of it goes to `second`
  EXPECT_TRUE(second.IsActive());
  EXPECT_EQ(n->position().x, 0);
  Pass(0.25f);
  // Had the spare 0.5 s of the earlier pass been handed on, the new tween would be 0.75 s in and x
  // would be 3.
  ExpectVec(n->position(), {1, 0, 0});
}

TEST_F(TweenTest, ZeroDurationCompletesAtItsFirstPassAndChainsOnePerPass) {
  Node* n = world.CreateNode("n");
  tweens.Move(n, {3, 0, 0}, 0);
  EXPECT_EQ(n->position(), Vec3(0));  // not before the pass
  int stage = 0;
  tweens.Delay(0).OnComplete([&] {
    stage = 1;
    // Made while a pass is running, so it has to wait for the next one. Without that rule a chain
    // of zero delays that kept renewing itself would never let a pass end.
    tweens.Delay(0).OnComplete([&] { stage = 2; });
  });
  Pass(0);  // even a zero delta completes them
  EXPECT_EQ(n->position(), Vec3(3, 0, 0));
  EXPECT_EQ(stage, 1);
  Pass(0);
  EXPECT_EQ(stage, 2);
}

TEST_F(TweenTest, TimeScaleZeroFreezesScaledTweensNotUnscaledOnes) {
  Node* scaled = world.CreateNode("scaled");
  Node* unscaled = world.CreateNode("unscaled");
  tweens.MoveX(scaled, 2, 1).SetEase(Ease::Linear);
  tweens.MoveX(unscaled, 2, 1).SetEase(Ease::Linear).SetUnscaled();
  // Tick multiplies its delta by the time scale for the scaled clock alone. At scale 0 the first
  // Tick gives 0 and 0.5 s, so the x values are 0 and 1. At scale 2 a Tick of 0.25 adds 0.5 and
  // 0.25 s, giving 1 and 1.5.
  world.time().timeScale = 0;
  world.Tick(0.5f);
  EXPECT_EQ(scaled->position().x, 0);
  EXPECT_NEAR(unscaled->position().x, 1, 1e-5f);
  world.time().timeScale = 2;
  world.Tick(0.25f);
  EXPECT_NEAR(scaled->position().x, 1, 1e-5f);
  EXPECT_NEAR(unscaled->position().x, 1.5f, 1e-5f);
}

// ------------------------------------------------------------------ sequences

// Clocks are advanced four records at a time plus the rest one by one: every record, whatever
// its place, takes its own step (scaled or not), timers as well as writing tweens.
TEST_F(TweenTest, EveryRecordTakesItsOwnClockWhereverItSits) {
  struct Entry {
    Tween tween;
    Node* node;  // null for timers and numbers
    bool unscaled;
    float value = 0;
  };
  // Sized once and not grown afterwards: number setters hold a reference to their element, which a
  // reallocation would leave dangling. Thirteen is three groups of four and one left over, so both
  // ways of advancing clocks are reached.
  std::vector<Entry> entries(13);
  for (size_t i = 0; i < entries.size(); ++i) {
    Entry& e = entries[i];
    e.unscaled = (i * 7) % 3 == 0;
    e.node = nullptr;
    switch (i % 3) {
      case 0:
        e.node = world.CreateNode("n");
        e.tween = tweens.MoveX(e.node, 4, 2).SetEase(Ease::Linear);
        break;
      case 1:
        e.tween = tweens.Delay(1);
        break;
      default:
        e.tween = tweens.To(
            0.f, [&e](float v) { e.value = v; }, 4.f, 2);
        e.tween.SetEase(Ease::Linear);
        break;
    }
    e.tween.SetUnscaled(e.unscaled);
  }
  // Two passes bring the scaled clock to 0.5 s and the unscaled one to 1 s. Moving 4 in 2 s is 2
  // units per second of a tween's own clock, so the expected values are 1 and 2.
  tweens.Advance(0.25f, 0.5f);
  tweens.Advance(0.25f, 0.5f);
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    const Entry& e = entries[i];
    const float elapsed = e.unscaled ? 1.f : 0.5f;
    if (i % 3 == 1) {  // a timer of 1 s: done exactly when its clock reaches 1
      EXPECT_EQ(e.tween.IsActive(), !e.unscaled);
      if (!e.unscaled) {
        EXPECT_FLOAT_EQ(e.tween.Elapsed(), elapsed);
      }
      continue;
    }
    EXPECT_FLOAT_EQ(e.tween.Elapsed(), elapsed);
    const float x = e.node ? e.node->position().x : e.value;
    EXPECT_FLOAT_EQ(x, 2 * elapsed);
  }
}

TEST_F(TweenTest, SequencePlaysStepsInTimelineOrder) {
  Node* n = world.CreateNode("n");
  std::vector<std::string> log;
  Sequence seq = tweens.NewSequence();
  seq.Append(tweens.MoveX(n, 4, 1).SetEase(Ease::Linear).OnComplete([&] { log.push_back("move"); }))
      .Join(tweens.Scale(n, 3.f, 1).SetEase(Ease::Linear))
      .AppendCallback([&] { log.push_back("callback"); })
      .AppendInterval(0.5f)
      .Append(tweens.Delay(0.5f).OnComplete([&] { log.push_back("timer"); }))
      .Insert(0.25f, tweens.MoveZ(n, 1, 0.5f).SetEase(Ease::Linear))
      .OnComplete([&] { log.push_back("sequence"); });
  // The move and the joined scale fill 0 to 1, the callback sits at 1, the interval lasts to 1.5
  // and the timer to 2. The inserted step runs from 0.25 to 0.75, inside that span, so it does not
  // lengthen the sequence.
  EXPECT_FLOAT_EQ(seq.Duration(), 2);
  EXPECT_EQ(tweens.Count(), 4u);

  Pass(0.5f);
  ExpectVec(n->position(), {2, 0, 0.5f});  // the move and the inserted step together
  ExpectVec(n->localScale(), Vec3(2));     // joined: same clock as the move
  EXPECT_TRUE(log.empty());
  Pass(0.5f);
  // Both fall at 1 s. The step's own completion comes first, then the callback appended after it.
  EXPECT_EQ(log, (std::vector<std::string>{"move", "callback"}));
  Pass(0.5f);  // the interval
  EXPECT_EQ(log.size(), 2u);
  Pass(0.5f);
  EXPECT_EQ(log, (std::vector<std::string>{"move", "callback", "timer", "sequence"}));
  EXPECT_FALSE(seq.IsActive());
  EXPECT_EQ(tweens.Count(), 0u);
}

TEST_F(TweenTest, SequenceStepReadsItsStartWhenItBegins) {
  for (const float firstStep : {0.5f, 1.5f}) {  // 1.5: both steps begin in the same pass
    SCOPED_TRACE(firstStep);
    Node* n = world.CreateNode("n");
    n->SetPosition({3, 0, 0});
    Sequence seq = tweens.NewSequence();
    seq.Append(tweens.Move(n, {10, 0, 0}, 1).SetEase(Ease::Linear))
        .Append(tweens.Jump(n, {10, 0, 10}, 2, 1, 1).SetEase(Ease::Linear))
        .Append(tweens.Move(n, {0, 5, 0}, 0).SetRelative());  // relative to where it begins
    n->SetPosition({0, 0, -5});                               // moved after the sequence was built
    Pass(firstStep);
    if (firstStep < 1) {
      // Halfway from (0, 0, -5), where the node was put after the sequence was built, to (10, 0,
      // 0). A start read while building would have been (3, 0, 0) and left z at 0.
      ExpectVec(n->position(), {5, 0, -2.5f});
      Pass(1);
    }
    ExpectVec(n->position(), {10, 2, 5});  // the jump starts where the move ended
    Pass(0.5f);
    // The jump ends on (10, 0, 10) and the zero-length relative step then begins and ends in the
    // same pass, adding 5 to y from that point.
    EXPECT_EQ(n->position(), Vec3(10, 5, 10));
    EXPECT_EQ(tweens.SequenceCount(), 0u);
    world.DestroyImmediate(n);
  }
}

TEST_F(TweenTest, KillingASequenceKillsItsTweens) {
  Node* n = world.CreateNode("n");
  std::vector<std::string> log;
  Tween move = tweens.MoveX(n, 4, 1).OnComplete([&] { log.push_back("move"); });
  Tween timer = tweens.Delay(1).OnComplete([&] { log.push_back("timer"); });
  Sequence seq = tweens.NewSequence();
  seq.Append(move).AppendCallback([&] { log.push_back("callback"); }).Append(timer).OnComplete([&] {
    log.push_back("sequence");
  });
  Pass(0.5f);
  seq.Kill();
  EXPECT_FALSE(move.IsActive());
  EXPECT_FALSE(timer.IsActive());
  Pass(5);
  EXPECT_TRUE(log.empty());

  move = tweens.MoveX(n, 4, 1).OnComplete([&] { log.push_back("move"); });
  timer = tweens.Delay(1).OnComplete([&] { log.push_back("timer"); });
  seq = tweens.NewSequence();
  seq.Append(move).AppendCallback([&] { log.push_back("callback"); }).Append(timer).OnComplete([&] {
    log.push_back("sequence");
  });
  Pass(0.5f);
  seq.Kill(true);
  // At 0.5 s the timer had not begun. Completing the sequence still plays what is left in timeline
  // order, and its own callback comes last.
  EXPECT_EQ(log, (std::vector<std::string>{"move", "callback", "timer", "sequence"}));
  EXPECT_EQ(n->position().x, 4);
  EXPECT_EQ(tweens.Count(), 0u);
}

// ------------------------------------------------------------------ capacity & handles

TEST_F(TweenTest, CapacityIsAHintNotALimit) {
  tweens.SetCapacity(10, 2);
  int completed = 0;
  std::vector<Node*> nodes;
  for (int i = 0; i < 50; ++i) nodes.push_back(world.CreateNode("n"));
  for (int i = 0; i < 1000; ++i) {
    // Durations spread from 0.1 to 0.46 s, so tweens finish in different passes and not all
    // together.
    const float d = 0.1f + 0.01f * static_cast<float>(i % 37);
    if (i % 2)
      tweens.Move(nodes[i % 50], Vec3(static_cast<float>(i)), d).OnComplete([&] { ++completed; });
    else
      tweens.Delay(d).OnComplete([&] { ++completed; });
  }
  for (int i = 0; i < 20; ++i) {
    Sequence s = tweens.NewSequence();
    s.Append(tweens.Delay(0.1f)).AppendCallback([&] { ++completed; });
  }
  EXPECT_EQ(tweens.Count(), 1020u);
  EXPECT_EQ(tweens.SequenceCount(), 20u);
  for (int i = 0; i < 100; ++i) Pass(0.1f);
  // One for each of the 1000 loose tweens and one for each of the 20 appended callbacks; the
  // delays inside the sequences have no callback of their own.
  EXPECT_EQ(completed, 1020);
  EXPECT_EQ(tweens.Count(), 0u);
}

TEST_F(TweenTest, StaleHandlesAreInert) {
  Tween none;
  EXPECT_FALSE(none.IsActive());
  // A default handle takes the whole chain of calls without effect. Even Kill(true), which would
  // run a live tween's completion, must not reach the callback.
  none.SetEase(Ease::Linear).SetDelay(1).OnComplete([] { FAIL(); }).Kill(true);

  int oldCalls = 0, newCalls = 0;
  Tween old = tweens.Delay(0).OnComplete([&] { ++oldCalls; });
  Pass(0);
  EXPECT_EQ(oldCalls, 1);
  Tween fresh = tweens.Delay(1).OnComplete([&] { ++newCalls; });  // may reuse the slot
  EXPECT_FALSE(old.IsActive());
  // If the old handle were matched by slot alone, these calls could replace the new tween's
  // callback, delay it and then complete it. The checks below would catch each of these.
  old.OnComplete([&] { ++oldCalls; }).SetDelay(5);
  old.Kill(true);
  EXPECT_EQ(oldCalls, 1);
  EXPECT_TRUE(fresh.IsActive());
  EXPECT_FLOAT_EQ(fresh.Elapsed(), 0);
  Pass(1);
  EXPECT_EQ(newCalls, 1);

  EXPECT_EQ(tweens.Move(nullptr, Vec3(1), 1), Tween{});  // no node: nothing to animate
}

TEST(TweenHandles, HandleFromAWorldThatIsGoneIsInert) {
  Tween kept;
  Sequence keptSeq;
  {
    World first;
    // These handles outlive the world that made them. Using them later must neither reach into the
    // destroyed engine nor be taken for the tween made in the second world.
    kept = first.tweens().Delay(1);
    keptSeq = first.tweens().NewSequence();
    EXPECT_TRUE(kept.IsActive());
  }
  World second;
  const Tween other = second.tweens().Delay(1);
  EXPECT_FALSE(kept.IsActive());
  EXPECT_FALSE(keptSeq.IsActive());
  kept.Kill(true);
  // Appending to a dead sequence must not take the live tween over either, or the kill that
  // follows would end it; the last check shows it still running.
  keptSeq.Append(other).Kill(true);
  EXPECT_TRUE(other.IsActive());
}

// ------------------------------------------------------------------ game code in callbacks

TEST_F(TweenTest, SettersAndCallbacksMayKillAndCreateFreely) {
  Node* n = world.CreateNode("n");
  // A setter that kills its own tween stops it on the spot.
  Tween self;
  int writes = 0;
  // The handle is assigned after To returns, so the setter finds its own tween through it when the
  // first pass calls it.
  self = tweens.To(
      0.f,
      [&](float) {
        ++writes;
        self.Kill();
      },
      1.f, 1);
  // A callback that creates many tweens grows the storage in the middle of a pass.
  int created = 0;
  tweens.Delay(0).OnComplete([&] {
    for (int i = 0; i < 5000; ++i) tweens.Delay(0.1f).OnComplete([&] { ++created; });
  });
  // A setter that kills a tween later in the same pass.
  Tween victim;
  tweens.To(
      0.f, [&](float) { victim.Kill(); }, 1.f, 1);
  // Made after the tween that kills it, so it is visited later in the pass and dies before its
  // first write; that is why x stays 0.
  victim = tweens.MoveX(n, 10, 1);
  Pass(0.5f);
  Pass(0.5f);
  EXPECT_EQ(writes, 1);
  EXPECT_FALSE(self.IsActive());
  EXPECT_EQ(n->position().x, 0);
  Pass(0.5f);
  EXPECT_EQ(created, 5000);
}

// Tweens finishing at scattered places of a pass move the survivors after them down: every
// handle still reaches its own tween, also from a callback in the middle of the pass, when some
// survivors before it are waiting to move and the later ones have not been played yet.
TEST_F(TweenTest, SurvivorsKeepTheirHandlesWhenTweensBeforeThemFinish) {
  constexpr int kCount = 200;  // several blocks of the pass
  // The caller, 98, is a multiple of 7 and so finishes in the first pass. 95 and 190 are divisible
  // by neither 7 nor 3 and would run for 4 s, so both are live when its callback reaches for them,
  // one on either side of it.
  constexpr int kEarlier = 95, kLater = 190, kCaller = 98;
  std::vector<float> value(kCount, -1);
  std::vector<Tween> handle(kCount);
  const auto duration = [](int i) { return i % 7 == 0 ? 0.5f : (i % 3 == 0 ? 1.f : 4.f); };
  for (int i = 0; i < kCount; ++i)
    handle[i] = tweens
                    .To(
                        0.f, [&value, i](float v) { value[i] = v; }, 4.f, duration(i))
                    .SetEase(Ease::Linear);
  float earlierElapsed = -1, laterElapsed = -1;
  bool bornDone = false;
  handle[kCaller].OnComplete([&] {
    // The earlier tween has already taken this pass's step and reads 0.5, while the later one
    // still shows 0. Its clock must not appear to move before its turn.
    earlierElapsed = handle[kEarlier].Elapsed();
    laterElapsed = handle[kLater].Elapsed();
    handle[kEarlier].Pause();
    handle[kLater].Kill();
    tweens.Delay(0.75f).OnComplete([&] { bornDone = true; });
  });
  Pass(0.5f);
  EXPECT_EQ(earlierElapsed, 0.5f);
  EXPECT_EQ(laterElapsed, 0);
  Pass(0.5f);
  // Counted from the first pass, the 0.75 s delay would be over by now. It starts with the second
  // pass and needs the third: 0.5 + 0.25.
  EXPECT_FALSE(bornDone);  // made in the first pass: played from the second on
  Pass(0.25f);
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    const bool held = i == kEarlier || i == kLater;
    const bool done = duration(i) <= 1 && !held;
    EXPECT_EQ(handle[i].IsActive(), !done && i != kLater);
    // The later one was killed before its first write.
    const float expected = done ? 4 : (i == kLater ? -1 : (held ? 0.5f : 4 * 1.25f / 4));
    EXPECT_FLOAT_EQ(value[i], expected);
    if (!done && i != kLater) {
      EXPECT_FLOAT_EQ(handle[i].Elapsed(), held ? 0.5f : 1.25f);
    }
  }
  EXPECT_TRUE(bornDone);
  // Completing each survivor by its handle writes its own end.
  for (int i = 0; i < kCount; ++i) handle[i].Kill(true);
  // The paused tween is completed too and writes its end. Calls through handles of finished or
  // killed tweens change nothing, so the -1 stays.
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(value[i], i == kLater ? -1 : 4) << i;
  EXPECT_EQ(tweens.Count(), 0u);
}

// Pausing, re-looping, switching the clock or killing a running tween from game code earlier in
// the same pass applies to it in that very pass.
struct MidPassChange {
  const char* name;
  void (*change)(Tween&);
  float xAfterPass2;  // moved 10 over 1 s; 0.25 s of scaled and 0.5 s of unscaled time in pass 2
  float xAfterPass3;  // 0.75 s more
  bool activeAtEnd;
};

// Each row starts pass 2 at 2.5. Switched to the unscaled clock, the tween gains 0.5 s and stands
// at 7.5, then ends at 10. As a yoyo it is at 5 after 0.5 s; at 1.25 s it is a quarter of the way
// back, 7.5, and has a further 0.75 s to run. Paused or killed, it gets no step in pass 2 at all.
const MidPassChange kMidPassChanges[] = {
    {"Pause", [](Tween& t) { t.Pause(); }, 2.5f, 2.5f, true},
    {"Unscaled", [](Tween& t) { t.SetUnscaled(); }, 7.5f, 10, false},
    {"Yoyo", [](Tween& t) { t.SetLoops(2, LoopType::Yoyo); }, 5, 7.5f, true},
    {"Kill", [](Tween& t) { t.Kill(); }, 2.5f, 2.5f, false},
};

TEST_F(TweenTest, ChangesFromGameCodeApplyInTheSamePass) {
  for (const MidPassChange& c : kMidPassChanges) {
    SCOPED_TRACE(c.name);
    Node* n = world.CreateNode("n");
    Tween victim;
    bool armed = false;
    // Made before the victim so that its setter runs first in the pass. It lasts 10 s, far longer
    // than the three measured passes, so it is there whenever the change is armed.
    tweens.To(
        0.f,
        [&](float) {
          if (armed) c.change(victim);
          armed = false;
        },
        1.f, 10);
    victim = tweens.MoveX(n, 10, 1).SetEase(Ease::Linear);
    tweens.Advance(0.25f, 0.25f);
    EXPECT_FLOAT_EQ(n->position().x, 2.5f);
    armed = true;
    tweens.Advance(0.25f, 0.5f);
    EXPECT_FLOAT_EQ(n->position().x, c.xAfterPass2);
    tweens.Advance(0.75f, 0.75f);
    EXPECT_FLOAT_EQ(n->position().x, c.xAfterPass3);
    EXPECT_EQ(victim.IsActive(), c.activeAtEnd);
    // This clears the victim, which may still be paused or in its second loop. The setter tween
    // has no link to the node and is not reached by it, so it has to be run to its end separately
    // before its captured locals go out of scope.
    tweens.KillAll(n);
    world.DestroyImmediate(n);
    tweens.Advance(100, 100);  // the setter tween ends
  }
}

// The same over a long run of tweens: each setter pauses or plays the next one, which then
// holds or plays in that very pass; and a setter reads the clock of a later tween as it stood
// before the pass.
struct ChainChange {
  const char* name;
  bool oddPausedAtStart;
  void (*change)(Tween&);
  int oddWritesInSecondPass;
  float nextElapsedSeen;  // by the even setters in the second pass
};

// With pausing, even tweens stop their odd neighbours before these write, and stopped ones do not
// run their setters, so the next even tween plays on. With playing, the odd tweens join in during
// the second pass and write once; their own Play on the next tween finds it running already. The
// neighbour's clock reads 0.1 from the first pass in one case and 0 in the other.
const ChainChange kChainChanges[] = {
    {"PauseTheNext", false, [](Tween& t) { t.Pause(); }, 0, 0.1f},
    {"PlayTheNext", true, [](Tween& t) { t.Play(); }, 1, 0},
};

TEST_F(TweenTest, ChangesFromGameCodeReachEveryLaterTweenOfThePass) {
  constexpr int kCount = 150;
  for (const ChainChange& c : kChainChanges) {
    SCOPED_TRACE(c.name);
    std::vector<Tween> chain(kCount);
    std::vector<int> writes(kCount, 0);
    std::vector<float> seen(kCount, -1);
    bool armed = false;
    for (int i = 0; i < kCount; ++i) {
      chain[i] = tweens.To(
          0.f,
          [&, i](float) {
            ++writes[i];
            // Nothing is changed in the first pass, and the last tween has no successor to reach
            // for.
            if (!armed || i + 1 == kCount) return;
            seen[i] = chain[i + 1].Elapsed();
            c.change(chain[i + 1]);
          },
          1.f, 10);
      if (c.oddPausedAtStart && i % 2) chain[i].Pause();
    }
    Pass(0.1f);
    // Taken between the passes so that the comparison counts the writes of the second pass alone.
    const std::vector<int> afterFirst = writes;
    armed = true;
    Pass(0.1f);
    for (int i = 0; i < kCount; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(writes[i] - afterFirst[i], i % 2 ? c.oddWritesInSecondPass : 1);
      // Odd tweens played one pass of the two in either case: the first when they are paused
      // later, the second when they start out paused. Hence 0.1 for them and 0.2 for the even
      // ones.
      EXPECT_FLOAT_EQ(chain[i].Elapsed(), i % 2 ? 0.1f : 0.2f);
      // Limited to even tweens because odd setters do not run in the second pass of the pausing
      // case, which leaves their entry at -1.
      if (i % 2 == 0 && i + 1 < kCount) {
        EXPECT_FLOAT_EQ(seen[i], c.nextElapsedSeen);
      }
    }
    // The setters refer to vectors that end with this iteration, so the 10 s tweens have to go
    // before the next case makes another pass.
    for (Tween& t : chain) t.Kill();
  }
}

}  // namespace
}  // namespace sy
