/*
 * Gives each supported field type one FieldTraits specialisation, through which generic code can
 * read, write, copy and name a value without knowing its type. Reading takes JSON and reports
 * problems to a LoadContext; copying takes a CopyMap, which matters for references and is passed
 * down through lists. References are not resolved during reading: their slots are handed to the
 * context and filled later. Enums take part through a table of names supplied by SY_ENUM_NAMES.
 */
#pragma once
// Editor fields: how each value type is read from scene data, written to a
// dump, and copied by Instantiate (with references into the copied tree remapped).
#include <array>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/handle.h"
#include "engine/math.h"

namespace sy {

using Json = nlohmann::json;
struct ComponentType;
struct Palette;

// A template object referred to by name; resolved through the world's template store.
struct TemplateRef {
  std::string name;
  bool empty() const { return name.empty(); }
  friend bool operator==(const TemplateRef&, const TemplateRef&) = default;
};

// Implemented by the scene loader. Errors are reported against the value being
// read; references are resolved after the whole tree exists.
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  virtual void Error(std::string what) = 0;
  // Each PushIndex needs its Pop, since the index in force tells which list element an error
  // belongs to.
  virtual void PushIndex(size_t index) = 0;
  virtual void Pop() = 0;
  // The slot is written after reading has ended, so the field that holds it must stay at the same
  // address until then.
  virtual void DeferNodeRef(HandleId* slot, std::string path) = 0;
  // `find` picks the component of the wanted type on the target node.
  virtual void DeferComponentRef(HandleId* slot, std::string path, std::string typeName,
                                 Component* (*find)(Node&)) = 0;
  virtual void CheckTemplate(const std::string& name) = 0;
  // The named colours "@name" values read from; null when none are loaded.
  virtual const Palette* palette() const { return nullptr; }
};

// Maps originals to copies during Instantiate; anything outside the copy maps to itself.
class CopyMap {
 public:
  virtual ~CopyMap() = default;
  virtual Node* MapNode(Node* original) const = 0;
  virtual Component* MapComponent(Component* original) const = 0;
};

std::string NodePath(const Node* n);  // for dumps; "" for none
std::string JsonTypeName(const Json& j);

template <class E>
struct EnumNames;  // specialise with SY_ENUM_NAMES

// Use it at global scope, after the enum. Position in the list is the enum value, so the
// enumerators must count up from 0 without gaps and the names must follow their order.
#define SY_ENUM_NAMES(E, ...)                                   \
  template <>                                                   \
  struct sy::EnumNames<E> {                                     \
    static constexpr std::string_view kNames[] = {__VA_ARGS__}; \
  }

enum class FieldKind {
  Bool,
  Int,
  Float,
  String,
  Enum,
  Vec2,
  Vec3,
  Color,
  NodeRef,
  ComponentRef,
  TemplateRef,
  List
};

// Left undefined on purpose: a field of a type without a specialisation fails to compile. The
// second parameter exists so that a specialisation can select a whole family of types, as the enum
// one does.
template <class V, class = void>
struct FieldTraits;

template <>
struct FieldTraits<bool> {
  static constexpr FieldKind kKind = FieldKind::Bool;
  static std::string TypeName() { return "bool"; }
  static void Read(bool& v, const Json& j, LoadContext& ctx) {
    if (!j.is_boolean()) return ctx.Error("expected a bool, found " + JsonTypeName(j));
    v = j.get<bool>();
  }
  static Json Write(const bool& v) { return v; }
  static void Copy(bool& d, const bool& s, const CopyMap&) { d = s; }
};

template <>
struct FieldTraits<int> {
  static constexpr FieldKind kKind = FieldKind::Int;
  static std::string TypeName() { return "int"; }
  static void Read(int& v, const Json& j, LoadContext& ctx) {
    // Only JSON integers pass; 2.0 is a float to the parser and is refused.
    if (!j.is_number_integer()) return ctx.Error("expected an int, found " + JsonTypeName(j));
    const auto x = j.get<int64_t>();
    // Checked before narrowing, so 3000000000 is reported and does not wrap to a negative int.
    if (x < INT32_MIN || x > INT32_MAX) return ctx.Error("int out of range: " + j.dump());
    v = static_cast<int>(x);
  }
  static Json Write(const int& v) { return v; }
  static void Copy(int& d, const int& s, const CopyMap&) { d = s; }
};

