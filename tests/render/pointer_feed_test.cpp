// The window's mouse as the game's primary pointer: drags reach the input
// every frame, and the pointer behaves like a finger at the window's edges.
#include <gtest/gtest.h>

#include "app/pointer_feed.h"
#include "engine/input.h"

namespace sy::app {
namespace {

// A 540 x 960 window on a display of double density: 1080 x 1920 pixels.
class PointerFeedTest : public ::testing::Test {
 protected:
  void SetUp() override { feed_.SetSizes({540, 960}, {1080, 1920}); }
  // One frame: what was queued becomes the input's state.
  void Frame() { input_.BeginFrame(); }
  glm::vec2 At() const { return input_.PointerPosition(); }

  Input input_;
  PointerFeed feed_{input_};
};

TEST_F(PointerFeedTest, ADragReachesTheInputEveryFrameInPixelsFromTheBottomLeft) {
  feed_.Button(true, {100, 200});
  Frame();
  EXPECT_TRUE(input_.GetPointerDown());
  EXPECT_EQ(At(), glm::vec2(200, 1520));
  for (int i = 1; i <= 5; ++i) {
    feed_.Cursor({100 + 10.0 * i, 200});
    Frame();
    EXPECT_TRUE(input_.GetPointer());
    EXPECT_FALSE(input_.GetPointerDown());
    EXPECT_EQ(At().x, 200 + 20.f * static_cast<float>(i));
  }
  Frame();  // the mouse rests: still held where it was
  EXPECT_TRUE(input_.GetPointer());
  EXPECT_EQ(At(), glm::vec2(300, 1520));
  feed_.Button(false, {150, 200});
  Frame();
  EXPECT_TRUE(input_.GetPointerUp());
  EXPECT_FALSE(input_.GetPointer());
}

// Dragged out of the window the pointer stays on its edge, still held; the
// release outside ends it there, and coming back in without the button is
// no new press.
TEST_F(PointerFeedTest, LeavingTheWindowWhileHeldStaysOnTheEdge) {
  struct Case {
    glm::dvec2 cursor;
    glm::vec2 expected;
  };
  const Case cases[] = {
      {{-40, 300}, {0, 1320}}, {{700, 300}, {1080, 1320}}, {{270, -15}, {540, 1920}},
      {{270, 2000}, {540, 0}}, {{-5, 990}, {0, 0}},
  };
  for (const Case& c : cases) {
    feed_.Button(true, {270, 480});
    feed_.Cursor(c.cursor);
    Frame();
    EXPECT_TRUE(input_.GetPointer());
    EXPECT_EQ(At(), c.expected) << c.cursor.x << "," << c.cursor.y;
    feed_.Button(false, c.cursor);
    Frame();
    EXPECT_TRUE(input_.GetPointerUp());
    EXPECT_EQ(At(), c.expected);
  }
  feed_.Cursor({270, 480});
  Frame();
  EXPECT_FALSE(input_.GetPointer());
  EXPECT_EQ(At(), glm::vec2(0, 0));  // no hover: a lifted finger has no position
}

TEST_F(PointerFeedTest, LosingTheWindowEndsADragWhereItWas) {
  feed_.Button(true, {270, 480});
  feed_.Cursor({300, 480});
  Frame();
  feed_.Lost();
  Frame();
  EXPECT_TRUE(input_.GetPointerUp());
  EXPECT_EQ(At(), glm::vec2(600, 960));
  // The release the window sends afterwards, and a second loss, change nothing.
  feed_.Button(false, {10, 10});
  feed_.Lost();
  Frame();
  EXPECT_FALSE(input_.GetPointerUp());
  EXPECT_EQ(At(), glm::vec2(600, 960));
}

// A press while a drag is believed held (its release went elsewhere) ends
// the old drag and starts a new one in the same frame.
TEST_F(PointerFeedTest, APressAfterAMissedReleaseStartsAFreshDrag) {
  feed_.Button(true, {100, 100});
  Frame();
  feed_.Button(true, {400, 100});
  Frame();
  EXPECT_TRUE(input_.GetPointerUp());
  EXPECT_TRUE(input_.GetPointerDown());
  EXPECT_TRUE(input_.GetPointer());
  EXPECT_EQ(At(), glm::vec2(800, 1720));
}

}  // namespace
}  // namespace sy::app
