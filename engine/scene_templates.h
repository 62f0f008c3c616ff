#pragma once
// Template files: the source behind World::templates() that builds template
// "Name" from <dir>/Name.json under the world's (inactive) template root.
// Detects templates that contain themselves, remembers failures so a broken
// template is reported once, and keeps the errors of the files it read for
// the scene loader to report.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/palette.h"
#include "engine/scene_loader.h"

namespace sy {

class TemplateFiles {
 public:
  explicit TemplateFiles(std::filesystem::path dir) : dir_(std::move(dir)) {}

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path FileFor(const std::string& name) const;
  // Names are plain file names: no directories, no leading dot.
  static bool ValidName(const std::string& name, std::string* why);

  // The TemplateStore loader. On failure `error`'s first line says why; the
  // following lines list the file's errors.
  Node* Load(World& world, const std::string& name, std::string* error);
  // True while the template is being built (it may name itself by TemplateRef).
  bool Loading(const std::string& name) const;
  // True while any template file is being built.
  bool Building() const { return !loading_.empty(); }

  // A template named by a field: checked once the current build is done, so
  // that a template referring to one that contains it is no cycle.
  void QueueCheck(const std::string& name, const std::string& file, const std::string& where);
  void RunQueuedChecks(World& world);

  // Errors of template files read since the last call, in the order found.
  std::vector<LoadError> TakeErrors();

 private:
  struct QueuedCheck {
    std::string name, file, where;
  };

  Node* Build(World& world, const std::string& name, const std::filesystem::path& file,
              std::vector<LoadError>& errors);

  std::filesystem::path dir_;
  std::vector<std::string> loading_;           // templates being built, outermost first
  std::map<std::string, std::string> failed_;  // name -> error text
  std::vector<QueuedCheck> queued_;
  std::vector<LoadError> errors_;
};

// Per-world state of scene data, kept as a world system.
struct SceneData final : WorldSystem {
  explicit SceneData(World&) {}
  Json settings = Json::object();  // of the last scene loaded
  std::shared_ptr<TemplateFiles> templates;
  std::shared_ptr<const Palette> palette;  // the "@name" colours
};

// Installs `source` as the world's template loader.
void InstallTemplateFiles(World& world, std::shared_ptr<TemplateFiles> source);
// The source installed by InstallTemplateFiles, or null.
TemplateFiles* InstalledTemplateFiles(World& world);

}  // namespace sy
