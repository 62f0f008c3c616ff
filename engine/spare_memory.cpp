/*
 * Keeps freed blocks in one list per size, so that a later object of exactly that size can reuse
 * one. Size divided by kUnit is the index into bySize_. Blocks stay poisoned while kept and are
 * unpoisoned before they leave.
 */
#include "engine/spare_memory.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define SY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SY_ASAN 1
#endif
#endif
#ifdef SY_ASAN
#include <sanitizer/asan_interface.h>
#define SY_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define SY_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define SY_POISON(p, n) ((void)(p), (void)(n))
#define SY_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace sy {

namespace {
constexpr size_t kUnit = alignof(void*);  // every object with a pointer in it is sized in these
}  // namespace

SpareMemory::~SpareMemory() {
  for (size_t i = 0; i < bySize_.size(); ++i)
    for (void* p : bySize_[i]) {
      // The list index gives back the block's size, which is not stored anywhere else.
      SY_UNPOISON(p, i * kUnit);
      ::operator delete(p);
    }
}

void* SpareMemory::TakeBlock(size_t size) {
  const size_t i = size / kUnit;
  // With 8-byte units, 48 and 50 both divide to 6; the remainder test stops a 50-byte request from
  // getting a 48-byte block.
  if (size % kUnit != 0 || i >= bySize_.size() || bySize_[i].empty()) return nullptr;
  void* p = bySize_[i].back();
  bySize_[i].pop_back();
  SY_UNPOISON(p, size);
  return p;
}

void SpareMemory::KeepBlock(void* block, size_t size) {
  const size_t i = size / kUnit;
  if (size % kUnit != 0 || size == 0 || size > kMaxBlockSize) {
    ::operator delete(block);
    return;
  }
  if (i >= bySize_.size()) bySize_.resize(i + 1);
  std::vector<void*>& kept = bySize_[i];
  if (kept.size() >= kMaxKept) {
    ::operator delete(block);
    return;
  }
  SY_POISON(block, size);
  kept.push_back(block);
}

size_t SpareMemory::keptBlocks() const {
  size_t n = 0;
  for (const std::vector<void*>& kept : bySize_) n += kept.size();
  return n;
}

}  // namespace sy