namespace detail {
// A JSON number as a float, or false when it is beyond float range (it would load as infinity).
inline bool FiniteFloat(const Json& j, float* out) {
  // Goes through double because a value such as 1e39 is finite there but above the largest float,
  // about 3.4e38. On failure the output is not touched, so a float field keeps the value it had.
  const double d = j.get<double>();
  if (!std::isfinite(d) || std::abs(d) > static_cast<double>(std::numeric_limits<float>::max()))
    return false;
  *out = static_cast<float>(d);
  return true;
}
}  // namespace detail

template <>
struct FieldTraits<float> {
  static constexpr FieldKind kKind = FieldKind::Float;
  static std::string TypeName() { return "float"; }
  static void Read(float& v, const Json& j, LoadContext& ctx) {
    if (!j.is_number()) return ctx.Error("expected a float, found " + JsonTypeName(j));
    if (!detail::FiniteFloat(j, &v)) return ctx.Error("float out of range: " + j.dump());
  }
  // JSON numbers are held as double, so 0.1f appears in a dump as 0.10000000149011612.
  static Json Write(const float& v) { return v; }
  static void Copy(float& d, const float& s, const CopyMap&) { d = s; }
};

template <>
struct FieldTraits<std::string> {
  static constexpr FieldKind kKind = FieldKind::String;
  static std::string TypeName() { return "string"; }
  static void Read(std::string& v, const Json& j, LoadContext& ctx) {
    if (!j.is_string()) return ctx.Error("expected a string, found " + JsonTypeName(j));
    v = j.get<std::string>();
  }
  static Json Write(const std::string& v) { return v; }
  static void Copy(std::string& d, const std::string& s, const CopyMap&) { d = s; }
};

// Selected for every enum type; using it requires an EnumNames specialisation for that enum.
template <class E>
struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
  static constexpr FieldKind kKind = FieldKind::Enum;
  static std::string TypeName() {
    std::string s = "enum(";
    for (size_t i = 0; i < std::size(EnumNames<E>::kNames); ++i) {
      if (i) s += "|";
      s += EnumNames<E>::kNames[i];
    }
    return s + ")";
  }
  static void Read(E& v, const Json& j, LoadContext& ctx) {
    if (!j.is_string())
      return ctx.Error("expected one of " + TypeName() + ", found " + JsonTypeName(j));
    const auto name = j.get<std::string>();
    // The index of the matching name becomes the enum value, so reordering names without the
    // enumerators changes what existing data means.
    for (size_t i = 0; i < std::size(EnumNames<E>::kNames); ++i) {
      if (EnumNames<E>::kNames[i] == name) {
        v = static_cast<E>(i);
        return;
      }
    }
    ctx.Error("unknown value \"" + name + "\", expected one of " + TypeName());
  }
  static Json Write(const E& v) {
    const auto i = static_cast<size_t>(v);
    if (i < std::size(EnumNames<E>::kNames)) return std::string(EnumNames<E>::kNames[i]);
    // A value outside the table is dumped as a number so that it stays visible. Read accepts names
    // only and would refuse it.
    return static_cast<int64_t>(i);
  }
  static void Copy(E& d, const E& s, const CopyMap&) { d = s; }
};

namespace detail {
template <int N>
inline bool ReadFloats(float* out, const Json& j, LoadContext& ctx, const char* what) {
  if (!j.is_array() || j.size() != N) {
    ctx.Error(std::string("expected ") + what + " (an array of " + std::to_string(N) +
              " numbers), found " +
              (j.is_array() ? "an array of " + std::to_string(j.size()) : JsonTypeName(j)));
    return false;
  }
  // Numbers are collected here first and copied out after the last one passes, so [1, 2, "x"]
  // changes nothing in the caller's array.
  float values[N];
  for (int i = 0; i < N; ++i) {
    if (!j[i].is_number()) {
      ctx.Error(std::string("expected ") + what + ", element " + std::to_string(i) + " is " +
                JsonTypeName(j[i]));
      return false;
    }
    if (!FiniteFloat(j[i], &values[i])) {
      ctx.Error(std::string(what) + ", element " + std::to_string(i) +
                " out of float range: " + j[i].dump());
      return false;
    }
  }
  for (int i = 0; i < N; ++i) out[i] = values[i];
  return true;
}
}  // namespace detail

template <>
struct FieldTraits<Vec2> {
  static constexpr FieldKind kKind = FieldKind::Vec2;
  static std::string TypeName() { return "vec2"; }
  static void Read(Vec2& v, const Json& j, LoadContext& ctx) {
    float f[2];
    if (detail::ReadFloats<2>(f, j, ctx, "a vec2")) v = {f[0], f[1]};
  }
  static Json Write(const Vec2& v) { return Json::array({v.x, v.y}); }
  static void Copy(Vec2& d, const Vec2& s, const CopyMap&) { d = s; }
};

