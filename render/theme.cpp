/*
 * Reads a JSON palette into a map from role to colour. LoadFile only fetches the text; Parse
 * checks it and builds the Theme, and both report failure through the result's error string
 * instead of throwing on bad JSON.
 */
#include "render/theme.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace sy::render {
Theme::LoadResult Theme::LoadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::nullopt, path.string() + ": cannot open the theme file"};
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str(), path.string());
}

Theme::LoadResult Theme::Parse(std::string_view text, std::string_view sourceName) {
  const std::string source(sourceName);
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    return {std::nullopt, source + ": " + e.what()};
  }
  // The order matters: indexing a non-const document with a missing key would insert a null entry.
  if (!doc.is_object() || !doc.contains("colors") || !doc["colors"].is_object())
    return {std::nullopt, source + ": expected an object with a \"colors\" object"};
  Theme theme;
  for (const auto& [role, value] : doc["colors"].items()) {
    const std::optional<Color> color =
        value.is_string() ? ParseHexColor(value.get<std::string>()) : std::nullopt;
    // One bad colour rejects the whole theme, so a caller never receives a partly filled palette.
    if (!color)
      return {std::nullopt, source + ": colors." + role + ": " + value.dump() +
                                " is not a #RRGGBB or #RRGGBBAA colour"};
    theme.colors_[role] = *color;
  }
  return {std::move(theme), {}};
}

Color Theme::Get(std::string_view role) const {
  const auto it = colors_.find(role);
  return it != colors_.end() ? it->second : Color{1, 0, 1, 1};
}

}  // namespace sy::render
