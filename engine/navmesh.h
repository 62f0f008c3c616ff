// Navigation mesh: built with Recast from a list of walkable and obstacle boxes, queried with
// Detour. Standalone on purpose: the input is plain geometry, so any world description can feed it.
#pragma once

#include <DetourNavMesh.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/navmesh_tile.h"

class dtNavMeshQuery;
class dtQueryFilter;

namespace sy {

// An oriented box: rotated by yawDeg degrees about +y (positive yaw turns +z towards +x).
// A flat walkable plane is a box with a tiny height.
struct NavBox {
  glm::vec3 center{0.0f};
  glm::vec3 size{1.0f};
  float yawDeg = 0.0f;

  bool operator==(const NavBox&) const = default;
};

// The agent the mesh is carved for: erosion uses the radius, clearance the height.
struct NavAgentSettings {
  float radius = 0.5f;
  float height = 2.0f;
  float maxClimb = 0.4f;
  float maxSlopeDeg = 45.0f;

  bool operator==(const NavAgentSettings&) const = default;
};

struct NavBuildInput {
  std::vector<NavBox> walkable;   // top faces are ground, sides are walls
  std::vector<NavBox> obstacles;  // volumes nobody may stand in
  NavAgentSettings agent;
  float cellSize = 0.25f;  // horizontal voxel size; 400 x 400 cells for a 100 x 100 site
  float cellHeight = 0.2f;

  // Stable across runs and platforms (FNV-1a over the float bits), so it can key caches.
  uint64_t Hash() const;
  bool operator==(const NavBuildInput&) const = default;
};

struct NavMeshStats {
  int polygons = 0;
  int vertices = 0;
  glm::vec3 boundsMin{0.0f};
  glm::vec3 boundsMax{0.0f};
};

// Built in square tiles of a grid fixed in world space (engine/navmesh_tile.h). A mesh can take
// new input and rebuild just the tiles the change reaches, a few at a time; meshes handed out by
// the cache are shared and never changed, so whoever wants to change one works on a Clone.
// Queries are const but share one Detour query object and scratch buffers, so a NavMesh must be
// queried from one thread at a time.
class NavMesh {
 public:
  ~NavMesh();
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  // Runs the whole Recast pipeline on every tile. Returns nullptr and fills *error on bad input
  // or failure.
  static std::unique_ptr<NavMesh> Build(const NavBuildInput& input, std::string* error);
  // Same, through a small process-wide cache keyed by the input: equal input, no rebuild. With a
  // disk cache set, a mesh built by an earlier run is read back instead of rebuilt.
  static std::shared_ptr<const NavMesh> BuildCached(const NavBuildInput& input, std::string* error);
  // Number of full builds that ran in this process (cache hits and tile updates do not count).
  static uint64_t BuildCount();
  // Clears the in-memory cache only; files on disk stay.
  static void ClearCache();

  // The directory BuildCached reads and fills, one file per input (engine/navmesh_file.h); empty
  // turns it off, which is the default so tests never touch a user's cache. `log` hears about
  // damaged or unwritable files (one line each); unset, they go to stderr.
  static void SetDiskCache(std::filesystem::path dir,
                           std::function<void(const std::string&)> log = {});
  static std::filesystem::path DiskCacheDir();
  // $XDG_CACHE_HOME/stackyard/navmesh, else ~/.cache/stackyard/navmesh; empty if neither is set.
  static std::filesystem::path DefaultDiskCacheDir();

  // A mesh from Detour tile data as Build makes it (copied). nullptr with *error if Detour
  // refuses the data.
  static std::unique_ptr<NavMesh> FromTiles(std::span<const std::span<const unsigned char>> tiles,
                                            const NavBuildInput& input, std::string* error);
  // The Detour tile data of every tile, for storing.
  std::vector<std::span<const unsigned char>> Tiles() const;
  // An independent copy (tiles, input and pending tiles), for changing.
  std::unique_ptr<NavMesh> Clone(std::string* error) const;

