/*
 * Keeps boxes in reusable slots, each slot free, on the recent list or packed into the grid.
 * Insert and Update put a box on the recent list, and MaybeRebuild calls Build once that list
 * outgrows its allowance. The packed copies are not edited between builds; clearing a slot's
 * inGrid_ flag is what hides them from queries. The two version counters let callers notice when
 * results they kept no longer hold.
 */
#include "engine/physics_static_grid.h"

#include <algorithm>
#include <cmath>

namespace sy {

namespace {

// A box spanning more cells than this goes to the list every query tests (floors, long fences).
constexpr int64_t kMaxCellsPerBox = 32;
// Moved within this many steps: still moving, so left out of a rebuild.
constexpr uint64_t kQuietSteps = 32;

// Checks y as well, though cells use only x and z. Boxes that fail go to big_ and stay out of the
// extent, which one infinity would ruin.
bool Finite(const btVector3& lo, const btVector3& hi) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(lo[i]) || !std::isfinite(hi[i])) return false;
  return true;
}

}  // namespace

// A reused slot may still have old copies in the cells. Its inGrid_ flag was cleared by Remove and
// stays 0 until the next build, so they are not reported as the new box.
uint32_t StaticGrid::Insert(const void* item, int tag, const btVector3& lo, const btVector3& hi) {
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<uint32_t>(entries_.size());
    entries_.emplace_back();
    inGrid_.push_back(0);
  }
  Entry& e = entries_[slot];
  e = Entry{};
  e.lo = lo;
  e.hi = hi;
  e.item = item;
  e.tag = tag;
  ++live_;
  ++recentVersion_;
  AddRecent(slot);
  return slot;
}

void StaticGrid::Update(uint32_t slot, const btVector3& lo, const btVector3& hi, uint64_t step) {
  Entry& e = entries_[slot];
  e.lo = lo;
  e.hi = hi;
  e.movedStep = step;
  ++recentVersion_;
  // A box already on the recent list only needs its new bounds; adding it again would list it
  // twice.
  if (e.where == Where::Grid) {
    inGrid_[slot] = 0;  // its copies in the cells are ignored from now
    AddRecent(slot);
    ++version_;
  }
}

// The slot must be live: freeing it twice would let two later inserts share it.
void StaticGrid::Remove(uint32_t slot) {
  Entry& e = entries_[slot];
  if (e.where == Where::Recent) DropRecent(slot);
  if (e.where == Where::Grid) ++version_;
  ++recentVersion_;
  e.where = Where::Free;
  inGrid_[slot] = 0;
  e.item = nullptr;
  --live_;
  free_.push_back(slot);
}

void StaticGrid::AddRecent(uint32_t slot) {
  Entry& e = entries_[slot];
  e.where = Where::Recent;
  e.recentSlot = static_cast<uint32_t>(recent_.size());
  recent_.push_back(slot);
}

// Fills the gap with the last element, so removal takes constant time but changes the order.
// Dropping slot 5 from 5, 8, 3 leaves 3, 8. The reset to kNone comes last because the slot may
// itself be the last element.
void StaticGrid::DropRecent(uint32_t slot) {
  Entry& e = entries_[slot];
  const uint32_t last = recent_.back();
  recent_[e.recentSlot] = last;
  entries_[last].recentSlot = e.recentSlot;
  recent_.pop_back();
  e.recentSlot = kNone;
}

void StaticGrid::MaybeRebuild(uint64_t step) {
  // The floor follows the list down when it shrinks, so growth is measured from its smallest size
  // since the build. With 1000 live boxes, 90 recent and a floor of 0, allowed is 32 + 910 / 16 =
  // 88, so the grid is rebuilt.
  recentFloor_ = std::min(recentFloor_, recent_.size());
  const size_t allowed = 32 + (live_ - recent_.size()) / 16;
  if (recent_.size() <= recentFloor_ + allowed) return;
  Build(step);
}

