#pragma once
// What one frame draws: instances grouped into batches of one shape, texture
// and pass. Batches and their buffers live across frames and are only
// cleared, so a steady scene collects without touching the heap.
#include <cstdint>
#include <vector>

#include "engine/math.h"
#include "engine/render_components.h"

namespace sy::render {

// One drawn primitive, laid out as the vertex shader's instance attributes.
struct Instance {
  Mat4 model{1};
  Vec4 color{1};
  Vec4 uvTransform{0, 0, 1, 1};  // offset xy, scale zw
};

struct BatchKey {
  PrimitiveShape shape = PrimitiveShape::Box;
  uint32_t texture = 0;  // GL texture name, 0 for none
  bool castShadow = true;
  // Each instance also gets its own blob shadow (ShadowMode::Blob). Parts of
  // a bigger thing (a character) leave that to one blob for the whole.
  bool blobShadow = true;
  bool translucent = false;
  friend bool operator==(const BatchKey&, const BatchKey&) = default;
};

struct Batch {
  BatchKey key;
  std::vector<Instance> instances;
  // Filled by the renderer each frame: where this batch's instances that
  // survive view culling sit in the instance buffer, for each pass.
  struct Range {
    size_t first = 0, count = 0;
  };
  Range scene, shadow;
};

class DrawList {
 public:
  void Clear();
  void Add(const BatchKey& key, const Instance& instance);
  // A blob shadow for something drawn as several parts: the ground patch's
  // instance (unit Plane mesh) with its darkness in colour alpha.
  void AddBlob(const Instance& blob) { blobs_.push_back(blob); }
  const std::vector<Instance>& blobs() const { return blobs_; }

  // Includes batches left empty this frame; skip those.
  const std::vector<Batch>& batches() const { return batches_; }
  std::vector<Batch>& batches() { return batches_; }
  size_t instanceCount() const { return instanceCount_; }
  size_t nonEmptyBatchCount() const;

 private:
  std::vector<Batch> batches_;
  std::vector<Instance> blobs_;
  size_t lastBatch_ = 0;  // consecutive adds usually hit the same batch
  size_t instanceCount_ = 0;
};

}  // namespace sy::render
