#pragma once
// Named colours for scene data. A colour value "@ground" in a scene or
// template file is the theme's entry "ground"; the theme file maps names to
// "#RRGGBB" or "#RRGGBBAA" under "colors":
//
//   {"version": 1, "colors": {"ground": "#E9D8A6", "sky": "#CDE7F0"}}
//
// The loader reads the theme beside the templates directory
// (<assets>/theme.json for <assets>/templates), so one file recolours the
// whole scene.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace sy {

class World;

struct Palette {
  std::filesystem::path file;
  std::string error;  // why the file cannot be used; "" when it can
  std::map<std::string, Color, std::less<>> colors;

  // Reads a theme file; a missing or broken file gives an empty palette with `error` set.
  static Palette Load(const std::filesystem::path& file);
  static Palette Parse(std::string_view text, const std::filesystem::path& file);

  const Color* Find(std::string_view name) const;
  std::vector<std::string> Names() const;
};

// "<templateDir>/../theme.json": the theme of the assets the templates belong to.
std::filesystem::path DefaultThemeFile(const std::filesystem::path& templateDir);

// Makes the world's scene data read "@name" colours from `file` (kept when it
// is the file already in use).
void UseThemeFile(World& world, const std::filesystem::path& file);
// The palette installed by UseThemeFile, or null.
const Palette* InstalledPalette(World& world);

}  // namespace sy
