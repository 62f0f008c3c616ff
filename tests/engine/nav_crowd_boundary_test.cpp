#include "engine/nav_crowd_boundary.h"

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

// At random spots (some among the small blocks, where more walls are in range than are kept),
// the walls must be exactly those Detour's local boundary keeps, in its order: the walkers'
// velocities are chosen from them.
void ExpectSameWallsAsDetour(const NavMesh& mesh, NavCrowdWalls& cache, std::mt19937& rng,
                             int* walls) {
  dtNavMeshQuery& query = *mesh.DetourQuery();
  const dtQueryFilter& filter = mesh.Filter();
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
    dtLocalBoundary want;
    want.update(ref, &at[0], range, &query, &filter);
    NavCrowdBoundary got;
    got.Update(ref, &at[0], range, mesh, query, filter, cache);
    ASSERT_EQ(std::memcmp(got.Center(), want.getCenter(), sizeof(float) * 3), 0);
    // The polygons around, found by our own search, are the query's, in its order.
    dtPolyRef polys[NavCrowdBoundary::kMaxPolys];
    int polyCount = 0;
    query.findLocalNeighbourhood(ref, &at[0], range, &filter, polys, nullptr, &polyCount,
                                 NavCrowdBoundary::kMaxPolys);
    ASSERT_EQ(got.PolyCount(), polyCount) << "round " << round;
    for (int i = 0; i < polyCount; ++i) ASSERT_EQ(got.Poly(i), polys[i]) << "round " << round;
    maxPolys = std::max(maxPolys, polyCount);
    ASSERT_EQ(got.SegmentCount(), want.getSegmentCount()) << "round " << round;
    for (int i = 0; i < got.SegmentCount(); ++i) {
      ASSERT_EQ(std::memcmp(got.Segment(i), want.getSegment(i), sizeof(float) * 6), 0)
          << "round " << round << " wall " << i;
    }
    EXPECT_EQ(got.IsValid(query, filter), want.isValid(&query, &filter));
    *walls += got.SegmentCount();
    full += got.SegmentCount() == NavCrowdBoundary::kMaxSegments;
  }
  EXPECT_GT(full, 0) << "no spot had more walls in range than are kept";
  EXPECT_GE(maxPolys, 6) << "no spot had many polygons around";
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
