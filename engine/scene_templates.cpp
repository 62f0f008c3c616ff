/*
 * Builds templates from JSON files on request from the world's template store. Load turns away bad
 * names, known failures, cycles and missing files before Build parses the file and constructs the
 * tree, which can call back into Load for nested templates. The stack `loading_` tracks that
 * nesting, `failed_` keeps the text for repeated requests, and `errors_` gathers the details until
 * TakeErrors hands them over. References to other templates can be queued and checked after the
 * build.
 */
#include "engine/scene_templates.h"

#include <algorithm>

#include "engine/file_read.h"
#include "engine/scene_builder.h"
#include "engine/template_store.h"
#include "engine/text_cut.h"

namespace sy {

namespace {

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// Pops the template off the build stack however the build ends.
class LoadingScope {
 public:
  LoadingScope(std::vector<std::string>& stack, const std::string& name) : stack_(stack) {
    stack_.push_back(name);
  }
  ~LoadingScope() { stack_.pop_back(); }
  LoadingScope(const LoadingScope&) = delete;
  LoadingScope& operator=(const LoadingScope&) = delete;

 private:
  std::vector<std::string>& stack_;
};

}  // namespace

std::filesystem::path TemplateFiles::FileFor(const std::string& name) const {
  return dir_ / (name + ".json");
}

// Separators are refused because FileFor appends the name to the directory as it stands. The cast
// to unsigned keeps UTF-8 bytes above 0x7F from counting as control characters. `why` may be null.
bool TemplateFiles::ValidName(const std::string& name, std::string* why) {
  bool ok = !name.empty() && name.size() <= 128 && name.front() != '.';
  for (const char c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) ok = false;
  if (!ok && why)
    *why = "invalid template name " + CutQuoted(name) +
           ": expected a plain file name (no directories, no leading dot)";
  return ok;
}

bool TemplateFiles::Loading(const std::string& name) const {
  return std::find(loading_.begin(), loading_.end(), name) != loading_.end();
}

Node* TemplateFiles::Load(World& world, const std::string& name, std::string* error) {
  if (!ValidName(name, error)) return nullptr;
  if (auto f = failed_.find(name); f != failed_.end()) {
    *error = f->second;
    return nullptr;
  }
  // If A contains B and B contains A, the stack is A, B when A is asked for again, and the message
  // reads "A -> B -> A".
  if (Loading(name)) {
    // Not recorded as a failure here: the template that closes the cycle fails,
    // and so does every template containing it, each with its own message.
    std::string chain;
    for (auto it = std::find(loading_.begin(), loading_.end(), name); it != loading_.end(); ++it)
      chain += *it + " -> ";
    *error = "template cycle: " + chain + name;
    return nullptr;
  }
  const std::filesystem::path file = FileFor(name);
  std::error_code ec;
  // A missing file is remembered in `failed_` but adds nothing to `errors_`: only the requester
  // hears of it, through *error.
  if (!std::filesystem::is_regular_file(file, ec)) {
    *error = failed_[name] = "unknown template \"" + name + "\": no file " + file.string();
    return nullptr;
  }
  std::vector<LoadError> errors;
  Node* root = Build(world, name, file, errors);
  // Build can return a root and still have reported errors, so both are tested; a faulty tree is
  // destroyed rather than left under the template root.
  if (errors.empty() && root) return root;
  if (root) world.DestroyImmediate(root);
  std::string text = "template \"" + name + "\" has " + std::to_string(errors.size()) +
                     (errors.size() == 1 ? " error" : " errors");
  for (const LoadError& e : errors) text += "\n" + e.ToString();
  // Later requests stop at `failed_`, so these details enter the list once.
  errors_.insert(errors_.end(), errors.begin(), errors.end());
  *error = failed_[name] = text;
  return nullptr;
}

Node* TemplateFiles::Build(World& world, const std::string& name, const std::filesystem::path& file,
                           std::vector<LoadError>& errors) {
  const std::string fileName = file.string();
  std::string text;
  if (const FileRead read = ReadRegularFile(file, kMaxSceneFileBytes, text); !read.ok()) {
    errors.push_back({fileName, "", read.problem});
    return nullptr;
  }
  Json doc;
  if (!ParseSceneJson(text, fileName, &doc, errors)) return nullptr;
  if (!doc.is_object()) {
    errors.push_back({fileName, "",
                      "expected a template file {\"format\": 1, \"template\": {...}}, found " +
                          JsonTypeName(doc)});
    return nullptr;
  }
  CheckKnownKeys(doc, {"format", "template"}, fileName, "", errors);
  CheckFormat(doc, fileName, errors);
  const auto tree = doc.find("template");
  if (tree == doc.end()) {
    errors.push_back({fileName, "", "missing \"template\" (the template's object)"});
    return nullptr;
  }
  // Entered only after parsing, so the early returns above never touch the stack. It must be in
  // place before BuildObject, which may ask for other templates.
  const LoadingScope scope(loading_, name);
  world.BeginLoad();
  TreeBuilder builder(world, fileName, this, errors);
  Node* root = builder.BuildObject(*tree, world.templateRoot(), "template", name);
  if (root) {
    // References can point anywhere in the tree, so they are resolved once all of it is built, and
    // before EndLoad closes the load.
    builder.ResolveReferences(*root, "template \"" + name + "\"");
    builder.CheckLayout(*root);
  }
  world.EndLoad();
  return root;
}

void TemplateFiles::QueueCheck(const std::string& name, const std::string& file,
                               const std::string& where) {
  queued_.push_back({name, file, where});
}

void TemplateFiles::RunQueuedChecks(World& world) {
  // Loading a queued template may queue more.
  while (!queued_.empty()) {
    // The batch is swapped out first because Get can reach QueueCheck, and growing the vector
    // being iterated would invalidate the loop.
    std::vector<QueuedCheck> batch;
    batch.swap(queued_);
    for (const QueuedCheck& q : batch) {
      std::string error;
      // The error is placed at the field that named the template; the first line is enough, as
      // Load has already stored the file's own errors.
      if (!world.templates().Get(q.name, &error))
        errors_.push_back({q.file, q.where, FirstLine(error)});
    }
  }
}

std::vector<LoadError> TemplateFiles::TakeErrors() {
  std::vector<LoadError> out;
  out.swap(errors_);
  return out;
}

void InstallTemplateFiles(World& world, std::shared_ptr<TemplateFiles> source) {
  world.System<SceneData>().templates = source;
  // The lambda shares ownership of the source, so the source lives as long as the loader does.
  // Load writes through its error pointer without a null test, hence the local string.
  world.templates().SetLoader(
      [source](World& w, const std::string& name, std::string* error) -> Node* {
        std::string why;
        Node* root = source->Load(w, name, &why);
        if (error) *error = why;
        return root;
      });
}

TemplateFiles* InstalledTemplateFiles(World& world) {
  SceneData* data = world.FindSystem<SceneData>();
  return data ? data->templates.get() : nullptr;
}

}  // namespace sy
