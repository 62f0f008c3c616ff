/*
 * Groups a frame's instances by BatchKey, trying the batch used last before a linear search and
 * appending a batch for a new key.
 */
#include "render/draw_list.h"

namespace sy::render {

void DrawList::Clear() {
  // Batches are emptied here, not removed, so lastBatch_ stays a valid index into the next frame.
  for (Batch& b : batches_) b.instances.clear();
  blobs_.clear();
  instanceCount_ = 0;
}

void DrawList::Add(const BatchKey& key, const Instance& instance) {
  ++instanceCount_;
  if (lastBatch_ < batches_.size() && batches_[lastBatch_].key == key) {
    batches_[lastBatch_].instances.push_back(instance);
    return;
  }
  for (size_t i = 0; i < batches_.size(); ++i) {
    if (batches_[i].key == key) {
      lastBatch_ = i;
      batches_[i].instances.push_back(instance);
      return;
    }
  }
  lastBatch_ = batches_.size();
  Batch& b = batches_.emplace_back();
  b.key = key;
  b.instances.push_back(instance);
}

size_t DrawList::nonEmptyBatchCount() const {
  size_t n = 0;
  for (const Batch& b : batches_) n += b.instances.empty() ? 0 : 1;
  return n;
}

}  // namespace sy::render
