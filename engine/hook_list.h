#pragma once
// The components called from one per-frame hook, sorted by execution order
// then scene order. Additions wait in `pending_` until the next run begins;
// removals only clear a bit and are swept out when no run is in progress, so
// components may enable, disable or destroy anything while being called.
//
// Each entry carries the type's own hook function next to the component, so a
// run is a walk over one flat array with one direct call per entry.
#include <algorithm>
#include <vector>

#include "engine/component.h"

namespace sy {

class HookList {
 public:
  using Call = void (*)(Component&);

  explicit HookList(uint8_t bit) : bit_(bit) {}

  void Add(Component& c, Call call) {
    c.hookWanted_ |= bit_;
    if (c.hookPresent_ & bit_) return;
    c.hookPresent_ |= bit_;
    pending_.push_back({&c, call});
  }
  void Remove(Component& c) {
    if (!(c.hookWanted_ & bit_)) return;
    c.hookWanted_ &= static_cast<uint8_t>(~bit_);
    dirty_ = true;
  }

  // Calls every wanted entry; `gate(c)` may turn one down (a component that has not started).
  template <class Gate>
  void Run(Gate&& gate) {
    if (dirty_ || !pending_.empty()) Settle();
    ++running_;
    // items_ does not change while running_ > 0: additions go to pending_.
    const uint8_t bit = bit_;
    for (const Entry& e : items_)
      if ((e.c->hookWanted_ & bit) && gate(*e.c)) e.call(*e.c);
    --running_;
    if (dirty_ || !pending_.empty()) Settle();
  }
  void Run() {
    Run([](const Component&) { return true; });
  }

  // Sweeps removed entries and merges pending ones; no-op while running.
  void Settle() {
    if (running_ > 0) return;
    if (dirty_) {
      std::erase_if(items_, [this](const Entry& e) { return Drop(*e.c); });
      dirty_ = false;
    }
    if (!pending_.empty()) {
      std::erase_if(pending_, [this](const Entry& e) { return Drop(*e.c); });
      const auto byKey = [](const Entry& a, const Entry& b) {
        return a.c->sortKey_ < b.c->sortKey_;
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
  struct Entry {
    Component* c;
    Call call;
  };

  // An entry no longer wanted leaves the list.
  bool Drop(Component& c) const {
    if (c.hookWanted_ & bit_) return false;
    c.hookPresent_ &= static_cast<uint8_t>(~bit_);
    return true;
  }

  uint8_t bit_;
  int running_ = 0;
  bool dirty_ = false;
  std::vector<Entry> items_;
  std::vector<Entry> pending_;
};

}  // namespace sy
