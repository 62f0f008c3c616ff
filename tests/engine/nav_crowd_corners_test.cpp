#include "engine/nav_crowd_corners.h"

#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/navmesh.h"
#include "tests/support/nav_boxes.h"

namespace sy {
namespace {

using stackyard_test::Block;
using stackyard_test::Floor;

// Obstacles to wind around, a turned one, and tile seams crossed by most paths.
NavBuildInput Site() {
  NavBuildInput in;
  in.walkable = {Floor(-16, -16, 24, 24)};
  in.obstacles = {Block(4, 4, 3, 3, 2),   Block(-8, 12, 6, 2, 1, 30), Block(14, -6, 2, 9, 3),
                  Block(-6, -6, 1, 1, 2), Block(-4, -6, 1, 1, 2),     Block(-5, -4, 1, 1, 2),
                  Block(8, 14, 10, 1, 2), Block(0, -10, 1, 8, 2, 45)};
  return in;
}

struct Walk {
  std::unique_ptr<dtPathCorridor> corridor;
};

// Random walks, each corridor moved part of the way along its own corners as a walker would.
std::vector<Walk> Walks(const NavMesh& mesh, std::mt19937& rng, int count) {
  dtNavMeshQuery& query = *mesh.DetourQuery();
  const dtQueryFilter& filter = mesh.Filter();
  auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  std::vector<Walk> walks;
  dtPolyRef path[256];
  while (static_cast<int>(walks.size()) < count) {
    glm::vec3 a, b;
    dtPolyRef ra = 0, rb = 0;
    if (!mesh.FindNearest({uni(-15, 23), 0, uni(-15, 23)}, &a, &ra) ||
        !mesh.FindNearest({uni(-15, 23), 0, uni(-15, 23)}, &b, &rb))
      continue;
    int n = 0;
    query.findPath(ra, rb, &a[0], &b[0], &filter, path, &n, 256);
    if (n == 0) continue;
    Walk w{std::make_unique<dtPathCorridor>()};
    w.corridor->init(256);
    w.corridor->reset(ra, &a[0]);
    w.corridor->setCorridor(&b[0], path, n);
    const int moves = std::uniform_int_distribution<int>(0, 4)(rng);
    for (int m = 0; m < moves; ++m) {
      float verts[12];
      unsigned char flags[4];
      dtPolyRef polys[4];
      const int c = w.corridor->findCorners(verts, flags, polys, 4, &query, &filter);
      if (c == 0) break;
      // Part of the way to the next corner, sometimes right onto it.
      const float t = m % 3 == 2 ? 1.0f : uni(0.2f, 0.9f);
      const float* p = w.corridor->getPos();
      const float to[3] = {p[0] + (verts[0] - p[0]) * t, p[1], p[2] + (verts[2] - p[2]) * t};
      w.corridor->movePosition(to, &query, &filter);
    }
    walks.push_back(std::move(w));
  }
  return walks;
}

// Our corners, flags and polygons must be bitwise Detour's for every corner count; counts the
// corners compared and the walks that ended early at a missing polygon.
void ExpectSameCorners(const std::vector<Walk>& walks, const NavMesh& mesh, NavCrowdCorners& ours,
                       int* compared, int* partial) {
  dtNavMeshQuery& query = *mesh.DetourQuery();
  for (size_t w = 0; w < walks.size(); ++w) {
    for (int max = 1; max <= 4; ++max) {
      float want[12], got[12];
      unsigned char wantFlags[4], gotFlags[4];
      dtPolyRef wantPolys[4], gotPolys[4];
      const dtPathCorridor& c = *walks[w].corridor;
      const int n = const_cast<dtPathCorridor&>(c).findCorners(want, wantFlags, wantPolys, max,
                                                               &query, &mesh.Filter());
      const int m = ours.Find(c, got, gotFlags, gotPolys, max, mesh, query);
      ASSERT_EQ(m, n) << "walk " << w << " max " << max;
      ASSERT_EQ(std::memcmp(got, want, sizeof(float) * 3 * n), 0) << "walk " << w << " max " << max;
      ASSERT_EQ(std::memcmp(gotFlags, wantFlags, n), 0) << "walk " << w << " max " << max;
      ASSERT_EQ(std::memcmp(gotPolys, wantPolys, sizeof(dtPolyRef) * n), 0)
          << "walk " << w << " max " << max;
      *compared += n;
      if (max == 4 && n > 0 && n < 4 && !(wantFlags[n - 1] & DT_STRAIGHTPATH_END)) ++*partial;
    }
  }
}

TEST(NavCrowdCorners, FindsDetoursCornersBeforeAndAfterATileChange) {
  std::string error;
  std::unique_ptr<NavMesh> mesh = NavMesh::Build(Site(), &error);
  ASSERT_TRUE(mesh) << error;
  std::mt19937 rng(11);
  NavCrowdCorners ours;
  const std::vector<Walk> before = Walks(*mesh, rng, 300);
  // Twice: the second pass reads the portals kept by the first.
  for (int pass = 0; pass < 2; ++pass) {
    int compared = 0, partial = 0;
    ExpectSameCorners(before, *mesh, ours, &compared, &partial);
    EXPECT_GT(compared, 800);
  }

  // Tiles rebuilt under the old corridors: polygons they hold turn invalid, and portals kept
  // for the old tiles must not be used for the new ones.
  NavBuildInput changed = Site();
  changed.obstacles.push_back(Block(1, 1, 2, 2, 2));
  changed.obstacles.push_back(Block(18, 18, 4, 1, 2));
  changed.obstacles.erase(changed.obstacles.begin());
  ASSERT_TRUE(mesh->Retarget(changed));
  ASSERT_TRUE(mesh->BuildPendingTiles(1000, &error)) << error;
  int compared = 0, partial = 0;
  ExpectSameCorners(before, *mesh, ours, &compared, &partial);
  EXPECT_GT(partial, 0) << "no old corridor ran into a replaced polygon";
  const std::vector<Walk> after = Walks(*mesh, rng, 300);
  compared = 0;
  ExpectSameCorners(after, *mesh, ours, &compared, &partial);
  EXPECT_GT(compared, 800);
}

}  // namespace
}  // namespace sy