  // Takes `input` as this mesh's input and queues every tile the difference reaches; the mesh
  // keeps its old tiles until BuildPendingTiles replaces them. False (and nothing changes) when
  // the change cannot go tile by tile: other agent or cell settings, bad input, or a site grown
  // past the tile capacity. Build anew then.
  bool Retarget(const NavBuildInput& input);
  // Rebuilds up to `maxTiles` queued tiles from the current input. A tile Recast fails on keeps
  // its old polygons, leaves the queue and makes this return false with *error.
  bool BuildPendingTiles(int maxTiles, std::string* error = nullptr);
  int PendingTiles() const { return static_cast<int>(pending_.size()); }
  const NavBuildInput& Input() const { return input_; }

  // Nearest point on the mesh; searches a small box first, then widens to the whole mesh.
  bool FindNearest(glm::vec3 p, glm::vec3* out, dtPolyRef* ref = nullptr) const;
  // Straight path from start to end (both snapped to the mesh), start and end included. If the
  // end cannot be reached, the path leads to the nearest reachable point. False if no path.
  bool FindPath(glm::vec3 start, glm::vec3 end, std::vector<glm::vec3>* corners) const;
  static float PathLength(const std::vector<glm::vec3>& corners);
  // For a path that cannot reach `goal` and ends at polygon `from`: moves *goal to the closest
  // point of `from` or of the neighbours downhill from it, and writes the polygons stepped onto
  // (at most steps.size()) to `steps`. Returns their number, -1 if `from` is no polygon here.
  int ClosestReachable(dtPolyRef from, glm::vec3* goal, std::span<dtPolyRef> steps) const;

  const NavMeshStats& Stats() const { return stats_; }
  uint64_t InputHash() const { return inputHash_; }
  const NavAgentSettings& Agent() const { return input_.agent; }

  // For the crowd. Tiles change only through Retarget/BuildPendingTiles; polygon references
  // into a replaced tile read as invalid afterwards, which the crowd's path checks handle.
  dtNavMesh* DetourMesh() const { return mesh_.get(); }
  dtNavMeshQuery* DetourQuery() const { return query_.get(); }
  const dtQueryFilter& Filter() const { return *filter_; }
  // Counts tiles replaced or removed so far: references into them turned invalid. Users compare
  // it with the count they saw last instead of scanning every tile.
  uint64_t TileRemovals() const { return tileRemovals_; }
  // Counts tiles added, replaced or removed: any of them may change the walls of the polygons
  // along its border.
  uint64_t TileEdits() const { return tileEdits_; }

 private:
  NavMesh();
  // A mesh with no tiles yet, for `input`, holding up to `maxTiles` tiles.
  static std::unique_ptr<NavMesh> Empty(const NavBuildInput& input, int maxTiles,
                                        std::string* error);
  void SetInput(const NavBuildInput& input);
  // Replaces the tile at `tile` by a fresh build; false with *error if Recast fails.
  bool RebuildTile(NavTileCoord tile, std::string* error);
  // Every queued tile at once (a whole build); false with *error as BuildPendingTiles.
  bool BuildAllPending(std::string* error);
  // Takes the tile data in every case.
  bool AddTile(NavTileCoord tile, const NavTileData& built, std::string* error);
  void RefreshStats();

  struct MeshDeleter {
    void operator()(dtNavMesh* m) const;
  };
  struct QueryDeleter {
    void operator()(dtNavMeshQuery* q) const;
  };
  std::unique_ptr<dtNavMesh, MeshDeleter> mesh_;
  std::unique_ptr<dtNavMeshQuery, QueryDeleter> query_;
  std::unique_ptr<dtQueryFilter> filter_;
  NavMeshStats stats_;
  NavBuildInput input_;
  NavTileGrid grid_;
  std::vector<NavRect> walkRects_;  // FootprintOf input_'s boxes, index for index
  std::vector<NavRect> obstacleRects_;
  std::vector<NavTileCoord> pending_;  // in build order, no repeats
  int maxTiles_ = 0;
  uint64_t inputHash_ = 0;
  uint64_t tileRemovals_ = 0;
  uint64_t tileEdits_ = 0;
  // Scratch for FindPath, sized once so queries do not allocate.
  mutable std::vector<dtPolyRef> pathPolys_;
  mutable std::vector<float> straightPath_;
};

}  // namespace sy
