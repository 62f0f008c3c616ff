#pragma once
// Component: a piece of behaviour attached to a node. Lifecycle hooks are
// virtual; the world calls per-frame hooks only for types that override them.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/handle.h"

namespace sy {

class Node;
class World;
class Collider;
struct ComponentType;

// What a component type is, asked as "is it a T?": one entry per asked type (see
// detail::TypeQuestion), filled on first asking. Single-threaded like the rest of a world.
struct TypeAnswers {
  static constexpr uint8_t kUnknown = 0, kNo = 1, kYes = 2;
  std::vector<uint8_t> byQuestion;
};

enum HookBits : uint32_t {
  kHookFixedUpdate = 1u << 0,
  kHookUpdate = 1u << 1,
  kHookLateUpdate = 1u << 2,
  kHookGui = 1u << 3,
  kHookStart = 1u << 4,
  kHookTrigger = 1u << 5,
};
inline constexpr int kHookListCount = 4;  // the per-frame hooks above, in bit order

class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  Node& node() const { return *node_; }
  inline World& world() const;  // defined in engine/node.h
  const ComponentType& type() const { return *type_; }

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  // Enabled, on an object active in hierarchy, and not being destroyed.
  inline bool isActiveAndEnabled() const;  // defined in engine/node.h
  bool destroyed() const { return destroyed_; }

  template <class T>
  T* GetComponent() const;
  // Is this component a T? Asked of every component GetComponent passes over, from per-frame
  // code; a failed dynamic_cast compares type names, so the answer is kept per component type,
  // in a table indexed by a number per asked type.
  template <class T>
  bool IsA() const;

  // Delayed call of one of this type's registered operations, by name, after
  // `delay` seconds of game time. Runs even while the component is disabled;
  // cancelled when it is destroyed.
  void Invoke(std::string_view method, float delay);
  void InvokeRepeating(std::string_view method, float delay, float repeatRate);
  void CancelInvoke();
  void CancelInvoke(std::string_view method);
  bool IsInvoking(std::string_view method) const;

  // Lifecycle, in the order the world calls them.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnGUI() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerStay(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}

  HandleId handle() const { return {slot_, serial_}; }

 private:
  using CastTest = bool (*)(const Component&);
  // Works out, and keeps for the type, the answer the table did not have.
  bool IsA(int question, CastTest test) const;

  friend class World;
  friend class Node;
  friend class HookList;

  Node* node_ = nullptr;
  const ComponentType* type_ = nullptr;
  uint32_t slot_ = 0;
  uint32_t serial_ = 0;
  int64_t sortKey_ = 0;  // execution order, then creation (scene) order
  uint32_t hooks_ = 0;
  uint8_t hookWanted_ = 0;   // per-frame lists it should be called from
  uint8_t hookPresent_ = 0;  // lists it physically sits in (removal is lazy)
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool running_ = false;  // OnEnable called, OnDisable not yet
  bool destroyed_ = false;
  // The answers of this component's type, by question (see TypeAnswers).
  TypeAnswers* answers_ = nullptr;
  mutable const void* lastYesKey_ = nullptr;  // the type last answered yes
};

namespace detail {
template <class T>
inline constexpr char kTypeKey = 0;  // its address names T
// Each type asked about gets a small number of its own, in the order first asked.
int NextTypeQuestion();
template <class T>
int TypeQuestion() {
  static const int question = NextTypeQuestion();
  return question;
}
}  // namespace detail

template <class T>
bool Component::IsA() const {
  // A node's rect, a seat's worker: asked again and again, so the last yes comes first.
  const void* key = &detail::kTypeKey<T>;
  if (lastYesKey_ == key) return true;
  const int q = detail::TypeQuestion<T>();
  if (answers_) {
    const std::vector<uint8_t>& known = answers_->byQuestion;
    const uint8_t a = static_cast<size_t>(q) < known.size() ? known[static_cast<size_t>(q)]
                                                            : TypeAnswers::kUnknown;
    if (a == TypeAnswers::kYes) lastYesKey_ = key;
    if (a != TypeAnswers::kUnknown) return a == TypeAnswers::kYes;
  }
  const bool yes = IsA(q, [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; });
  if (yes) lastYesKey_ = key;
  return yes;
}

}  // namespace sy
