/*
 * Turns a theme's JSON text into a map from colour name to colour and keeps the current one in the
 * world's scene data. UseThemeFile goes through Load, which hands the file's text to Parse. A file
 * that cannot be opened or parsed still yields a Palette, with the reason in `error` and no
 * colours.
 */
#include "engine/palette.h"

#include <fstream>
#include <sstream>

#include "engine/fields.h"
#include "engine/scene_templates.h"
#include "engine/world.h"

namespace sy {

Palette Palette::Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Palette p;
    p.file = file;
    p.error = file.string() + ": cannot open the theme file";
    return p;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return Parse(ss.str(), file);
}

Palette Palette::Parse(std::string_view text, const std::filesystem::path& file) {
  Palette p;
  p.file = file;
  const std::string name = file.string();
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::parse_error& e) {
    p.error = name + ": " + e.what();
    return p;
  }
  // A top-level array or number takes doc.end() here, and the is_object test below stops before
  // the iterator is used.
  const auto colors = doc.is_object() ? doc.find("colors") : doc.end();
  if (!doc.is_object() || colors == doc.end() || !colors->is_object()) {
    p.error = name + ": expected a \"colors\" object of name: \"#RRGGBB\"";
    return p;
  }
  for (const auto& [role, value] : colors->items()) {
    const std::optional<Color> c =
        value.is_string() ? ParseHexColor(value.get<std::string>()) : std::nullopt;
    if (!c) {
      p.error = name + ": colors." + role + ": " + value.dump() +
                " is not a \"#RRGGBB\" or \"#RRGGBBAA\" colour";
      // One bad entry rejects the whole theme: a valid "ground" beside "sky": 5 leaves no colours.
      p.colors.clear();
      return p;
    }
    p.colors.emplace(role, *c);
  }
  return p;
}

const Color* Palette::Find(std::string_view name) const {
  // The map's std::less<> compares a string_view directly, so no temporary string is built.
  const auto it = colors.find(name);
  return it == colors.end() ? nullptr : &it->second;
}

std::vector<std::string> Palette::Names() const {
  std::vector<std::string> names;
  for (const auto& [role, _] : colors) names.push_back(role);
  return names;
}

std::filesystem::path DefaultThemeFile(const std::filesystem::path& templateDir) {
  return (templateDir / ".." / "theme.json").lexically_normal();
}

void UseThemeFile(World& world, const std::filesystem::path& file) {
  SceneData& data = world.System<SceneData>();
  // Only paths are compared, so the same path again does not reread the file, even after a failed
  // load.
  if (data.palette && data.palette->file == file) return;
  data.palette = std::make_shared<const Palette>(Palette::Load(file));
}

const Palette* InstalledPalette(World& world) {
  const SceneData* data = world.FindSystem<SceneData>();
  return data ? data->palette.get() : nullptr;
}

}  // namespace sy
