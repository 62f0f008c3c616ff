/*
 * Turns the live world into JSON with rounded numbers. DumpChildren walks down from the roots and
 * puts every entry into one flat object keyed by path, with ComponentDump writing the fields.
 * Record adds the clock, prefs, input and new log lines, and moves its log cursor on, so two calls
 * in a row can differ.
 */
#include "engine/state_dump.h"

#include <cmath>
#include <map>
#include <string_view>

#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/scene_paths.h"
#include "engine/sinks.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace sy {

namespace {

// The scale is ten to the number of decimals: at 100000, 1.234567 becomes 123456.7, rounds to
// 123457 and gives 1.23457.
double Round(double x, double scale) {
  const double r = std::round(x * scale) / scale;
  return r == 0 ? 0.0 : r;  // no "-0" in dumps
}

Json Vec3Json(Vec3 v, double scale) {
  return Json::array({Round(v.x, scale), Round(v.y, scale), Round(v.z, scale)});
}

Json ComponentDump(const Component& c) {
  Json out = Json::object();
  out["type"] = c.type().name;
  if (!c.enabled()) out["enabled"] = false;
  for (const FieldInfo& f : c.type().fields) out[f.name] = WriteFieldValue(c, f, PathStyle::Dump);
  return out;
}

void DumpChildren(const std::vector<Node*>& children, const std::string& prefix, double scale,
                  Json& objects) {
  // Segment names in one pass over the siblings instead of a scan per child.
  std::map<std::string_view, int> total, seen;
  for (const Node* c : children) ++total[c->name()];
  for (const Node* n : children) {
    // Counted before the skip below, so inactive siblings use up an index too: Crate[1] keeps its
    // path while Crate[0] is switched off.
    const int index = seen[n->name()]++;
    if (!n->activeInHierarchy() || n->destroying()) continue;
    std::string path = prefix + n->name();
    if (total[n->name()] > 1) path += "[" + std::to_string(index) + "]";
    Json entry = Json::object();
    entry["position"] = Vec3Json(n->position(), scale);
    Vec3 euler = n->eulerAngles();
    for (int i = 0; i < 3; ++i) {
      euler[i] = static_cast<float>(Round(euler[i], scale));
      if (euler[i] >= 360.f) euler[i] -= 360.f;  // 359.999999 rounds up to 360
    }
    // The angles are rounded again as doubles, since a rounded float shows stray digits once
    // widened: 0.1f reads as 0.10000000149.
    entry["rotation"] = Vec3Json(euler, scale);
    entry["scale"] = Vec3Json(n->lossyScale(), scale);
    if (n->tag() != "Untagged") entry["tag"] = n->tag();
    Json components = Json::array();
    for (int i = 0; i < n->componentCount(); ++i) {
      const Component* c = n->componentAt(i);
      if (!c->destroyed()) components.push_back(ComponentDump(*c));
    }
    entry["components"] = std::move(components);
    objects[path] = std::move(entry);
    DumpChildren(n->children(), path + "/", scale, objects);
  }
}

}  // namespace

Json RoundFloats(Json value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  if (value.is_number_float()) return Round(value.get<double>(), scale);
  if (value.is_array() || value.is_object())
    for (auto& v : value) v = RoundFloats(std::move(v), decimals);
  return value;
}

Json DumpObjects(World& world, const DumpOptions& options) {
  Json objects = Json::object();
  DumpChildren(world.roots(), "", std::pow(10.0, options.decimals), objects);
  // Transforms are rounded already; this pass reaches the floats inside component fields.
  return RoundFloats(std::move(objects), options.decimals);
}

Json StateRecorder::Record(World& world) {
  Json record = Json::object();
  record["frame"] = world.time().frameCount;
  record["time"] = world.time().time;
  record["prefs"] = world.prefs().ToJson();
  Json log = Json::array();
  for (const std::string& line : world.log().LinesSince(logCursor_)) log.push_back(line);
  logCursor_ = world.log().Count();
  record["log"] = std::move(log);
  const Input& input = world.input();
  record["input"] = {{"pointer", {input.PointerPosition().x, input.PointerPosition().y}},
                     {"pointerHeld", input.GetPointer()},
                     {"touches", input.TouchCount()}};
  record["objects"] = DumpObjects(world, options_);
  return RoundFloats(std::move(record), options_.decimals);
}

}  // namespace sy
