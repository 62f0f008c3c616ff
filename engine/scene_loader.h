#pragma once
// Scene files: JSON object trees that build a world's scene, and template
// files that build named templates on demand. The format is described in
// docs/scene-format.md.
//
//   sy::World world;
//   sy::LoadResult r = sy::LoadScene(world, "assets/scenes/default.json");
//   if (!r) { std::cerr << r.Message(); return 3; }   // nothing was started
//
// A scene loads between World::BeginLoad and EndLoad, so Awake/OnEnable run in
// execution order once the whole tree (with its references) exists. Every
// error of a file is collected; a scene with errors leaves nothing behind.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fields.h"
#include "engine/world.h"

namespace sy {

// One problem found in scene data.
struct LoadError {
  std::string file;     // as given to the loader
  std::string where;    // JSON path ("objects[2].components[1].speed"), "line:column", or ""
  std::string message;  // what was expected and what was found
  // "file: where: message" (or "file:line:column: message" for JSON syntax errors)
  std::string ToString() const;
};

struct LoadResult {
  std::vector<LoadError> errors;
  std::vector<Node*> roots;  // the scene's new top-level objects (none when errors)
  bool ok() const { return errors.empty(); }
  explicit operator bool() const { return ok(); }
  // Every error, one line each.
  std::string Message() const;
};

struct LoadOptions {
  // Where "Name" templates are read from (<dir>/Name.json). Empty: for a file,
  // DefaultTemplateDir(scene); for a string, keep the world's current source.
  std::filesystem::path templateDir;
  // The theme "@name" colours are read from. Empty: DefaultThemeFile(templateDir)
  // whenever a templates directory is set or found; else keep the world's current one.
  std::filesystem::path themeFile;
  // Build and check without keeping anything or calling any lifecycle hook.
  bool checkOnly = false;
};

LoadResult LoadScene(World& world, const std::filesystem::path& file,
                     const LoadOptions& options = {});
// `sourceName` names the text in errors.
LoadResult LoadSceneFromString(World& world, std::string_view text,
                               std::string_view sourceName = "<scene>",
                               const LoadOptions& options = {});

// Checks a file without running it: a scene ({"objects": ...}) is built and
// torn down; a template file ({"template": ...}) is built as template
// <file stem>, with other templates read from its own directory unless
// `templateDir` is given.
LoadResult CheckSceneFile(const std::filesystem::path& file,
                          const std::filesystem::path& templateDir = {});

// The templates directory for a scene file: "<assets>/templates" for a scene
// below a directory named "assets", else the "templates" directory beside the
// scene's own directory (scenes/ and templates/ side by side).
std::filesystem::path DefaultTemplateDir(const std::filesystem::path& sceneFile);

// Makes `world.templates()` read templates from `dir` (replacing any loader).
void UseTemplateDir(World& world, const std::filesystem::path& dir);

// The "settings" object of the last scene loaded into `world` ({} if none).
const Json& SceneSettings(World& world);

}  // namespace sy
