#pragma once
// Component types: one declaration per class drives creation by name, loading
// from scene data, copying by Instantiate, dumps and the field documentation.
//
//   class Spinner : public sy::Component {
//    public:
//     float speed = 90;
//     void Update() override;
//     static void Describe(sy::TypeBuilder<Spinner>& t) { t.Field("speed", &Spinner::speed); }
//   };
//   SY_COMPONENT(Spinner);   // in the .cpp
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/fields.h"
#include "engine/node.h"

namespace sy {

struct FieldInfo {
  std::string name;
  FieldKind kind;
  std::string typeName;
  Json defaultValue;
  std::function<void(Component&, const Json&, LoadContext&)> read;
  std::function<Json(const Component&)> write;
  std::function<void(Component&, const Component&, const CopyMap&)> copy;
};

struct MethodInfo {
  std::string name;
  std::function<void(Component&)> call;
};

// A node layout a component needs, checked by the loader ("child 0 has an Animator").
struct LayoutRule {
  std::string description;
  // Returns an empty string when satisfied, otherwise what is wrong.
  std::function<std::string(const Node&)> check;
};

struct ComponentType {
  std::string name;
  std::type_index cppType = typeid(void);
  int executionOrder = 0;
  uint32_t hooks = 0;
  // The per-frame hooks the type overrides, as direct calls (none for the others), in the
  // bit order of HookBits: the world's hook lists call these instead of dispatching.
  void (*hookCalls[kHookListCount])(Component&) = {};
  std::function<std::unique_ptr<Component>()> create;
  // The same component built in a block of `size` bytes the world kept from a destroyed one
  // (null when the type cannot be: the world then uses `create`).
  Component* (*createAt)(void* block) = nullptr;
  size_t size = 0;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
  std::vector<LayoutRule> layout;
  // Component::IsA answers so far.
  mutable TypeAnswers answers;

  const FieldInfo* FindField(std::string_view n) const;
  const MethodInfo* FindMethod(std::string_view n) const;
};

class TypeRegistry {
 public:
  ComponentType* Find(std::string_view name) const;
  ComponentType* Find(std::type_index t) const;
  ComponentType& Add(std::unique_ptr<ComponentType> type);
  std::vector<const ComponentType*> All() const;  // sorted by name

 private:
  std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> byName_;
  std::map<std::type_index, ComponentType*> byCpp_;
};

TypeRegistry& Registry();

template <class T>
uint32_t HookMaskOf() {
  uint32_t m = 0;
  if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>)
    m |= kHookFixedUpdate;
  if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) m |= kHookUpdate;
  if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>)
    m |= kHookLateUpdate;
  if constexpr (!std::is_same_v<decltype(&T::OnGUI), void (Component::*)()>) m |= kHookGui;
  if constexpr (!std::is_same_v<decltype(&T::Start), void (Component::*)()>) m |= kHookStart;
  if constexpr (!std::is_same_v<decltype(&T::OnTriggerEnter), void (Component::*)(Collider&)> ||
                !std::is_same_v<decltype(&T::OnTriggerStay), void (Component::*)(Collider&)> ||
                !std::is_same_v<decltype(&T::OnTriggerExit), void (Component::*)(Collider&)>)
    m |= kHookTrigger;
  return m;
}

