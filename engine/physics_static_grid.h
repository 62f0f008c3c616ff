#pragma once
// The index the trigger pass queries for objects without a body (scenery and standalone
// triggers): a flat grid over x and z, built in one go from the boxes that rest, with the boxes
// of whatever moved since kept apart in a short list that the caller tests by sweep and prune.
// Cells hold copies of their boxes, so a query reads one contiguous run per cell.
#include <LinearMath/btVector3.h>

#include <cstdint>
#include <vector>

namespace sy {

class StaticGrid {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // Adds a box; returns its slot, stable until Remove. `tag` travels with it to the queries.
  uint32_t Insert(const void* item, int tag, const btVector3& lo, const btVector3& hi);
  // The box of `slot` changed at `step`: it moves to the recent list.
  void Update(uint32_t slot, const btVector3& lo, const btVector3& hi, uint64_t step);
  void Remove(uint32_t slot);
  // Rebuilds the grid once the recent list has grown past what a linear pass should carry.
  // Boxes that moved within the last few steps stay recent (they will move again).
  void MaybeRebuild(uint64_t step);

  // A box as the grid keeps it.
  struct Box {
    float lo[3], hi[3];
    // Fails open on NaN like Bullet's own box test: the exact test decides.
    bool Meets(const btVector3& l, const btVector3& h) const {
      return !(lo[0] > h.x() || hi[0] < l.x() || lo[1] > h.y() || hi[1] < l.y() || lo[2] > h.z() ||
               hi[2] < l.z());
    }
  };
  // f(item, tag) for each box in the grid (not the recent ones) that meets [lo, hi], once each.
  template <class F>
  void Query(const btVector3& lo, const btVector3& hi, F&& f) const {
    QueryBoxes(lo, hi, [&](const void* item, int tag, const Box&) { f(item, tag); });
  }
  // The same, with each box as kept: a query within a larger one finds the boxes of the larger
  // one that meet it (while version() stays).
  template <class F>
  void QueryBoxes(const btVector3& lo, const btVector3& hi, F&& f) const;

  struct Recent {
    const void* item;
    int tag;
    btVector3 lo, hi;
  };
  // The boxes not in the grid, for the caller's own pass; order is not meaningful.
  const std::vector<uint32_t>& recent() const { return recent_; }
  Recent RecentAt(uint32_t slot) const {
    const Entry& e = entries_[slot];
    return {e.item, e.tag, e.lo, e.hi};
  }
  // f(slot, item, tag, lo, hi) for each recent box, read in place.
  template <class F>
  void ForEachRecent(F&& f) const {
    for (const uint32_t slot : recent_) {
      const Entry& e = entries_[slot];
      f(slot, e.item, e.tag, e.lo, e.hi);
    }
  }
  size_t size() const { return live_; }
  // Moves on whenever what a query may report changes (a rebuild, a box leaving the grid).
  uint64_t version() const { return version_; }
  // Moves on whenever the recent list or one of its boxes changes.
  uint64_t recentVersion() const { return recentVersion_; }
  size_t gridCells() const { return cellStart_.empty() ? 0 : cellStart_.size() - 1; }

 private:
  enum class Where : uint8_t { Free, Recent, Grid };
  struct Entry {
    btVector3 lo, hi;
    const void* item = nullptr;
    int tag = 0;
    uint32_t recentSlot = kNone;
    uint64_t movedStep = 0;  // 0: never moved since it was inserted
    Where where = Where::Free;
  };
  // A box as stored in a cell (or in the list of boxes too big for cells).
  struct Packed {
    Box box;
    uint32_t slot;
    int tag;
    const void* item;
  };
  static int CellOf(float v, float origin, float inv, int n) {
    const float c = (v - origin) * inv;
    return !(c >= 1) ? 0 : c >= static_cast<float>(n - 1) ? n - 1 : static_cast<int>(c);  // NaN: 0
  }
  int CellX(float x) const { return CellOf(x, x0_, inv_, nx_); }
  int CellZ(float z) const { return CellOf(z, z0_, inv_, nz_); }
  void AddRecent(uint32_t slot);
  void DropRecent(uint32_t slot);
  void Build(uint64_t step);

  std::vector<Entry> entries_;
  std::vector<uint8_t> inGrid_;  // by slot: where == Grid, read by queries without the entry
  std::vector<uint32_t> free_;
  std::vector<uint32_t> recent_;
  size_t live_ = 0;
  size_t recentFloor_ = 0;  // recent boxes left after the last build (all still moving)
  uint64_t version_ = 0;
  uint64_t recentVersion_ = 0;
  // The grid: cells nx_ by nz_ of size 1 / inv_ from (x0_, z0_), cell c's boxes in
  // packed_[cellStart_[c], cellStart_[c + 1]).
  float x0_ = 0, z0_ = 0, inv_ = 1;
  int nx_ = 0, nz_ = 0;
  std::vector<uint32_t> cellStart_;
  std::vector<Packed> packed_;
  std::vector<Packed> big_;  // boxes spanning too many cells (or unbounded): tested by every query
  std::vector<uint32_t> scratch_;
};

template <class F>
void StaticGrid::QueryBoxes(const btVector3& lo, const btVector3& hi, F&& f) const {
  for (const Packed& p : big_)
    if (p.box.Meets(lo, hi) && inGrid_[p.slot]) f(p.item, p.tag, p.box);
  if (nx_ == 0) return;
  const int ix0 = CellX(lo.x()), ix1 = CellX(hi.x()), iz0 = CellZ(lo.z()), iz1 = CellZ(hi.z());
  // Each row of cells is one run of boxes: all rows are fetched before the first is read.
  for (int iz = iz0; iz <= iz1; ++iz) {
    const size_t c = static_cast<size_t>(iz) * static_cast<size_t>(nx_) + static_cast<size_t>(ix0);
    const uint32_t begin = cellStart_[c], end = cellStart_[c + static_cast<size_t>(ix1 - ix0) + 1];
    if (begin < end) __builtin_prefetch(&packed_[begin]);
    if (begin + 2 < end) __builtin_prefetch(&packed_[begin + 2]);
  }
  for (int iz = iz0; iz <= iz1; ++iz)
    for (int ix = ix0; ix <= ix1; ++ix) {
      const size_t c = static_cast<size_t>(iz) * static_cast<size_t>(nx_) + static_cast<size_t>(ix);
      for (uint32_t k = cellStart_[c], end = cellStart_[c + 1]; k < end; ++k) {
        const Packed& p = packed_[k];
        if (!p.box.Meets(lo, hi)) continue;
        // A box in several cells is reported from the first cell it shares with the query.
        if ((ix != ix0 && CellX(p.box.lo[0]) != ix) || (iz != iz0 && CellZ(p.box.lo[2]) != iz))
          continue;
        if (inGrid_[p.slot]) f(p.item, p.tag, p.box);
      }
    }
}

}  // namespace sy
