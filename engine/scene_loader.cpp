/*
 * Loads scenes from files or strings into a world, and checks scene or template files without
 * keeping anything. Text is parsed, its top level validated, the template and theme sources
 * installed, and the objects built, linked and layout-checked in that order. A load is all or
 * nothing: a single error destroys every object it built. Problems come back as a list in the
 * result, each with a file, a location and a message.
 */
#include "engine/scene_loader.h"

#include <fstream>
#include <sstream>

#include "engine/scene_builder.h"
#include "engine/scene_templates.h"
#include "engine/template_store.h"

namespace sy {

namespace {

// Tells "12:5" from a JSON path such as "objects[0]", so that `ToString` can choose the format. An
// empty location is neither.
bool IsLineColumn(const std::string& where) {
  if (where.empty()) return false;
  for (char c : where)
    if (c != ':' && (c < '0' || c > '9')) return false;
  return true;
}

bool ReadText(const std::filesystem::path& file, std::string* out, std::string* why) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    *why = "no such file";
    return false;
  }
  if (std::filesystem::is_directory(file, ec)) {
    *why = "is a directory, not a file";
    return false;
  }
  // Binary mode keeps the bytes as they are on disk, so reported columns match the file.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  if (in) ss << in.rdbuf();
  // An empty file passes: inserting nothing sets the fail bit on `ss`, not on `in`. The JSON
  // parser then reports it.
  if (!in || in.bad()) {
    *why = "cannot read the file";
    return false;
  }
  *out = std::move(ss).str();
  return true;
}

LoadResult LoadSceneText(World& world, std::string_view text, const std::string& file,
                         const std::filesystem::path& templateDir,
                         const std::filesystem::path& themeFile, bool checkOnly) {
  LoadResult result;
  std::vector<LoadError>& errors = result.errors;
  Json doc;
  // Without a parsed object there is nothing to build, so these two exits leave the world
  // untouched. Later errors are collected while the load carries on.
  if (!ParseSceneJson(text, file, &doc, errors)) return result;
  if (!doc.is_object()) {
    errors.push_back(
        {file, "",
         "expected a scene {\"format\": 1, \"objects\": [...]}, found " + JsonTypeName(doc)});
    return result;
  }
  CheckKnownKeys(doc, {"format", "settings", "objects"}, file, "", errors);
  CheckFormat(doc, file, errors);
  Json settings = Json::object();
  if (const auto s = doc.find("settings"); s != doc.end()) {
    if (s->is_object()) {
      settings = *s;
    } else {
      errors.push_back({file, "settings", "expected an object, found " + JsonTypeName(*s)});
    }
  }
  const auto objects = doc.find("objects");
  if (objects == doc.end()) {
    errors.push_back({file, "", "missing \"objects\" (the list of top-level objects)"});
  } else if (!objects->is_array()) {
    errors.push_back(
        {file, "objects", "expected a list of objects, found " + JsonTypeName(*objects)});
  }

  // The sources must be installed before any object is built. An explicit theme file wins over the
  // template directory's default; with both paths empty, the world keeps what it has.
  if (!templateDir.empty()) UseTemplateDir(world, templateDir);
  if (!themeFile.empty()) {
    UseThemeFile(world, themeFile);
  } else if (!templateDir.empty()) {
    UseThemeFile(world, DefaultThemeFile(templateDir));
  }
  TemplateFiles* templates = InstalledTemplateFiles(world);
  if (templates) templates->TakeErrors();  // from loads outside this one

  // No return may be added between here and `EndLoad`, or the load would stay open.
  world.BeginLoad();
  TreeBuilder builder(world, file, templates, errors);
  std::vector<Node*> roots;
  if (objects != doc.end() && objects->is_array()) {
    for (size_t i = 0; i < objects->size(); ++i)
      if (Node* n = builder.BuildObject((*objects)[i], world.sceneRoot(),
                                        "objects[" + std::to_string(i) + "]"))
        roots.push_back(n);
  }
  // Runs once all roots exist, so objects[0] can refer to something inside objects[5].
  builder.ResolveReferences(world.sceneRoot(), "the scene");
  if (templates) {
    // Queued checks can add errors, so the list is collected after they run and before the
    // decision to keep the scene.
    templates->RunQueuedChecks(world);
    for (LoadError& e : templates->TakeErrors()) errors.push_back(std::move(e));
  }
  for (Node* n : roots) builder.CheckLayout(*n);

  // A check-only run also ends here, so its result has no roots even when it succeeds.
  if (!errors.empty() || checkOnly) {
    // Nothing was awoken yet, so this runs no game code.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) world.DestroyImmediate(*it);
  } else {
    result.roots = std::move(roots);
    // A scene without "settings" stores an empty object, replacing those of an earlier scene.
    world.System<SceneData>().settings = std::move(settings);
  }
  world.EndLoad();
  return result;
}

}  // namespace

