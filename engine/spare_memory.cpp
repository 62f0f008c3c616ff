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

SpareMemory::~SpareMemory() {
  for (Bucket& b : buckets_)
    for (void* p : b.blocks) {
      SY_UNPOISON(p, b.size);
      ::operator delete(p, b.size);
    }
}

SpareMemory::Bucket* SpareMemory::Find(size_t size) {
  for (Bucket& b : buckets_)
    if (b.size == size) return &b;
  return nullptr;
}

void* SpareMemory::TakeBlock(size_t size) {
  Bucket* b = Find(size);
  if (!b || b->blocks.empty()) return nullptr;
  void* p = b->blocks.back();
  b->blocks.pop_back();
  SY_UNPOISON(p, size);
  return p;
}

void SpareMemory::KeepBlock(void* block, size_t size) {
  Bucket* b = Find(size);
  if (!b) b = &buckets_.emplace_back(Bucket{size, {}});
  if (b->blocks.size() >= kMaxKept) {
    ::operator delete(block, size);
    return;
  }
  SY_POISON(block, size);
  b->blocks.push_back(block);
}

size_t SpareMemory::keptBlocks() const {
  size_t n = 0;
  for (const Bucket& b : buckets_) n += b.blocks.size();
  return n;
}

}  // namespace sy