template <>
struct FieldTraits<Vec3> {
  static constexpr FieldKind kKind = FieldKind::Vec3;
  static std::string TypeName() { return "vec3"; }
  static void Read(Vec3& v, const Json& j, LoadContext& ctx) {
    float f[3];
    if (detail::ReadFloats<3>(f, j, ctx, "a vec3")) v = {f[0], f[1], f[2]};
  }
  static Json Write(const Vec3& v) { return Json::array({v.x, v.y, v.z}); }
  static void Copy(Vec3& d, const Vec3& s, const CopyMap&) { d = s; }
};

// Colours are "#RRGGBB", "#RRGGBBAA" or [r, g, b, a] in 0..1.
template <>
struct FieldTraits<Color> {
  static constexpr FieldKind kKind = FieldKind::Color;
  static std::string TypeName() { return "color"; }
  static void Read(Color& v, const Json& j, LoadContext& ctx);
  static Json Write(const Color& v);
  static void Copy(Color& d, const Color& s, const CopyMap&) { d = s; }
};

template <>
struct FieldTraits<TemplateRef> {
  static constexpr FieldKind kKind = FieldKind::TemplateRef;
  static std::string TypeName() { return "template"; }
  static void Read(TemplateRef& v, const Json& j, LoadContext& ctx) {
    // Null is the written form of an empty reference, matching Write. A value of another wrong
    // type is an error and leaves the old name.
    if (j.is_null()) return void(v.name.clear());
    if (!j.is_string()) return ctx.Error("expected a template name, found " + JsonTypeName(j));
    v.name = j.get<std::string>();
    // The name is already stored at this point, so the field holds it whatever the check reports.
    ctx.CheckTemplate(v.name);
  }
  static Json Write(const TemplateRef& v) { return v.name.empty() ? Json() : Json(v.name); }
  static void Copy(TemplateRef& d, const TemplateRef& s, const CopyMap&) { d = s; }
};

template <class T>
struct FieldTraits<Ref<T>> {
  static constexpr bool kIsNode = std::is_same_v<T, Node>;
  static constexpr FieldKind kKind = kIsNode ? FieldKind::NodeRef : FieldKind::ComponentRef;
  static std::string TypeName();
  static void Read(Ref<T>& v, const Json& j, LoadContext& ctx) {
    // Unlike the plain values, a reference is emptied before the type check, so bad input leaves
    // it unset and not pointing at its earlier target.
    v.Reset();
    if (j.is_null()) return;
    if (!j.is_string()) return ctx.Error("expected a reference path, found " + JsonTypeName(j));
    // The branch is chosen at compile time, so FindOn is not needed for a node reference.
    if constexpr (kIsNode) {
      ctx.DeferNodeRef(&v.raw_id(), j.get<std::string>());
    } else {
      // Passing FindOn as a function pointer lets the context look up a component of type T
      // without being a template itself.
      ctx.DeferComponentRef(&v.raw_id(), j.get<std::string>(), TypeName(), &FindOn);
    }
  }
  static Json Write(const Ref<T>& v);
  static void Copy(Ref<T>& d, const Ref<T>& s, const CopyMap& m);
  static Component* FindOn(Node& n);
};

template <class V>
struct FieldTraits<std::vector<V>> {
  using Item = FieldTraits<V>;
  static constexpr FieldKind kKind = FieldKind::List;
  static std::string TypeName() { return "list<" + Item::TypeName() + ">"; }
  static void Read(std::vector<V>& v, const Json& j, LoadContext& ctx) {
    if (!j.is_array()) return ctx.Error("expected a list, found " + JsonTypeName(j));
    // Clearing before the resize gives every element a fresh default, so one that fails to read
    // does not show a value from the old list.
    v.clear();
    // The full size is set before any element is read. Growing the vector inside the loop could
    // move its elements and leave dangling the reference slots already handed to the context.
    v.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      ctx.PushIndex(i);
      Item::Read(v[i], j[i], ctx);
      ctx.Pop();
    }
  }
  static Json Write(const std::vector<V>& v) {
    // Starting from an explicit array makes an empty list come out as [], which Read accepts; a
    // default Json would be null, which it refuses.
    Json a = Json::array();
    for (const auto& x : v) a.push_back(Item::Write(x));
    return a;
  }
  static void Copy(std::vector<V>& d, const std::vector<V>& s, const CopyMap& m) {
    d.resize(s.size());
    // Elements are copied one by one through their traits so that references inside the list are
    // remapped too. Assigning the vector whole would leave them pointing into the original tree.
    for (size_t i = 0; i < s.size(); ++i) Item::Copy(d[i], s[i], m);
  }
};

}  // namespace sy
