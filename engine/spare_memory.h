#pragma once
// Memory a world keeps from what it destroyed, for what it makes next: the blocks of destroyed
// nodes and components (by size) and the emptied lists they held. Goods and workers are made and
// destroyed by the hundred on a busy site; reusing their memory spares the allocator two or three
// calls per node. Only raw memory and empty lists are kept: every object built in a kept block is
// constructed afresh, so nothing of a previous life is reachable from it. Kept blocks are
// poisoned for the address sanitizer, so a stale pointer into one still reports.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"

namespace sy {

class Node;
class Component;

class SpareMemory {
 public:
  // Past this many kept blocks of one size (or lists of one kind) the rest go back to the
  // allocator: a scene torn down at once does not stay reserved.
  static constexpr size_t kMaxKept = 4096;
  // Larger blocks are not kept (no node or component of ours comes near).
  static constexpr size_t kMaxBlockSize = 4096;

  SpareMemory() = default;
  SpareMemory(const SpareMemory&) = delete;
  SpareMemory& operator=(const SpareMemory&) = delete;
  ~SpareMemory();

  // A block of `size` bytes from ::operator new(size) kept earlier, or null.
  void* TakeBlock(size_t size);
  // Takes a block of `size` bytes that ::operator new(size) gave (the object in it destroyed).
  void KeepBlock(void* block, size_t size);
  size_t keptBlocks() const;

  // Empty lists with the capacity they had.
  std::vector<Node*> TakeNodeList() { return Take(nodeLists_); }
  void KeepNodeList(std::vector<Node*>&& list) { Keep(nodeLists_, std::move(list)); }
  std::vector<std::unique_ptr<Component>> TakeComponentList() { return Take(componentLists_); }
  void KeepComponentList(std::vector<std::unique_ptr<Component>>&& list) {
    Keep(componentLists_, std::move(list));
  }

  // Pools of per-call lists (see ScratchList).
  std::vector<std::vector<Node*>> nodeScratch;
  std::vector<std::vector<const Node*>> sourceScratch;
  std::vector<std::vector<std::pair<const Node*, Node*>>> pairScratch;
  std::vector<std::vector<HandleId>> handleScratch;

 private:
  template <class V>
  static V Take(std::vector<V>& kept) {
    if (kept.empty()) return {};
    V v = std::move(kept.back());
    kept.pop_back();
    return v;
  }
  template <class V>
  static void Keep(std::vector<V>& kept, V&& v) {
    v.clear();
    if (v.capacity() == 0 || kept.size() >= kMaxKept) return;
    kept.push_back(std::move(v));
  }

  // Kept blocks by size in units of the allocator's alignment: found with one index.
  std::vector<std::vector<void*>> bySize_;
  std::vector<std::vector<Node*>> nodeLists_;
  std::vector<std::vector<std::unique_ptr<Component>>> componentLists_;
};

// A vector borrowed from `pool` for one call and handed back, emptied, when the call ends, so a
// per-call list grows once instead of on every call. Calls may nest (callbacks destroy and make
// more): each borrows its own.
template <class T>
class ScratchList {
 public:
  explicit ScratchList(std::vector<std::vector<T>>& pool) : pool_(pool) {
    if (!pool_.empty()) {
      list_ = std::move(pool_.back());
      pool_.pop_back();
    }
  }
  ~ScratchList() {
    list_.clear();
    pool_.push_back(std::move(list_));
  }
  ScratchList(const ScratchList&) = delete;
  ScratchList& operator=(const ScratchList&) = delete;
  std::vector<T>& operator*() { return list_; }
  std::vector<T>* operator->() { return &list_; }

 private:
  std::vector<std::vector<T>>& pool_;
  std::vector<T> list_;
};

}  // namespace sy