// Direct calls of T's own per-frame hooks: components are created as exactly their registered
// type, so the qualified call is the one a virtual call would reach.
template <class T>
void SetHookCalls(ComponentType& type) {
  if (type.hooks & kHookFixedUpdate)
    type.hookCalls[0] = [](Component& c) { static_cast<T&>(c).T::FixedUpdate(); };
  if (type.hooks & kHookUpdate)
    type.hookCalls[1] = [](Component& c) { static_cast<T&>(c).T::Update(); };
  if (type.hooks & kHookLateUpdate)
    type.hookCalls[2] = [](Component& c) { static_cast<T&>(c).T::LateUpdate(); };
  if (type.hooks & kHookGui)
    type.hookCalls[3] = [](Component& c) { static_cast<T&>(c).T::OnGUI(); };
}

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(ComponentType& type, const T& prototype) : type_(type), proto_(prototype) {}

  template <class V>
  TypeBuilder& Field(const char* name, V T::*member) {
    SY_ASSERT(std::string_view(name) != "type" && std::string_view(name) != "enabled",
              "\"type\" and \"enabled\" are keys of every component entry in scene files; "
              "give the field another name in Describe");
    using Tr = FieldTraits<V>;
    FieldInfo f;
    f.name = name;
    f.kind = Tr::kKind;
    f.typeName = Tr::TypeName();
    f.defaultValue = Tr::Write(proto_.*member);
    f.read = [member](Component& c, const Json& j, LoadContext& ctx) {
      Tr::Read(static_cast<T&>(c).*member, j, ctx);
    };
    f.write = [member](const Component& c) { return Tr::Write(static_cast<const T&>(c).*member); };
    f.copy = [member](Component& d, const Component& s, const CopyMap& m) {
      Tr::Copy(static_cast<T&>(d).*member, static_cast<const T&>(s).*member, m);
    };
    type_.fields.push_back(std::move(f));
    return *this;
  }
  TypeBuilder& Method(const char* name, void (T::*fn)()) {
    type_.methods.push_back({name, [fn](Component& c) { (static_cast<T&>(c).*fn)(); }});
    return *this;
  }
  TypeBuilder& Order(int executionOrder) {
    type_.executionOrder = executionOrder;
    return *this;
  }
  TypeBuilder& Requires(std::string description, std::function<std::string(const Node&)> check) {
    type_.layout.push_back({std::move(description), std::move(check)});
    return *this;
  }
  // Declares the fields and methods of a base class on this type.
  template <class B>
  TypeBuilder& Inherit() {
    static_assert(std::is_base_of_v<B, T>);
    TypeBuilder<B> base(type_, proto_);
    B::Describe(base);
    return *this;
  }

 private:
  ComponentType& type_;
  const T& proto_;
};

template <class T>
concept Describable = requires(TypeBuilder<T>& b) {
  T::Describe(b);
};

std::string FallbackTypeName(const std::type_info& t);

// Registers T once; later calls return the same type. `name` applies on the first call.
template <class T>
const ComponentType& RegisterComponentType(const char* name = nullptr) {
  static const ComponentType* registered = [&] {
    if (ComponentType* existing = Registry().Find(std::type_index(typeid(T)))) return existing;
    auto type = std::make_unique<ComponentType>();
    type->name = name ? name : FallbackTypeName(typeid(T));
    type->cppType = typeid(T);
    type->hooks = HookMaskOf<T>();
    SetHookCalls<T>(*type);
    type->create = [] { return std::unique_ptr<Component>(new T()); };
    if constexpr (alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
      type->createAt = [](void* block) -> Component* { return new (block) T(); };
      type->size = sizeof(T);
    }
    if constexpr (Describable<T>) {
      const T prototype;
      TypeBuilder<T> b(*type, prototype);
      T::Describe(b);
    }
    return &Registry().Add(std::move(type));
  }();
  return *registered;
}

template <class T>
const ComponentType& TypeOf() {
  return RegisterComponentType<T>();
}

#define SY_COMPONENT(T)                                                      \
  [[maybe_unused]] static const ::sy::ComponentType& sy_component_type_##T = \
      ::sy::RegisterComponentType<T>(#T)

template <class T>
T* Node::AddComponent() {
  return static_cast<T*>(AddComponent(TypeOf<T>()));
}

template <class T>
T* Component::GetComponent() const {
  return node_->GetComponent<T>();
}

// --- reference fields, which need complete node and component types ---
template <class T>
std::string FieldTraits<Ref<T>>::TypeName() {
  if constexpr (kIsNode) {
    return "ref<Node>";
  } else {
    // Not TypeOf<T>(): a type may refer to itself while it is being registered.
    return "ref<" + FallbackTypeName(typeid(T)) + ">";
  }
}
template <class T>
Json FieldTraits<Ref<T>>::Write(const Ref<T>& v) {
  T* p = v.get();
  if (!p) return Json();
  if constexpr (kIsNode) {
    return NodePath(p);
  } else {
    return NodePath(&p->node());
  }
}
template <class T>
void FieldTraits<Ref<T>>::Copy(Ref<T>& d, const Ref<T>& s, const CopyMap& m) {
  T* p = s.get();
  if constexpr (kIsNode) {
    d = p ? m.MapNode(p) : nullptr;
  } else {
    d = p ? static_cast<T*>(m.MapComponent(p)) : nullptr;
  }
}
template <class T>
Component* FieldTraits<Ref<T>>::FindOn(Node& n) {
  return n.GetComponent<T>();
}

}  // namespace sy
