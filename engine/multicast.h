#pragma once
// Multicast callback list. A raise calls the subscribers present when it began,
// in order; entries added during a raise wait for the next one; subscribers
// owned by a destroyed component are skipped and dropped; nested raises are fine.
//
// Handlers live on the heap, one each, so a raise calls them in place: the list may grow while
// a handler runs (its entry moves, the handler does not), and entries leave it only once no
// raise is running.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/handle.h"

namespace sy {

template <class... Args>
class Event {
 public:
  using Fn = std::function<void(Args...)>;

  // `owner` ties the entry to a component: once that is destroyed the entry is gone.
  int Add(Fn fn, const Component* owner = nullptr) {
    entries_.push_back({std::make_unique<Fn>(std::move(fn)), owner ? HandleOf(owner) : HandleId{},
                        owner != nullptr, ++nextId_});
    return nextId_;
  }
  void operator+=(Fn fn) { Add(std::move(fn)); }
  void Remove(int id) {
    for (auto& e : entries_)
      if (e.id == id) MarkRemoved(e);
    Compact();
  }
  void RemoveOwner(const Component* owner) {
    const HandleId h = HandleOf(owner);
    for (auto& e : entries_)
      if (e.owned && e.owner == h) MarkRemoved(e);
    Compact();
  }
  void Clear() {
    for (auto& e : entries_) MarkRemoved(e);
    Compact();
  }

  void Raise(Args... args) {
    if (entries_.empty()) return;  // most raises of the frame hubs' lists
    const size_t n = entries_.size();
    ++depth_;
    for (size_t i = 0; i < n; ++i) {
      // Index access: the vector may grow while a handler runs.
      if (entries_[i].removed) continue;
      if (entries_[i].owned && !ResolveComponent(entries_[i].owner)) {
        MarkRemoved(entries_[i]);
        continue;
      }
      const Fn& fn = *entries_[i].fn;  // stays put even if the call adds entries
      fn(args...);
    }
    --depth_;
    Compact();
  }
  void operator()(Args... args) { Raise(std::forward<Args>(args)...); }

  size_t size() const {
    size_t n = 0;
    for (const auto& e : entries_)
      if (!e.removed && (!e.owned || ResolveComponent(e.owner))) ++n;
    return n;
  }
  bool empty() const { return size() == 0; }

 private:
  struct Entry {
    std::unique_ptr<Fn> fn;
    HandleId owner;
    bool owned = false;
    int id = 0;
    bool removed = false;
  };
  void MarkRemoved(Entry& e) {
    e.removed = true;
    anyRemoved_ = true;
  }
  void Compact() {
    if (depth_ > 0 || !anyRemoved_) return;
    std::erase_if(entries_, [](const Entry& e) { return e.removed; });
    anyRemoved_ = false;
  }
  std::vector<Entry> entries_;
  int depth_ = 0;
  bool anyRemoved_ = false;  // some entry waits to be dropped
  int nextId_ = 0;
};

}  // namespace sy
