/*
 * Converts live objects to scene JSON by recursion: SceneToJson visits the roots, ObjectToJson
 * each subtree, and ComponentToJson the fields, with references turned into paths by
 * WriteFieldValue. Default values are left out for an object's own properties but not for
 * component fields. Objects and components already marked for destruction are skipped.
 */
#include "engine/scene_writer.h"

#include <cstdio>
#include <cstdlib>

#include "engine/scene_loader.h"
#include "engine/scene_paths.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace sy {

Json ShortestFloats(Json value) {
  if (value.is_number_float()) {
    const double d = value.get<double>();
    const float f = static_cast<float>(d);
    // A double that no float widens to exactly keeps its full precision; NaN also leaves here,
    // since it never equals itself.
    if (static_cast<double>(f) != d) return value;  // not a float value
    char buf[32];
    // Nine significant digits identify any float, so the search needs no more. For
    // 0.30000001192092896 one digit already gives 0.3, which reads back as the same float.
    for (int precision = 1; precision <= 9; ++precision) {
      std::snprintf(buf, sizeof buf, "%.*g", precision, d);
      const double shorter = std::strtod(buf, nullptr);
      if (static_cast<float>(shorter) == f) return shorter;
    }
    return value;
  }
  if (value.is_array() || value.is_object())
    for (auto& v : value) v = ShortestFloats(std::move(v));
  return value;
}

Json ComponentToJson(const Component& component) {
  Json out = Json::object();
  out["type"] = component.type().name;
  if (!component.enabled()) out["enabled"] = false;
  for (const FieldInfo& f : component.type().fields)
    out[f.name] = ShortestFloats(WriteFieldValue(component, f, PathStyle::SceneFile));
  return out;
}

Json ObjectToJson(const Node& node) {
  Json out = Json::object();
  out["name"] = node.name();
  if (node.tag() != "Untagged") out["tag"] = node.tag();
  if (!node.activeSelf()) out["active"] = false;
  const auto vec = [](Vec3 v) { return ShortestFloats(Json::array({v.x, v.y, v.z})); };
  if (node.localPosition() != Vec3(0)) out["position"] = vec(node.localPosition());
  // The rotation is compared as a quaternion but written as Euler angles.
  if (node.localRotation() != Quat(1, 0, 0, 0)) out["rotation"] = vec(node.localEulerAngles());
  if (node.localScale() != Vec3(1)) out["scale"] = vec(node.localScale());
  Json components = Json::array();
  for (int i = 0; i < node.componentCount(); ++i) {
    const Component* c = node.componentAt(i);
    if (!c->destroyed()) components.push_back(ComponentToJson(*c));
  }
  if (!components.empty()) out["components"] = std::move(components);
  if (node.childCount() > 0) {
    Json children = Json::array();
    for (const Node* c : node.children())
      if (!c->destroying()) children.push_back(ObjectToJson(*c));
    out["children"] = std::move(children);
  }
  return out;
}

Json SceneToJson(World& world) {
  Json objects = Json::array();
  for (const Node* n : world.roots())
    if (!n->destroying()) objects.push_back(ObjectToJson(*n));
  Json out = Json::object();
  out["format"] = 1;
  // Settings come from the last load, not from the live objects.
  if (!SceneSettings(world).empty()) out["settings"] = SceneSettings(world);
  out["objects"] = std::move(objects);
  return out;
}

}  // namespace sy
