/*
 * Turns colours from scene data into Color values and back into hex text, and supplies the wording
 * for JSON types and node paths in messages and dumps. Reading a colour tries a theme name first,
 * then a hex string, then an array of numbers. The value is assigned only after its whole source
 * has been accepted, so each error leaves the earlier colour in place.
 */
#include "engine/fields.h"

#include <cstdio>

#include "engine/node.h"
#include "engine/palette.h"
#include "engine/scene_paths.h"

namespace sy {

std::string JsonTypeName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "an int";
    case Json::value_t::number_float:
      return "a float";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "an object";
    default:
      return "an unsupported value";
  }
}

std::string NodePath(const Node* n) {
  if (!n) return "";
  std::vector<const Node*> chain;
  // The walk goes from the node up to its root, so the names are joined in reverse: node C under B
  // under A gives "A/B/C".
  for (const Node* p = n; p; p = p->parent()) chain.push_back(p);
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!out.empty()) out += '/';
    out += (*it)->name();
  }
  return out;
}

void FieldTraits<Color>::Read(Color& v, const Json& j, LoadContext& ctx) {
  // The '@' form must be handled before the general string case, which would report it as a
  // malformed hex colour.
  if (j.is_string() && j.get_ref<const std::string&>().starts_with('@')) {
    const std::string& s = j.get_ref<const std::string&>();
    const std::string_view name = std::string_view(s).substr(1);
    const Palette* palette = ctx.palette();
    if (!palette) return ctx.Error("\"" + s + "\" names a theme colour, but no theme is loaded");
    if (!palette->error.empty())
      return ctx.Error("\"" + s +
                       "\" names a theme colour, but the theme cannot be used: " + palette->error);
    if (const Color* c = palette->Find(name)) {
      v = *c;
      return;
    }
    const std::string near = ClosestName(name, palette->Names());
    return ctx.Error("unknown theme colour \"" + s + "\": " + palette->file.string() +
                     " has no colors." + std::string(name) +
                     (near.empty() ? "" : " (did you mean \"@" + near + "\"?)"));
  }
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    // Scene data always writes the '#'.
    if (const std::optional<Color> c = s.starts_with('#') ? ParseHexColor(s) : std::nullopt) {
      v = *c;
      return;
    }
    return ctx.Error("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found \"" + s + "\"");
  }
  if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    // Alpha starts at 1, so a three-element array gives an opaque colour. Elements are not clamped
    // here: [2, 0, 0] keeps its red of 2, though Write later shows it as "#FF0000".
    float c[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < j.size(); ++i) {
      if (!j[i].is_number())
        return ctx.Error("expected a colour, element " + std::to_string(i) + " is " +
                         JsonTypeName(j[i]));
      if (!detail::FiniteFloat(j[i], &c[i]))
        return ctx.Error("a colour, element " + std::to_string(i) +
                         " out of float range: " + j[i].dump());
    }
    v = {c[0], c[1], c[2], c[3]};
    return;
  }
  ctx.Error("expected a colour \"#RRGGBB\" or [r, g, b, a], found " + JsonTypeName(j));
}

Json FieldTraits<Color>::Write(const Color& v) {
  const auto byte = [](float f) {
    // Clamping first keeps the result within two hex digits; adding 0.5 rounds to nearest, so 0.5
    // becomes 128, written "80".
    const float c = f < 0 ? 0 : (f > 1 ? 1 : f);
    return static_cast<unsigned>(c * 255.f + 0.5f);
  };
  // Room for '#', eight digits and the terminating null.
  char buf[10];
  // The test uses the rounded byte, so an alpha of 0.999 also takes the short form.
  if (byte(v.a) == 255) {
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", byte(v.r), byte(v.g), byte(v.b));
  } else {
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", byte(v.r), byte(v.g), byte(v.b), byte(v.a));
  }
  return std::string(buf);
}

}  // namespace sy
