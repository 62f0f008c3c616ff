// The grid of resting objects must report every box a query meets exactly once, whatever moved,
// went or came since it was built, and however odd the boxes are.
#include "engine/physics_static_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/random.h"

namespace sy {
namespace {

struct Box {
  btVector3 lo, hi;
  uint32_t slot = StaticGrid::kNone;
};

bool Meets(const Box& b, const btVector3& lo, const btVector3& hi) {
  return !(b.lo.x() > hi.x() || b.hi.x() < lo.x() || b.lo.y() > hi.y() || b.hi.y() < lo.y() ||
           b.lo.z() > hi.z() || b.hi.z() < lo.z());
}

class StaticGridTest : public ::testing::Test {
 protected:
  // What the grid reports plus the recent list, against a plain scan of the live boxes.
  void ExpectQueriesMatch(int queries) {
    for (int q = 0; q < queries; ++q) {
      const btVector3 c(rng.Range(-5.f, 65.f), rng.Range(-1.f, 3.f), rng.Range(-5.f, 65.f));
      const btScalar r = rng.Range(0.1f, 4.f);
      const btVector3 lo = c - btVector3(r, r, r), hi = c + btVector3(r, r, r);
      std::vector<const void*> got, want;
      grid.Query(lo, hi, [&](const void* item, int tag) {
        EXPECT_EQ(tag, 7);
        got.push_back(item);
      });
      for (const uint32_t slot : grid.recent()) {
        const StaticGrid::Recent r2 = grid.RecentAt(slot);
        if (Meets({r2.lo, r2.hi}, lo, hi)) got.push_back(r2.item);
      }
      for (const Box& b : boxes)
        if (b.slot != StaticGrid::kNone && Meets(b, lo, hi)) want.push_back(&b);
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
      ASSERT_EQ(got, want) << "query " << q;
    }
  }
  void Add(size_t i) { boxes[i].slot = grid.Insert(&boxes[i], 7, boxes[i].lo, boxes[i].hi); }

