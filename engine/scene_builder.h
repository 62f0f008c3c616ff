#pragma once
// Builds object trees from parsed scene data: the loader's side of field
// reading (LoadContext), deferred references, template copies and layout
// checks. Used by the scene loader and the template file source.
#include <string>
#include <string_view>
#include <vector>

#include "engine/fields.h"
#include "engine/scene_loader.h"

namespace sy {

class TemplateFiles;

// Parses JSON text; a syntax error becomes a LoadError with line and column.
bool ParseSceneJson(std::string_view text, const std::string& file, Json* out,
                    std::vector<LoadError>& errors);

// Reports keys of `object` not in `known` (with a near match), at `path`.
void CheckKnownKeys(const Json& object, const std::vector<std::string>& known,
                    const std::string& file, const std::string& path,
                    std::vector<LoadError>& errors);

// Checks a file's {"format": 1, ...} header.
void CheckFormat(const Json& root, const std::string& file, std::vector<LoadError>& errors);

class TreeBuilder final : public LoadContext {
 public:
  static constexpr int kMaxDepth = 200;

  // `templates` may be null (templates then come from whatever the store has).
  TreeBuilder(World& world, std::string file, TemplateFiles* templates,
              std::vector<LoadError>& errors);

  // Builds one object and its subtree under `parent`; `path` is its JSON path.
  // Returns null only when `object` is not an object. An object whose template
  // is missing becomes an empty placeholder, so paths through it still resolve.
  Node* BuildObject(const Json& object, Node& parent, const std::string& path,
                    const std::string& defaultName = {});
  // Resolves the references read so far against `container` (the scene root
  // or a template's root).
  void ResolveReferences(Node& container, std::string_view containerLabel);
  // Runs every layout rule of every component in the subtree.
  void CheckLayout(Node& root);

  // --- LoadContext ---
  void Error(std::string what) override;
  void PushIndex(size_t index) override;
  void Pop() override;
  void DeferNodeRef(HandleId* slot, std::string path) override;
  void DeferComponentRef(HandleId* slot, std::string path, std::string typeName,
                         Component* (*find)(Node&)) override;
  void CheckTemplate(const std::string& name) override;
  const Palette* palette() const override;

 private:
  struct PendingRef {
    HandleId* slot;
    std::string path;   // as written
    std::string where;  // JSON path of the value
    Node* holder;
    std::string typeName;  // "ref<T>" for component references
    Component* (*find)(Node&);
  };

  void Push(std::string_view key);
  void ErrorAt(const std::string& where, std::string what);
  Node* InsertTemplate(const Json& object, Node& parent, const std::string& defaultName);
  void ReadPlacement(const Json& object, Node& node);
  void ReadComponents(const Json& list, Node& node, std::vector<Component*>& claimable);
  void ReadComponent(const Json& entry, Node& node, std::vector<Component*>& claimable);
  // Reports a failed template lookup at the current path.
  void TemplateFailed(const std::string& error);

  World& world_;
  std::string file_;
  TemplateFiles* templates_;
  std::vector<LoadError>& errors_;
  std::string path_;
  std::vector<size_t> marks_;
  Node* holder_ = nullptr;  // object whose component is being read
  int depth_ = 0;
  std::vector<PendingRef> refs_;
};

}  // namespace sy
