/*
 * Finds a template's root node by name and builds it on first use. Has and Instantiate both go
 * through Get, so even a Has call may run the loader.
 */
#include "engine/template_store.h"

#include "engine/world.h"

namespace sy {

Node* TemplateStore::Get(const std::string& name, std::string* error) {
  if (auto it = cache_.find(name); it != cache_.end()) {
    if (Node* n = it->second.get()) return n;
    // The cached reference no longer gives a node, so the template is loaded afresh.
    cache_.erase(it);
  }
  if (!loader_) {
    if (error) *error = "unknown template \"" + name + "\" (no template source)";
    return nullptr;
  }
  std::string why;
  Node* root = loader_(world_, name, &why);
  if (!root) {
    if (error) *error = why.empty() ? "unknown template \"" + name + "\"" : why;
    return nullptr;
  }
  // Only successes are cached; after a failure the next call asks the loader again.
  cache_[name] = root;
  return root;
}

bool TemplateStore::Has(const std::string& name) {
  return Get(name) != nullptr;
}

void TemplateStore::Add(const std::string& name, Node* root) {
  if (!root->IsChildOf(&world_.templateRoot())) root->SetParent(&world_.templateRoot(), false);
  cache_[name] = root;
}

Node* TemplateStore::Instantiate(const std::string& name, Node* parent, std::string* error) {
  Node* t = Get(name, error);
  return t ? world_.Instantiate(*t, parent) : nullptr;
}

}  // namespace sy
