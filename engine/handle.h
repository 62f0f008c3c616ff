#pragma once
// Weak handles. Objects and components live in slot tables of the world; a
// handle is (slot, serial) and reads as none once its target is destroyed.
// Serials are unique for the whole process, so a handle kept from an earlier
// world (a static of the game, a test fixture) never resolves in a new one.
#include <cstdint>
#include <memory>
#include <type_traits>

#include "engine/debug.h"

namespace sy {

class Node;
class Component;

struct HandleId {
  uint32_t slot = 0;
  uint32_t serial = 0;  // 0 = none
  friend bool operator==(const HandleId&, const HandleId&) = default;
};

// Slot tables as the world stores them. Freed slots and slot 0 carry serial 0
// and no target, so an id with serial 0 resolves to none on its own.
struct NodeSlot {
  std::unique_ptr<Node> node;
  uint32_t serial = 0;
};
struct ComponentSlot {
  Component* component = nullptr;
  uint32_t serial = 0;
};

namespace detail {
// The slot tables of World::Current(), republished by the world whenever it
// becomes current or a table grows, so a handle resolves without a call.
struct CurrentSlots {
  const NodeSlot* nodes = nullptr;
  uint32_t nodeCount = 0;
  const ComponentSlot* components = nullptr;
  uint32_t componentCount = 0;
};
inline CurrentSlots g_currentSlots;
}  // namespace detail

// Resolution against the current world (see World::Current()). A slot reused
// after a destroy carries a new serial, so a stale id reads as none.
inline Node* ResolveNode(HandleId id) {
  const detail::CurrentSlots& t = detail::g_currentSlots;
  if (id.slot >= t.nodeCount) return nullptr;
  const NodeSlot& s = t.nodes[id.slot];
  return s.serial == id.serial ? s.node.get() : nullptr;
}
inline Component* ResolveComponent(HandleId id) {
  const detail::CurrentSlots& t = detail::g_currentSlots;
  if (id.slot >= t.componentCount) return nullptr;
  const ComponentSlot& s = t.components[id.slot];
  return s.serial == id.serial ? s.component : nullptr;
}
HandleId HandleOf(const Node* n);
HandleId HandleOf(const Component* c);

template <class T>
class Ref {
  static constexpr bool kIsNode = std::is_same_v<std::remove_const_t<T>, Node>;

 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : id_(p ? HandleOf(p) : HandleId{}) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

  T* get() const {
    if (id_.serial == 0) return nullptr;
    if constexpr (kIsNode) {
      return ResolveNode(id_);
    } else {
      return static_cast<T*>(ResolveComponent(id_));
    }
  }
  T* operator->() const {
    T* p = get();
    SY_ASSERT(p, "dereferenced a none or destroyed handle; check it before use");
    return p;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return get() != nullptr; }
  operator T*() const { return get(); }

  // Equality as the game sees it: two dead handles are both none.
  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

  HandleId id() const { return id_; }
  // For loaders that fill a reference after the whole tree exists.
  HandleId& raw_id() { return id_; }
  void Reset() { id_ = {}; }

 private:
  HandleId id_;
};

}  // namespace sy