// Gives "a.json: message", "a.json:3:7: message" or "a.json: objects[0].name: message", depending
// on the location.
std::string LoadError::ToString() const {
  if (where.empty()) return file + ": " + message;
  if (IsLineColumn(where)) return file + ":" + where + ": " + message;
  return file + ": " + where + ": " + message;
}

std::string LoadResult::Message() const {
  std::string out;
  for (const LoadError& e : errors) out += e.ToString() + "\n";
  return out;
}

// "game/assets/scenes/x.json" gives "game/assets/templates". With no "assets" folder above it,
// "levels/x.json" gives "levels/../templates".
std::filesystem::path DefaultTemplateDir(const std::filesystem::path& sceneFile) {
  std::filesystem::path dir = sceneFile.parent_path();
  if (dir.empty()) dir = ".";
  for (std::filesystem::path p = dir; !p.empty(); p = p.parent_path()) {
    if (p.filename() == "assets") return p / "templates";
    // A filesystem root is its own parent, so the climb would never end without this.
    if (p == p.parent_path()) break;
  }
  return dir / ".." / "templates";
}

void UseTemplateDir(World& world, const std::filesystem::path& dir) {
  // Paths are compared as written; another spelling of the same directory installs a new source.
  if (TemplateFiles* current = InstalledTemplateFiles(world); current && current->dir() == dir)
    return;  // keeps what it knows about broken templates
  InstallTemplateFiles(world, std::make_shared<TemplateFiles>(dir));
}

// The reference points into the world's data when there is any, so a later successful load changes
// what it shows.
const Json& SceneSettings(World& world) {
  static const Json kNone = Json::object();
  const SceneData* data = world.FindSystem<SceneData>();
  return data ? data->settings : kNone;
}

LoadResult LoadScene(World& world, const std::filesystem::path& file, const LoadOptions& options) {
  std::string text, why;
  if (!ReadText(file, &text, &why)) {
    LoadResult r;
    r.errors.push_back({file.string(), "", why});
    return r;
  }
  const std::filesystem::path templates =
      options.templateDir.empty() ? DefaultTemplateDir(file) : options.templateDir;
  return LoadSceneText(world, text, file.string(), templates, options.themeFile, options.checkOnly);
}

LoadResult LoadSceneFromString(World& world, std::string_view text, std::string_view sourceName,
                               const LoadOptions& options) {
  // Text has no place on disk to derive a template directory from, so an empty option stays empty.
  return LoadSceneText(world, text, std::string(sourceName), options.templateDir, options.themeFile,
                       options.checkOnly);
}

LoadResult CheckSceneFile(const std::filesystem::path& file,
                          const std::filesystem::path& templateDir) {
  LoadResult result;
  std::string text, why;
  if (!ReadText(file, &text, &why)) {
    result.errors.push_back({file.string(), "", why});
    return result;
  }
  Json doc;
  if (!ParseSceneJson(text, file.string(), &doc, result.errors)) return result;
  // A local world, gone on return, so a check can't disturb a running one.
  World world;
  // A file counts as a template if it has "template" but no "objects". Anything else, even a
  // non-object, goes through the scene path, which reports what is wrong.
  if (!doc.is_object() || !doc.contains("template") || doc.contains("objects")) {
    LoadOptions options;
    options.templateDir = templateDir;
    options.checkOnly = true;
    return LoadScene(world, file, options);
  }
  // A template file: built as the template its file name names, with the
  // templates it uses read from beside it.
  auto source =
      std::make_shared<TemplateFiles>(file.parent_path().empty() ? "." : file.parent_path());
  InstallTemplateFiles(world, source);
  UseThemeFile(world, DefaultThemeFile(source->dir()));
  std::string error;
  // The stem is the template name: "lamp.json" is fetched as "lamp".
  const Node* root = world.templates().Get(file.stem().string(), &error);
  source->RunQueuedChecks(world);
  result.errors = source->TakeErrors();
  // The lookup's own message is used only when the source recorded nothing, so a failure is never
  // returned without an error.
  if (!root && result.errors.empty()) result.errors.push_back({file.string(), "", error});
  return result;
}

}  // namespace sy
