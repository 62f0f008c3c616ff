#pragma once
// Templates by name. The loader (scene data) installs a function that builds a
// template's tree under the world's template root; the store caches the result.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/handle.h"

namespace sy {

class World;
class Node;

class TemplateStore {
 public:
  using LoadFn = std::function<Node*(World&, const std::string& name, std::string* error)>;

  explicit TemplateStore(World& world) : world_(world) {}
  void SetLoader(LoadFn fn) { loader_ = std::move(fn); }
  // The template's root node, or null with `error` naming the template.
  Node* Get(const std::string& name, std::string* error = nullptr);
  bool Has(const std::string& name);
  void Add(const std::string& name, Node* root);  // a template built in code
  // Copies the template into the scene.
  Node* Instantiate(const std::string& name, Node* parent = nullptr, std::string* error = nullptr);

 private:
  World& world_;
  LoadFn loader_;
  std::map<std::string, Ref<Node>, std::less<>> cache_;
};

}  // namespace sy
