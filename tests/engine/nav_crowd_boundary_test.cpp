#include "engine/nav_crowd_boundary.h"

#include <DetourCommon.h>
#include <DetourLocalBoundary.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "engine/navmesh.h"
#include "tests/support/nav_boxes.h"

namespace sy {
namespace {

using stackyard_test::Block;
using stackyard_test::Floor;

// Walls from obstacles, a turned one, the floor's edges and tile seams.
NavBuildInput Site() {
  NavBuildInput in;
  in.walkable = {Floor(-16, -16, 24, 24)};
  in.obstacles = {Block(4, 4, 3, 3, 2),   Block(-8, 12, 6, 2, 1, 30), Block(14, -6, 2, 9, 3),
                  Block(-6, -6, 1, 1, 2), Block(-4, -6, 1, 1, 2),     Block(-5, -4, 1, 1, 2)};
  return in;
}

// The polygons around `at` must be the query's own local search's, in its order, and the walls
// exactly those Detour's local boundary keeps, in its order: the walkers' velocities are chosen
// from them. Gives the walls kept.
int ExpectSameAsDetourAt(const NavMesh& mesh, NavCrowdWalls& cache, dtPolyRef ref,
                         const glm::vec3& at, float range, int* polysAround) {
  dtNavMeshQuery& query = *mesh.DetourQuery();
  const dtQueryFilter& filter = mesh.Filter();
  dtLocalBoundary want;
  want.update(ref, &at[0], range, &query, &filter);
  NavCrowdBoundary got;
  got.Update(ref, &at[0], range, mesh, query, filter, cache);
  EXPECT_EQ(std::memcmp(got.Center(), want.getCenter(), sizeof(float) * 3), 0);
  dtPolyRef polys[NavCrowdBoundary::kMaxPolys];
  int polyCount = 0;
  query.findLocalNeighbourhood(ref, &at[0], range, &filter, polys, nullptr, &polyCount,
                               NavCrowdBoundary::kMaxPolys);
  EXPECT_EQ(got.PolyCount(), polyCount);
  if (got.PolyCount() != polyCount) return -1;
  for (int i = 0; i < polyCount; ++i) EXPECT_EQ(got.Poly(i), polys[i]);
  *polysAround = polyCount;
  EXPECT_EQ(got.SegmentCount(), want.getSegmentCount());
  if (got.SegmentCount() != want.getSegmentCount()) return -1;
  for (int i = 0; i < got.SegmentCount(); ++i) {
    EXPECT_EQ(std::memcmp(got.Segment(i), want.getSegment(i), sizeof(float) * 6), 0)
        << "wall " << i;
  }
  EXPECT_EQ(got.IsValid(query, filter), want.isValid(&query, &filter));
  return got.SegmentCount();
}

// At random spots (some among the small blocks, where more walls are in range than are kept),
// the walls must be exactly those Detour's local boundary keeps, in its order: the walkers'
// velocities are chosen from them.
void ExpectSameWallsAsDetour(const NavMesh& mesh, NavCrowdWalls& cache, std::mt19937& rng,
                             int* walls) {
  auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  int full = 0;
  int maxPolys = 0;
  *walls = 0;
  for (int round = 0; round < 400; ++round) {
    const bool crowded = round % 3 == 0;
    const glm::vec3 p =
        crowded ? glm::vec3(uni(-7, -3), 0, uni(-7, -3)) : glm::vec3(uni(-15, 23), 0, uni(-15, 23));
    glm::vec3 at;
    dtPolyRef ref = 0;
    if (!mesh.FindNearest(p, &at, &ref)) continue;
    const float range = round % 2 ? 4.0f : 2.5f;
    SCOPED_TRACE(testing::Message() << "round " << round);
    int polyCount = 0;
    const int kept = ExpectSameAsDetourAt(mesh, cache, ref, at, range, &polyCount);
    ASSERT_GE(kept, 0);
    maxPolys = std::max(maxPolys, polyCount);
    *walls += kept;
    full += kept == NavCrowdBoundary::kMaxSegments;
  }
  EXPECT_GT(full, 0) << "no spot had more walls in range than are kept";
  EXPECT_GE(maxPolys, 6) << "no spot had many polygons around";
}

// Walkers ask again from the same polygon a little further on, where the search is answered
// from the one kept for that polygon when its portal tests all come out the same. Along lines
// in small steps (past the blocks and tile seams, so that tests flip between steps) every
// answer must still be the query's, kept or searched afresh, and both must happen.
TEST(NavCrowdBoundary, SearchesKeptPerPolygonGiveTheQuerysPolygonsAlongWalks) {
  std::string error;
  std::unique_ptr<NavMesh> mesh = NavMesh::Build(Site(), &error);
  ASSERT_TRUE(mesh) << error;
  NavCrowdWalls cache;
  struct Line {
    glm::vec3 from, to;
  };
  const Line lines[] = {{{-15, 0, -5}, {23, 0, -5}},
                        {{-7, 0, -15}, {-3, 0, 23}},
                        {{-15, 0, -15}, {23, 0, 23}},
                        {{-8, 0, -7}, {-2, 0, -3}}};
  int spots = 0;
  for (const float range : {2.5f, 4.0f}) {
    for (const Line& line : lines) {
      for (int pass = 0; pass < 2; ++pass) {  // the second pass meets its own kept searches
        for (float f = 0; f <= 1.0f; f += 0.004f) {
          const glm::vec3 p = pass == 0 ? glm::mix(line.from, line.to, f)
                                        : glm::mix(line.to, line.from, f) + glm::vec3(0.05f, 0, 0);
          glm::vec3 at;
          dtPolyRef ref = 0;
          if (!mesh->FindNearest(p, &at, &ref)) continue;
          int polys = 0;
          ASSERT_GE(ExpectSameAsDetourAt(*mesh, cache, ref, at, range, &polys), 0)
              << "range " << range << " at " << at.x << ", " << at.z;
          ++spots;
        }
      }
    }
  }
  const uint64_t searched = static_cast<uint64_t>(spots) - cache.replays();
  EXPECT_GT(cache.replays(), static_cast<uint64_t>(spots) / 4) << "kept searches hardly used";
  EXPECT_GT(searched, static_cast<uint64_t>(spots) / 20) << "no walk crossed a changed test";
}

// The kept searches' replays measure portals with the inline distance: it must give the
// library's bits, for points beside, before and past a segment and for segments of no length.
TEST(NavCrowdBoundary, InlineSegmentDistanceGivesTheLibrarysBits) {
  std::mt19937 rng(11);
  auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  for (int round = 0; round < 200000; ++round) {
    const float scale = round % 4 == 0 ? 0.01f : round % 4 == 1 ? 1.0f : 60.0f;
    float pt[3], p[3], q[3];
    for (int k = 0; k < 3; ++k) {
      pt[k] = uni(-scale, scale);
      p[k] = uni(-scale, scale);
      q[k] = round % 7 == 0 ? p[k] : uni(-scale, scale);  // some of no length
    }
    if (round % 11 == 0) std::copy_n(p, 3, pt);  // on an end point
    float t;
    const float want = dtDistancePtSegSqr2D(pt, p, q, t);
    const float got = DistancePtSegSqr2D(pt, p, q);
    ASSERT_EQ(std::memcmp(&want, &got, sizeof got), 0) << "round " << round;
  }
}

TEST(NavCrowdBoundary, KeepsTheWallsDetoursLocalBoundaryKeepsAcrossTileChanges) {
  std::string error;
  std::unique_ptr<NavMesh> mesh = NavMesh::Build(Site(), &error);
  ASSERT_TRUE(mesh) << error;
  NavCrowdWalls cache;
  std::mt19937 rng(3);
  int walls = 0;
  ExpectSameWallsAsDetour(*mesh, cache, rng, &walls);
  EXPECT_GT(walls, 400);

  // Walls gathered before a tile changed are no longer valid, and the cache (already filled
  // for the old tiles) must follow the new ones.
  glm::vec3 at;
  dtPolyRef ref = 0;
  ASSERT_TRUE(mesh->FindNearest({2, 0, 2}, &at, &ref));
  NavCrowdBoundary before;
  before.Update(ref, &at[0], 4.0f, *mesh, *mesh->DetourQuery(), mesh->Filter(), cache);
  ASSERT_TRUE(before.IsValid(*mesh->DetourQuery(), mesh->Filter()));
  NavBuildInput changed = Site();
  changed.obstacles.push_back(Block(1, 1, 2, 2, 2));
  changed.obstacles.erase(changed.obstacles.begin());
  ASSERT_TRUE(mesh->Retarget(changed));
  ASSERT_TRUE(mesh->BuildPendingTiles(1000, &error)) << error;
  EXPECT_FALSE(before.IsValid(*mesh->DetourQuery(), mesh->Filter()));
  ExpectSameWallsAsDetour(*mesh, cache, rng, &walls);
  EXPECT_GT(walls, 400);
}

}  // namespace
}  // namespace sy
