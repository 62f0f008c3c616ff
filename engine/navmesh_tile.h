// One square of the navmesh: the Recast pipeline run over the ground of one tile of a grid fixed
// in world space, so a change to the boxes rebuilds only the tiles it reaches. A tile depends on
// nothing but the boxes that reach it, in input order: built alone or with all the others, it
// comes out the same.
#pragma once

#include <compare>
#include <span>
#include <string>
#include <vector>

namespace sy {

struct NavBox;
struct NavBuildInput;

// The flag of walkable polygons: Detour's query filter drops polygons with no flags.
constexpr unsigned short kNavWalkFlag = 1;

// Cells per tile side: 8 m at the default cell size, under half a millisecond to rebuild one.
constexpr int kNavTileCells = 32;

struct NavTileCoord {
  int x = 0;
  int z = 0;
  auto operator<=>(const NavTileCoord&) const = default;
};

// Bounds of a box on the ground (x/z).
struct NavRect {
  float minX = 0, minZ = 0, maxX = 0, maxZ = 0;
  bool Overlaps(const NavRect& o) const {
    return minX <= o.maxX && o.minX <= maxX && minZ <= o.maxZ && o.minZ <= maxZ;
  }
};
NavRect FootprintOf(const NavBox& box);

// The grid an input is cut into. Tile (0, 0) starts at the world origin.
struct NavTileGrid {
  NavTileGrid() = default;
  explicit NavTileGrid(const NavBuildInput& in);
  float tileWidth = 0;  // world units per tile side
  int borderCells = 0;  // cells outside a tile that its erosion and regions still look at
  float reach = 0;      // the same in world units: a box this close to a tile changes it
  NavRect TileRect(NavTileCoord t) const;
  // Every tile whose ground `r` reaches, grown by `grow`, in row order; appended to *out.
  void TilesUnder(const NavRect& r, float grow, std::vector<NavTileCoord>* out) const;
};

// Problems of the input as a whole that no single tile can see (a site too large or tall).
std::string CheckNavSite(const NavBuildInput& in, const NavTileGrid& grid, int maxTiles);

// Detour tile data for one tile; data is null when no walkable ground is left on it.
struct NavTileData {
  unsigned char* data = nullptr;  // from dtAlloc; the caller owns it
  int size = 0;
  int polygons = 0;
};

// `walkRects` and `obstacleRects` are FootprintOf of the input's boxes, index for index. False
// with *error when Recast fails or the tile holds more than `maxPolys` polygons.
bool BuildNavTile(const NavBuildInput& in, std::span<const NavRect> walkRects,
                  std::span<const NavRect> obstacleRects, const NavTileGrid& grid,
                  NavTileCoord tile, int maxPolys, NavTileData* out, std::string* error);

}  // namespace sy
