#pragma once
// The components called from one per-frame hook, sorted by execution order
// then scene order. Additions wait in `pending_` until the next run begins;
// removals only clear a bit and are swept out when no run is in progress, so
// components may enable, disable or destroy anything while being called.
#include <algorithm>
#include <vector>

#include "engine/component.h"

namespace sy {

class HookList {
 public:
  explicit HookList(uint8_t bit) : bit_(bit) {}

  void Add(Component& c) {
    c.hookWanted_ |= bit_;
    if (c.hookPresent_ & bit_) return;
    c.hookPresent_ |= bit_;
    pending_.push_back(&c);
  }
  void Remove(Component& c) {
    if (!(c.hookWanted_ & bit_)) return;
    c.hookWanted_ &= static_cast<uint8_t>(~bit_);
    dirty_ = true;
  }

  template <class F>
  void Run(F&& call) {
    Settle();
    ++running_;
    // items_ does not change while running_ > 0: additions go to pending_.
    for (Component* c : items_)
      if (c->hookWanted_ & bit_) call(*c);
    --running_;
    Settle();
  }

  // Sweeps removed entries and merges pending ones; no-op while running.
  void Settle() {
    if (running_ > 0) return;
    if (dirty_) {
      std::erase_if(items_, [this](Component* c) {
        if (c->hookWanted_ & bit_) return false;
        c->hookPresent_ &= static_cast<uint8_t>(~bit_);
        return true;
      });
      dirty_ = false;
    }
    if (!pending_.empty()) {
      std::erase_if(pending_, [this](Component* c) {
        if (c->hookWanted_ & bit_) return false;
        c->hookPresent_ &= static_cast<uint8_t>(~bit_);
        return true;
      });
      const auto byKey = [](const Component* a, const Component* b) {
        return a->sortKey_ < b->sortKey_;
      };
      std::sort(pending_.begin(), pending_.end(), byKey);
      const size_t mid = items_.size();
      items_.insert(items_.end(), pending_.begin(), pending_.end());
      std::inplace_merge(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(mid),
                         items_.end(), byKey);
      pending_.clear();
    }
  }
  size_t size() const { return items_.size() + pending_.size(); }

 private:
  uint8_t bit_;
  int running_ = 0;
  bool dirty_ = false;
  std::vector<Component*> items_;
  std::vector<Component*> pending_;
};

}  // namespace sy
