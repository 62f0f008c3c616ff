#pragma once
// The colour palette: one JSON file (assets/theme.json) maps role names to
// "#RRGGBB" or "#RRGGBBAA" colours, so no colour is hard-coded in the code.
//
//   {"version": 1, "colors": {"ground": "#E9D8A6", "sky": "#CDE7F0", ...}}
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/math.h"

namespace sy::render {

using sy::ParseHexColor;

class Theme {
 public:
  struct LoadResult;
  // Errors name the file and the offending field, e.g.
  // "assets/theme.json: colors.sky: \"#CDE7\" is not a #RRGGBB colour".
  static LoadResult LoadFile(const std::filesystem::path& path);
  static LoadResult Parse(std::string_view text, std::string_view sourceName);

  bool Has(std::string_view role) const { return colors_.find(role) != colors_.end(); }
  // A missing role reads as magenta, loud enough to be noticed on screen.
  Color Get(std::string_view role) const;
  const std::map<std::string, Color, std::less<>>& colors() const { return colors_; }

 private:
  std::map<std::string, Color, std::less<>> colors_;
};

struct Theme::LoadResult {
  std::optional<Theme> theme;
  std::string error;
  explicit operator bool() const { return theme.has_value(); }
};

}  // namespace sy::render