void StaticGrid::Build(uint64_t step) {
  // What goes in: every live box but the ones still moving, which stay recent.
  ++version_;
  ++recentVersion_;
  scratch_.clear();
  for (uint32_t slot = 0; slot < entries_.size(); ++slot) {
    Entry& e = entries_[slot];
    if (e.where == Where::Free) continue;
    // A box moved at step 100 counts as moving through step 131 and can enter the grid at 132.
    const bool moving = e.movedStep != 0 && e.movedStep + kQuietSteps > step;
    if (moving) {
      if (e.where == Where::Grid) AddRecent(slot);
      inGrid_[slot] = 0;
      continue;
    }
    if (e.where == Where::Recent) DropRecent(slot);
    e.where = Where::Grid;
    inGrid_[slot] = 1;
    scratch_.push_back(slot);
  }
  recentFloor_ = recent_.size();
  packed_.clear();
  big_.clear();
  cellStart_.clear();
  nx_ = nz_ = 0;
  // Extent and cell size from the finite boxes: about one box's size a cell, at most a few cells
  // a box on average.
  float xlo = INFINITY, xhi = -INFINITY, zlo = INFINITY, zhi = -INFINITY;
  double sizes = 0;
  size_t finite = 0;
  for (const uint32_t slot : scratch_) {
    const Entry& e = entries_[slot];
    if (!Finite(e.lo, e.hi)) continue;
    xlo = std::min(xlo, e.lo.x());
    xhi = std::max(xhi, e.hi.x());
    zlo = std::min(zlo, e.lo.z());
    zhi = std::max(zhi, e.hi.z());
    sizes += std::max(e.hi.x() - e.lo.x(), e.hi.z() - e.lo.z());
    ++finite;
  }
  const auto pack = [this](uint32_t slot) {
    const Entry& e = entries_[slot];
    return Packed{
        {{e.lo.x(), e.lo.y(), e.lo.z()}, {e.hi.x(), e.hi.y(), e.hi.z()}}, slot, e.tag, e.item};
  };
  // With nx_ still 0, queries stop after big_. Going on would compute cells from an infinite
  // extent.
  if (finite == 0) {
    for (const uint32_t slot : scratch_) big_.push_back(pack(slot));
    return;
  }
  const double ex = std::max<double>(xhi - xlo, 1e-3), ez = std::max<double>(zhi - zlo, 1e-3);
  double cell = std::max(sizes / static_cast<double>(finite), 1e-3);
  const double maxCells = 4.0 * static_cast<double>(finite) + 64;
  // Enlarges cells until the area fits the budget: 9 boxes allow 100 cells, so a 100 by 100 extent
  // needs cells of at least 10.
  cell = std::max(cell, std::sqrt(ex * ez / maxCells));
  // Huge extents (a few boxes far apart) would still overflow the counts: bound each side too.
  cell = std::max({cell, ex / 4096, ez / 4096});
  x0_ = xlo;
  z0_ = zlo;
  inv_ = static_cast<float>(1 / cell);
  // The extra cell takes boxes on the far edge: an extent of 100 with cells of 10 gives 11, and
  // the edge itself falls in index 10.
  nx_ = static_cast<int>(std::min(std::ceil(ex / cell), 4096.0)) + 1;
  nz_ = static_cast<int>(std::min(std::ceil(ez / cell), 4096.0)) + 1;
  const size_t cells = static_cast<size_t>(nx_) * static_cast<size_t>(nz_);
  cellStart_.assign(cells + 1, 0);
  // Count, then fill (counting sort by cell).
  const auto span = [this](const Entry& e, int& ix0, int& ix1, int& iz0, int& iz1) {
    ix0 = CellX(e.lo.x());
    ix1 = CellX(e.hi.x());
    iz0 = CellZ(e.lo.z());
    iz1 = CellZ(e.hi.z());
    return Finite(e.lo, e.hi) && int64_t{ix1 - ix0 + 1} * int64_t{iz1 - iz0 + 1} <= kMaxCellsPerBox;
  };
  size_t total = 0;
  // Counts are stored one place up, so the running sum turns them into starts: counts 2, 0, 3
  // become 0, 2, 2, 5.
  for (const uint32_t slot : scratch_) {
    int ix0, ix1, iz0, iz1;
    if (!span(entries_[slot], ix0, ix1, iz0, iz1)) continue;
    for (int iz = iz0; iz <= iz1; ++iz)
      for (int ix = ix0; ix <= ix1; ++ix)
        ++cellStart_[static_cast<size_t>(iz) * static_cast<size_t>(nx_) + static_cast<size_t>(ix) +
                     1];
    total += static_cast<size_t>((ix1 - ix0 + 1) * (iz1 - iz0 + 1));
  }
  for (size_t c = 0; c < cells; ++c) cellStart_[c + 1] += cellStart_[c];
  packed_.resize(total);
  // A separate write position for each cell, since queries need cellStart_ unchanged.
  std::vector<uint32_t> at(cellStart_.begin(), cellStart_.end() - 1);
  for (const uint32_t slot : scratch_) {
    int ix0, ix1, iz0, iz1;
    // Both passes must use the same test, or the fill would not match the room counted for each
    // cell.
    if (!span(entries_[slot], ix0, ix1, iz0, iz1)) {
      big_.push_back(pack(slot));
      continue;
    }
    const Packed p = pack(slot);
    for (int iz = iz0; iz <= iz1; ++iz)
      for (int ix = ix0; ix <= ix1; ++ix)
        packed_[at[static_cast<size_t>(iz) * static_cast<size_t>(nx_) +
                   static_cast<size_t>(ix)]++] = p;
  }
}

}  // namespace sy
