// The navmesh disk cache: a later run reads back what an earlier one built, and any file that
// does not fit its input exactly is rebuilt over, never trusted and never a crash.
#include "engine/navmesh_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/navmesh.h"
#include "tests/support/nav_boxes.h"

namespace sy {
namespace {

using stackyard_test::Floor;

namespace fs = std::filesystem;

// A wall across the middle with a gap at the far end: a path from one side to the other bends.
NavBuildInput Site() {
  NavBuildInput in;
  in.walkable = {Floor(0, 0, 20, 20)};
  in.obstacles = {{{8, 1, 10}, {16, 2, 1}, 0}};
  return in;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteAll(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

class NavMeshFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("sy_navmesh_file_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    NavMesh::ClearCache();
    NavMesh::SetDiskCache(dir_, [this](const std::string& line) { log_.push_back(line); });
  }
  void TearDown() override {
    NavMesh::SetDiskCache({});
    NavMesh::ClearCache();
    fs::remove_all(dir_);
  }
  // A fresh process as far as the cache can tell: memory empty, disk as it is.
  std::shared_ptr<const NavMesh> Start(const NavBuildInput& in) {
    NavMesh::ClearCache();
    std::string error;
    auto mesh = NavMesh::BuildCached(in, &error);
    EXPECT_TRUE(mesh) << error;
    return mesh;
  }

  fs::path dir_;
  std::vector<std::string> log_;
};

std::vector<glm::vec3> PathAcross(const NavMesh& mesh) {
  std::vector<glm::vec3> corners;
  EXPECT_TRUE(mesh.FindPath({4, 0, 4}, {4, 0, 16}, &corners));
  return corners;
}

TEST_F(NavMeshFile, ALaterRunReadsTheMeshBackInsteadOfBuilding) {
  const NavBuildInput in = Site();
  const uint64_t builds = NavMesh::BuildCount();
  const auto built = Start(in);
  ASSERT_TRUE(built);
  EXPECT_EQ(NavMesh::BuildCount(), builds + 1);
  ASSERT_TRUE(fs::exists(NavMeshFilePath(dir_, in)));

  const auto loaded = Start(in);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(NavMesh::BuildCount(), builds + 1);
  EXPECT_NE(loaded, built);
  EXPECT_EQ(loaded->Stats().polygons, built->Stats().polygons);
  EXPECT_EQ(loaded->Stats().vertices, built->Stats().vertices);
  EXPECT_EQ(loaded->Stats().boundsMax, built->Stats().boundsMax);
  EXPECT_EQ(loaded->InputHash(), in.Hash());
  const std::vector<glm::vec3> want = PathAcross(*built);
  EXPECT_GT(want.size(), 2u);  // goes round the wall
  EXPECT_EQ(PathAcross(*loaded), want);
  EXPECT_TRUE(log_.empty());
  // Nothing but the one file is left behind (no temporary files).
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(NavMeshFile, ABadFileIsRebuiltAndReplaced) {
  struct Case {
    const char* name;
    std::function<std::string(std::string)> damage;
    bool logged;
  };
  const Case cases[] = {
      {"empty", [](std::string) { return std::string(); }, false},
      {"cut inside the header", [](std::string b) { return b.substr(0, 20); }, false},
      {"cut inside the tile", [](std::string b) { return b.substr(0, b.size() - 7); }, false},
      {"older format",
       [](std::string b) {
         b[8] = static_cast<char>(b[8] + 1);
         return b;
       },
       false},
      {"not a cache file",
       [](std::string b) {
         b[0] = 'X';
         return b;
       },
       true},
      {"a flipped byte in the tile",
       [](std::string b) {
         b[b.size() - 40] = static_cast<char>(b[b.size() - 40] ^ 0x10);
         return b;
       },
       true},
      {"bytes past the end", [](std::string b) { return b + "junk"; }, true},
  };
  const NavBuildInput in = Site();
  ASSERT_TRUE(Start(in));
  const fs::path file = NavMeshFilePath(dir_, in);
  const std::string good = ReadAll(file);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    WriteAll(file, c.damage(good));
    const uint64_t builds = NavMesh::BuildCount();
    const auto mesh = Start(in);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(NavMesh::BuildCount(), builds + 1);
    EXPECT_GT(PathAcross(*mesh).size(), 2u);
    EXPECT_EQ(log_.size(), c.logged ? 1u : 0u);
    if (!log_.empty()) {
      EXPECT_NE(log_[0].find(file.string()), std::string::npos) << log_[0];
    }
    EXPECT_EQ(ReadAll(file), good);  // the rebuild put a good file back
  }
}

TEST_F(NavMeshFile, AFileOfOtherInputIsNeverUsed) {
  // The file of an open floor, placed where the walled site's file belongs and carrying its
  // hash (at offset 16): as if the two inputs' hashes collided. The walled site keeps its wall.
  NavBuildInput open = Site();
  open.obstacles.clear();
  ASSERT_TRUE(Start(open));
  const NavBuildInput walled = Site();
  std::string bytes = ReadAll(NavMeshFilePath(dir_, open));
  const uint64_t hash = walled.Hash();
  bytes.replace(16, sizeof hash, reinterpret_cast<const char*>(&hash), sizeof hash);
  WriteAll(NavMeshFilePath(dir_, walled), bytes);
  const uint64_t builds = NavMesh::BuildCount();
  const auto mesh = Start(walled);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(NavMesh::BuildCount(), builds + 1);
  EXPECT_GT(PathAcross(*mesh).size(), 2u);
  EXPECT_TRUE(log_.empty());
}

TEST_F(NavMeshFile, AnUnwritableCacheStillGivesAMeshAndSaysSoOnce) {
  WriteAll(dir_, "a file where the directory should be");
  const auto mesh = Start(Site());
  ASSERT_TRUE(mesh);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find(dir_.string()), std::string::npos) << log_[0];
}

TEST(NavMeshDiskCache, DefaultDirFollowsTheCacheHome) {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  const std::string savedXdg = xdg ? xdg : "", savedHome = home ? home : "";
  setenv("XDG_CACHE_HOME", "/c", 1);
  setenv("HOME", "/h", 1);
  EXPECT_EQ(NavMesh::DefaultDiskCacheDir(), fs::path("/c/stackyard/navmesh"));
  setenv("XDG_CACHE_HOME", "relative", 1);  // invalid: ignored
  EXPECT_EQ(NavMesh::DefaultDiskCacheDir(), fs::path("/h/.cache/stackyard/navmesh"));
  unsetenv("XDG_CACHE_HOME");
  unsetenv("HOME");
  EXPECT_EQ(NavMesh::DefaultDiskCacheDir(), fs::path());
  xdg ? setenv("XDG_CACHE_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
  home ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
}  // namespace sy
