// Tweens and the node they point at: a node that goes (mid-pass, before the tween was made, in
// the middle of a KillAll) is never written again, its tweens drop without their callbacks, and
// a node that later takes its place in the world is not mistaken for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tween.h"
#include "engine/world.h"

namespace sy {
namespace {

class TweenTargetTest : public ::testing::Test {
 protected:
  void Pass(float dt) { tweens.Advance(dt, dt); }

  World world;
  TweenEngine& tweens = world.tweens();
};

TEST_F(TweenTargetTest, NodeDestroyedBySetterEarlierInThePassDropsItsLaterTweens) {
  Node* n = world.CreateNode("n");
  Node* parent = world.CreateNode("parent");
  Node* child = world.CreateNode("child", parent);
  std::vector<std::string> log;
  bool armed = false;
  tweens.To(
      0.f,
      [&](float) {
        if (!armed) return;
        armed = false;
        world.DestroyImmediate(n);
        world.DestroyImmediate(parent);
      },
      1.f, 10);
  // One of each way a tween reaches a node: inline kinds, a kind written out of line, a linked
  // timer, a sequence step, and a node that goes with its parent.
  tweens.Move(n, {4, 0, 0}, 1).OnComplete([&] { log.push_back("move"); });
  tweens.LocalRotate(n, Vec3(0, 90, 0), 1).OnComplete([&] { log.push_back("turn"); });
  tweens.MoveX(n, 4, 1).OnComplete([&] { log.push_back("moveX"); });
  tweens.Delay(1).SetTarget(n).OnComplete([&] { log.push_back("timer"); });
  tweens.Scale(child, 2.f, 1).OnComplete([&] { log.push_back("child"); });
  Sequence seq = tweens.NewSequence();
  seq.Append(tweens.Move(n, {0, 4, 0}, 1)).OnComplete([&] { log.push_back("sequence"); });
  Pass(0.25f);
  EXPECT_EQ(tweens.Count(), 7u);

  armed = true;
  Pass(0.25f);
  Pass(1);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(tweens.Count(), 1u);  // the setter's own
  EXPECT_EQ(tweens.SequenceCount(), 0u);
  EXPECT_FALSE(seq.IsActive());

  // New nodes take the freed slots: the old tweens are not theirs.
  world.Tick(0);
  Node* later = world.CreateNode("later");
  EXPECT_EQ(tweens.KillAll(later), 0);
  Pass(1);
  EXPECT_EQ(later->position(), Vec3(0));
}

TEST_F(TweenTargetTest, TweenOnANodeAlreadyGoneNeverTouchesIt) {
  Node* gone = world.CreateNode("gone");
  world.DestroyImmediate(gone);  // its memory lasts to the end of the frame
  bool called = false;
  tweens.Move(gone, {1, 0, 0}, 0.5f).OnComplete([&] { called = true; });
  tweens.Delay(0.5f).SetTarget(gone).OnComplete([&] { called = true; });
  {
    World other;  // current while it lives
    Node* foreign = other.CreateNode("foreign");
    tweens.Move(foreign, {1, 0, 0}, 0.5f).OnComplete([&] { called = true; });
  }               // the other world and its node are gone before this engine's next pass
  world.Tick(0);  // a pass, then the destroyed node is freed
  Node* later = world.CreateNode("later");
  EXPECT_EQ(tweens.KillAll(later), 0);
  Pass(1);
  EXPECT_FALSE(called);
  EXPECT_EQ(tweens.Count(), 0u);
  EXPECT_EQ(later->position(), Vec3(0));
}

TEST_F(TweenTargetTest, TargetMovedToAnotherNodeFollowsIt) {
  Node* first = world.CreateNode("first");
  Node* second = world.CreateNode("second");
  bool called = false;
  Tween timer = tweens.Delay(1).SetTarget(first).OnComplete([&] { called = true; });
  timer.SetTarget(second);
  world.DestroyImmediate(first);
  Pass(0.5f);
  EXPECT_TRUE(timer.IsActive());
  EXPECT_EQ(tweens.KillAll(first), 0);
  timer.SetTarget(first);  // gone: the timer drops at its next visit
  Pass(0.25f);
  EXPECT_FALSE(timer.IsActive());
  EXPECT_FALSE(called);
}

TEST_F(TweenTargetTest, KillAllWhoseCompletionDestroysTheNodeDropsTheRestSilently) {
  Node* n = world.CreateNode("n");
  std::vector<std::string> log;
  tweens.Move(n, {1, 0, 0}, 1).OnComplete([&] {
    log.push_back("move");
    world.DestroyImmediate(n);
  });
  tweens.Scale(n, 3.f, 1).OnComplete([&] { log.push_back("scale"); });
  Sequence seq = tweens.NewSequence();
  seq.Append(tweens.LocalMoveY(n, 2, 1)).OnComplete([&] { log.push_back("sequence"); });
  EXPECT_EQ(tweens.KillAll(n, true), 3);
  EXPECT_EQ(log, (std::vector<std::string>{"move"}));
  EXPECT_EQ(tweens.Count(), 0u);
  EXPECT_EQ(tweens.SequenceCount(), 0u);
}

TEST_F(TweenTargetTest, KillAllCompletionMayTweenTheNodeAgain) {
  Node* n = world.CreateNode("n");
  int again = 0;
  tweens.MoveX(n, 1, 1).OnComplete(
      [&] { tweens.MoveX(n, 5, 1).SetEase(Ease::Linear).OnComplete([&] { ++again; }); });
  EXPECT_EQ(tweens.KillAll(n, true), 1);
  EXPECT_EQ(n->position().x, 1);
  Pass(0.5f);
  EXPECT_FLOAT_EQ(n->position().x, 3);
  EXPECT_EQ(tweens.KillAll(n, true), 1);  // the new tween is listed for the node
  EXPECT_EQ(again, 1);
  EXPECT_EQ(n->position().x, 5);
}

}  // namespace
}  // namespace sy
