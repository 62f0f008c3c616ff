// The tiled navmesh: a change to the boxes rebuilds only the tiles it reaches, the result is the
// mesh a whole build of the new boxes gives, and walkers keep going while tiles are replaced.
#include <DetourNavMesh.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/nav_agent.h"
#include "engine/nav_crowd.h"
#include "engine/navmesh.h"
#include "engine/navmesh_file.h"
#include "tests/support/nav_boxes.h"

namespace sy {
namespace {

using stackyard_test::Block;
using stackyard_test::Floor;

constexpr float kDt = 1.0f / 60.0f;

// 40 x 40 at the default cell size: 5 x 5 tiles of 8 m, with the grid's origin on a tile corner.
NavBuildInput Yard() {
  NavBuildInput in;
  in.walkable = {Floor(-16, -16, 24, 24)};
  in.obstacles = {Block(4, 4, 3, 3, 2), Block(-8, 12, 6, 2, 1, 30), Block(14, -6, 2, 9, 3)};
  return in;
}

// A digest of each tile's ground (vertices, polygons and their neighbours, detail triangles),
// in an order that does not depend on how the mesh got its tiles. Links are left out: Detour
// writes them into the tile data as tiles join, in the order they join.
std::vector<uint64_t> TileBytes(const NavMesh& mesh) {
  std::vector<uint64_t> out;
  const dtNavMesh* nav = mesh.DetourMesh();
  for (int i = 0; i < nav->getMaxTiles(); ++i) {
    const dtMeshTile* t = nav->getTile(i);
    if (!t || !t->header) continue;
    uint64_t h = 1469598103934665603ull;
    const auto add = [&h](const void* p, size_t n) {
      for (size_t k = 0; k < n; ++k)
        h = (h ^ static_cast<const unsigned char*>(p)[k]) * 1099511628211ull;
    };
    add(&t->header->x, sizeof t->header->x);
    add(&t->header->y, sizeof t->header->y);
    add(t->verts, sizeof(float) * 3 * static_cast<size_t>(t->header->vertCount));
    for (int p = 0; p < t->header->polyCount; ++p) {
      const dtPoly& poly = t->polys[p];
      add(poly.verts, sizeof poly.verts);
      add(poly.neis, sizeof poly.neis);
      add(&poly.flags, sizeof poly.flags);
      add(&poly.vertCount, sizeof poly.vertCount);
    }
    add(t->detailVerts, sizeof(float) * 3 * static_cast<size_t>(t->header->detailVertCount));
    add(t->detailTris, 4 * static_cast<size_t>(t->header->detailTriCount));
    out.push_back(h);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::unique_ptr<NavMesh> BuildOrFail(const NavBuildInput& in) {
  std::string error;
  std::unique_ptr<NavMesh> mesh = NavMesh::Build(in, &error);
  EXPECT_TRUE(mesh) << error;
  return mesh;
}

bool InsideFootprint(const NavBox& b, glm::vec3 p) {
  const float yaw = glm::radians(b.yawDeg);
  const glm::vec3 d = p - b.center;
  const float lx = d.x * std::cos(yaw) - d.z * std::sin(yaw);
  const float lz = d.x * std::sin(yaw) + d.z * std::cos(yaw);
  return std::abs(lx) <= b.size.x * 0.5f && std::abs(lz) <= b.size.z * 0.5f;
}

TEST(NavMeshTiles, TileByTileEndsAsTheWholeBuildOfTheNewBoxes) {
  struct Case {
    const char* name;
    std::function<void(NavBuildInput&)> edit;
    int tiles;  // tiles the change reaches
  };
  const Case cases[] = {
      // In the middle of one tile, clear of its neighbours' borders.
      {"obstacle added", [](NavBuildInput& in) { in.obstacles.push_back(Block(-4, -4, 1, 1, 2)); },
       1},
      {"obstacle on a tile corner",
       [](NavBuildInput& in) { in.obstacles.push_back(Block(8, 8, 1, 1, 2)); }, 4},
      {"obstacle removed", [](NavBuildInput& in) { in.obstacles.erase(in.obstacles.begin()); }, 1},
      {"obstacle moved", [](NavBuildInput& in) { in.obstacles[2].center.z += 2; }, 6},
      {"ground added beside", [](NavBuildInput& in) { in.walkable.push_back(Floor(24, 0, 36, 6)); },
       6},
      {"list order changed", [](NavBuildInput& in) { std::swap(in.obstacles[0], in.obstacles[1]); },
       0},
  };
  const std::unique_ptr<NavMesh> base = BuildOrFail(Yard());
  ASSERT_TRUE(base);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavBuildInput changed = Yard();
    c.edit(changed);
    std::string error;
    std::unique_ptr<NavMesh> mesh = base->Clone(&error);
    ASSERT_TRUE(mesh) << error;
    const uint64_t builds = NavMesh::BuildCount();
    ASSERT_TRUE(mesh->Retarget(changed));
    EXPECT_EQ(mesh->PendingTiles(), c.tiles);
    EXPECT_EQ(mesh->InputHash(), changed.Hash());
    // Until the tiles are built the mesh is the old one.
    EXPECT_EQ(TileBytes(*mesh), TileBytes(*base));
    while (mesh->PendingTiles() > 0) {
      const int before = mesh->PendingTiles();
      ASSERT_TRUE(mesh->BuildPendingTiles(1, &error)) << error;
      ASSERT_EQ(mesh->PendingTiles(), before - 1);
    }
    EXPECT_EQ(NavMesh::BuildCount(), builds) << "no whole build";
    const std::unique_ptr<NavMesh> whole = BuildOrFail(changed);
    ASSERT_TRUE(whole);
    EXPECT_EQ(TileBytes(*mesh), TileBytes(*whole));
    EXPECT_EQ(mesh->Stats().polygons, whole->Stats().polygons);
    EXPECT_EQ(mesh->Stats().boundsMax, whole->Stats().boundsMax);
  }
  // The clones were changed, never the mesh they came from.
  EXPECT_EQ(TileBytes(*base), TileBytes(*BuildOrFail(Yard())));
}

TEST(NavMeshTiles, ChangesThatCannotGoTileByTileAreRefused) {
  const std::function<void(NavBuildInput&)> edits[] = {
      [](NavBuildInput& in) { in.agent.radius = 0.3f; },
      [](NavBuildInput& in) { in.cellSize = 0.3f; },
      [](NavBuildInput& in) { in.cellHeight = 0.1f; },
      [](NavBuildInput& in) { in.walkable.clear(); },
      [](NavBuildInput& in) { in.obstacles[0].size.x = -1; },
      [](NavBuildInput& in) { in.walkable.push_back(Floor(0, 0, 3000, 3000)); },  // too large
  };
  const std::unique_ptr<NavMesh> mesh = BuildOrFail(Yard());
  ASSERT_TRUE(mesh);
  for (size_t i = 0; i < std::size(edits); ++i) {
    NavBuildInput changed = Yard();
    edits[i](changed);
    EXPECT_FALSE(mesh->Retarget(changed)) << "edit " << i;
    EXPECT_EQ(mesh->PendingTiles(), 0) << "edit " << i;
    EXPECT_EQ(mesh->Input(), Yard()) << "edit " << i;
  }
}

// A wall dropped across the walkers' way while they walk: the crowd lives on over the replaced
// tiles, every walker goes round the wall and arrives, and none stands in it afterwards.
TEST(NavMeshTiles, WalkersKeepGoingAndReachTheirGoalsAcrossATileChange) {
  NavBuildInput in;
  in.walkable = {Floor(-16, -16, 16, 16)};
  std::shared_ptr<NavMesh> mesh = BuildOrFail(in);
  ASSERT_TRUE(mesh);
  std::string error;
  std::unique_ptr<NavCrowd> crowd = NavCrowd::Create(mesh, {}, &error);
  ASSERT_TRUE(crowd) << error;
  NavAgentParams params;
  params.stoppingDistance = 0.3f;
  std::vector<int> ids;
  std::vector<glm::vec3> goals;
  for (int i = 0; i < 6; ++i) {
    const float z = -5.0f + 2.0f * static_cast<float>(i);
    ids.push_back(crowd->AddAgent({-12, 0, z}, params));
    goals.emplace_back(12, 0, -z);
    ASSERT_TRUE(crowd->SetDestination(ids.back(), goals.back()));
  }
  for (int f = 0; f < 30; ++f) crowd->Update(kDt);
  const NavBox wall = Block(0, 0, 1.5f, 20, 2);
  in.obstacles.push_back(wall);
  ASSERT_TRUE(mesh->Retarget(in));
  ASSERT_GT(mesh->PendingTiles(), 2);
  bool arrivedAll = false;
  for (int f = 0; f < 20 * 60 && !arrivedAll; ++f) {
    mesh->BuildPendingTiles(1);
    crowd->Update(kDt);
    arrivedAll = true;
    for (size_t i = 0; i < ids.size(); ++i) {
      const glm::vec3 p = crowd->Position(ids[i]);
      if (mesh->PendingTiles() == 0) {
        ASSERT_FALSE(InsideFootprint(wall, p))
            << "agent " << i << " in the wall at " << p.x << ", " << p.z << ", frame " << f;
      }
      arrivedAll = arrivedAll && crowd->HasArrived(ids[i]);
    }
  }
  EXPECT_TRUE(arrivedAll);
  for (size_t i = 0; i < ids.size(); ++i) {
    const glm::vec3 p = crowd->Position(ids[i]);
    EXPECT_LT(glm::distance(glm::vec2(p.x, p.z), glm::vec2(goals[i].x, goals[i].z)), 0.4f)
        << "agent " << i;
  }
}

// The same through scene markers: an obstacle switched on mid-walk is built a tile a frame into
// the same mesh and crowd, and the finished mesh goes to the disk cache for a later start.
class NavTilesInWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("sy_navtiles_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::remove_all(dir_);
    NavMesh::ClearCache();
    NavMesh::SetDiskCache(dir_, [](const std::string&) {});
  }
  void TearDown() override {
    NavMesh::SetDiskCache({});
    NavMesh::ClearCache();
    std::filesystem::remove_all(dir_);
  }
  static Node* Scene(World& w, Node** wallOut) {
    Node* floor = w.CreateNode("Floor");
    floor->SetPosition({0, -0.05f, 0});
    floor->AddComponent<NavSurface>()->size = {32, 0.1f, 32};
    Node* wall = w.CreateNode("Wall");
    wall->SetPosition({0, 1, 0});
    wall->AddComponent<NavObstacle>()->size = {1.5f, 2, 20};
    *wallOut = wall;
    Node* walker = w.CreateNode("Walker");
    walker->SetPosition({-12, 0, 2});
    return walker;
  }
  std::filesystem::path dir_;
};

TEST_F(NavTilesInWorld, AnObstacleSwitchedOnIsBuiltATileAFrameAndStoredWhenDone) {
  World w;
  Node* wall = nullptr;
  Node* walker = Scene(w, &wall);
  wall->SetActive(false);
  auto* agent = walker->AddComponent<NavMeshAgent>();
  agent->stoppingDistance = 0.3f;
  w.Tick(kDt);
  auto& nav = w.System<NavigationSystem>();
  ASSERT_TRUE(agent->isOnNavMesh()) << nav.lastError();
  const NavMesh* mesh = nav.mesh();
  const NavCrowd* crowd = nav.crowd();
  const uint64_t builds = NavMesh::BuildCount();
  agent->SetDestination({12, 0, 2});
  for (int f = 0; f < 20; ++f) w.Tick(kDt);

  wall->SetActive(true);
  w.Tick(kDt);
  const int left = nav.pendingTiles();
  ASSERT_GT(left, 1);
  for (int f = 1; nav.pendingTiles() > 0; ++f) {
    w.Tick(kDt);
    ASSERT_EQ(nav.pendingTiles(), std::max(0, left - f));
  }
  EXPECT_EQ(nav.mesh(), mesh);
  EXPECT_EQ(nav.crowd(), crowd);
  EXPECT_EQ(NavMesh::BuildCount(), builds);
  bool crossed = false;
  for (int f = 0; f < 15 * 60 && agent->remainingDistance() > 0; ++f) {
    w.Tick(kDt);
    const Vec3 p = walker->position();
    ASSERT_FALSE(std::abs(p.x) < 0.75f && std::abs(p.z) < 10) << "in the wall, frame " << f;
    crossed |= std::abs(p.z) > 10;
  }
  EXPECT_TRUE(crossed) << "went round the wall's end";
  EXPECT_LT(glm::distance(walker->position(), Vec3(12, 0, 2)), 0.5f);

  // A later start with the wall on reads the stored mesh back.
  ASSERT_TRUE(std::filesystem::exists(NavMeshFilePath(dir_, nav.mesh()->Input())));
  NavMesh::ClearCache();
  World again;
  Node* wall2 = nullptr;
  Scene(again, &wall2)->AddComponent<NavMeshAgent>();
  again.Tick(kDt);
  ASSERT_TRUE(again.System<NavigationSystem>().mesh());
  EXPECT_EQ(NavMesh::BuildCount(), builds);
}

}  // namespace
}  // namespace sy