  Random rng{42};
  StaticGrid grid;
  std::vector<Box> boxes;
};

TEST_F(StaticGridTest, QueriesMatchAPlainScanThroughMovesRemovalsAndRebuilds) {
  boxes.resize(3000);
  for (size_t i = 0; i < boxes.size(); ++i) {
    const btVector3 c(rng.Range(0.f, 60.f), rng.Range(0.f, 2.f), rng.Range(0.f, 60.f));
    // Mostly small, a few long fences and one floor that spans the whole grid.
    btVector3 h(rng.Range(0.1f, 1.f), 0.5f, rng.Range(0.1f, 1.f));
    if (i % 500 == 3) h.setX(40);
    if (i == 1000) h = btVector3(100, 0.1f, 100);
    boxes[i].lo = c - h;
    boxes[i].hi = c + h;
    Add(i);
  }
  grid.MaybeRebuild(1);
  EXPECT_TRUE(grid.recent().empty());  // never moved: all in the grid
  ExpectQueriesMatch(300);
  for (uint64_t step = 2; step < 80; ++step) {
    for (int k = 0; k < 40; ++k) {
      Box& b = boxes[static_cast<size_t>(rng.Range(0, static_cast<int>(boxes.size())))];
      if (b.slot == StaticGrid::kNone) continue;
      if (k % 7 == 0) {
        grid.Remove(b.slot);
        b.slot = StaticGrid::kNone;
        continue;
      }
      const btVector3 d(rng.Range(-3.f, 3.f), 0, rng.Range(-3.f, 3.f));
      b.lo += d;
      b.hi += d;
      grid.Update(b.slot, b.lo, b.hi, step);
    }
    // Gone ones come back (reusing slots), some far outside the grid's extent.
    for (size_t i = 0; i < boxes.size(); i += 97)
      if (boxes[i].slot == StaticGrid::kNone) {
        boxes[i].lo += btVector3(200, 0, -150);
        boxes[i].hi += btVector3(200, 0, -150);
        Add(i);
      }
    grid.MaybeRebuild(step);
    ExpectQueriesMatch(20);
  }
  EXPECT_GT(grid.gridCells(), 0u);
}

// The trigger pass keeps what a still mover's box met while the versions stand: any change that
// could alter an answer must move them.
TEST_F(StaticGridTest, AnswersKeptWhileTheVersionsStandStillStayTrue) {
  boxes.resize(400);
  for (size_t i = 0; i < boxes.size(); ++i) {
    const btVector3 c(rng.Range(0.f, 20.f), 0, rng.Range(0.f, 20.f));
    boxes[i].lo = c - btVector3(0.5f, 0.5f, 0.5f);
    boxes[i].hi = c + btVector3(0.5f, 0.5f, 0.5f);
    Add(i);
  }
  grid.MaybeRebuild(1);
  const auto answer = [this](const btVector3& lo, const btVector3& hi) {
    std::vector<const void*> inGrid, inRecent;
    grid.Query(lo, hi, [&](const void* item, int) { inGrid.push_back(item); });
    grid.ForEachRecent(
        [&](uint32_t, const void* item, int, const btVector3& l, const btVector3& h) {
          if (Meets({l, h}, lo, hi)) inRecent.push_back(item);
        });
    std::sort(inGrid.begin(), inGrid.end());
    std::sort(inRecent.begin(), inRecent.end());
    return std::make_pair(inGrid, inRecent);
  };
  const btVector3 lo(8, -1, 8), hi(12, 1, 12);  // the still mover
  auto kept = answer(lo, hi);
  uint64_t version = grid.version(), recentVersion = grid.recentVersion();
  int unchanged = 0;
  for (uint64_t step = 2; step < 300; ++step) {
    // Some steps change nothing; the others move, drop or bring back a box near the mover.
    const int op = rng.Range(0, 5);
    Box& b = boxes[static_cast<size_t>(rng.Range(0, static_cast<int>(boxes.size())))];
    if (op == 1 && b.slot != StaticGrid::kNone) {
      const btVector3 d(rng.Range(-1.f, 1.f), 0, rng.Range(-1.f, 1.f));
      b.lo += d;
      b.hi += d;
      grid.Update(b.slot, b.lo, b.hi, step);
    } else if (op == 2 && b.slot != StaticGrid::kNone) {
      grid.Remove(b.slot);
      b.slot = StaticGrid::kNone;
    } else if (op == 3 && b.slot == StaticGrid::kNone) {
      Add(static_cast<size_t>(&b - boxes.data()));
    }
    grid.MaybeRebuild(step);
    const auto now = answer(lo, hi);
    if (grid.version() == version) {
      EXPECT_EQ(now.first, kept.first) << "step " << step;
    }
    if (grid.recentVersion() == recentVersion) {
      EXPECT_EQ(now.second, kept.second) << "step " << step;
      unchanged += grid.version() == version;
    }
    kept = now;
    version = grid.version();
    recentVersion = grid.recentVersion();
  }
  EXPECT_GT(unchanged, 20);  // the quiet steps were there to test
}

TEST_F(StaticGridTest, BrokenBoxesNeitherCrashNorHideTheRest) {
  const float inf = INFINITY, nan = NAN;
  boxes = {{{0, 0, 0}, {1, 1, 1}},
           {{-inf, 0, -inf}, {inf, 1, inf}},
           {{nan, nan, nan}, {nan, nan, nan}},
           {{1e30f, 0, 1e30f}, {1e30f, 1, 1e30f}},
           {{5, 0, 5}, {6, 1, 6}}};
  for (int i = 0; i < 100; ++i)  // enough resting boxes for a rebuild
    boxes.push_back({{2.f + 0.01f * i, 0, 2}, {2.5f, 1, 2.5f}});
  for (size_t i = 0; i < boxes.size(); ++i) Add(i);
  grid.MaybeRebuild(1);
  std::vector<const void*> got;
  grid.Query({0.5f, 0.5f, 0.5f}, {0.6f, 0.6f, 0.6f},
             [&](const void* item, int) { got.push_back(item); });
  // The unit box and the unbounded one; NaN fails open (the exact test decides).
  EXPECT_NE(std::find(got.begin(), got.end(), &boxes[0]), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), &boxes[1]), got.end());
  EXPECT_EQ(std::find(got.begin(), got.end(), &boxes[4]), got.end());
  EXPECT_EQ(std::find(got.begin(), got.end(), &boxes[3]), got.end());
}

}  // namespace
}  // namespace sy
