/*
 * Turns parsed JSON into nodes and components, collecting errors with their location instead of
 * stopping at the first. A builder tracks the JSON path of the value being read, and field readers
 * call back into it to report errors or defer references. References are only recorded during
 * reading, since their target may come later in the data. Callers therefore build every object
 * first, then resolve references, and check layout on the finished trees. The error list is shared
 * with the caller and also serves to tell whether a single read failed.
 */
#include "engine/scene_builder.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "engine/scene_paths.h"
#include "engine/scene_templates.h"
#include "engine/template_store.h"
#include "engine/type_registry.h"

namespace sy {

namespace {

const std::vector<std::string> kObjectKeys = {
    "name", "tag", "active", "position", "rotation", "scale", "components", "children", "template"};

std::string Quote(const std::string& s) {
  // The replace handler substitutes invalid UTF-8, where the default one would throw while an
  // error is being reported.
  return Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string FirstLine(const std::string& text) {
  // Without a newline, `find` gives npos and the whole text is returned.
  return text.substr(0, text.find('\n'));
}

// nlohmann's message carries its own id and a position it counts differently;
// keep the human part after "column N: ".
std::string ParseErrorDetail(const Json::parse_error& e) {
  const std::string what = e.what();
  const size_t column = what.find("column ");
  // Searching from "column " skips any earlier ": ". If either part is missing, the full message
  // is kept.
  const size_t colon = column == std::string::npos ? column : what.find(": ", column);
  return colon == std::string::npos ? what : what.substr(colon + 2);
}

// For "ref<Animator>", 13 characters long, this takes 13 - 5 = 8 characters from index 4. Other
// names pass through unchanged.
std::string ComponentTypeLabel(const std::string& refTypeName) {
  // "ref<Animator>" -> "Animator"
  if (refTypeName.starts_with("ref<") && refTypeName.ends_with(">"))
    return refTypeName.substr(4, refTypeName.size() - 5);
  return refTypeName;
}

std::vector<std::string> RegisteredTypeNames() {
  std::vector<std::string> names;
  for (const ComponentType* t : Registry().All()) names.push_back(t->name);
  return names;
}

}  // namespace

bool ParseSceneJson(std::string_view text, const std::string& file, Json* out,
                    std::vector<LoadError>& errors) {
  try {
    *out = Json::parse(text);
    return true;
  } catch (const Json::parse_error& e) {
    // e.byte counts the characters read, the offending one included.
    const size_t offset = e.byte == 0 ? 0 : std::min<size_t>(e.byte - 1, text.size());
    // At an unexpected end of input the byte count exceeds the text size, so the position is just
    // past the last character.
    const size_t at = e.byte > text.size() ? text.size() : offset;
    size_t line = 1, lineStart = 0;
    for (size_t i = 0; i < at; ++i)
      if (text[i] == '\n') {
        ++line;
        lineStart = i + 1;
      }
    // Line and column start at 1, and the column counts bytes. For "{\n  x" with e.byte 5, `at` is
    // 4 and `lineStart` is 2, giving "2:3".
    errors.push_back({file, std::to_string(line) + ":" + std::to_string(at - lineStart + 1),
                      "invalid JSON: " + ParseErrorDetail(e)});
    return false;
  } catch (const Json::exception& e) {
    // Numbers too large for a double ("1e999") come without a position.
    std::string what = e.what();
    // Drops the leading "[json...] " id. A message of another form is kept whole.
    if (const size_t id = what.find("] "); what.starts_with("[json.") && id != std::string::npos)
      what = what.substr(id + 2);
    errors.push_back({file, "", "invalid JSON: " + what});
    return false;
  }
}

// Unknown keys are reported but don't stop the load. The location is the key's own: "nme" in
// "objects[0]" is listed at "objects[0].nme", and at the top level, where `path` is empty, simply
// at "nme".
void CheckKnownKeys(const Json& object, const std::vector<std::string>& known,
                    const std::string& file, const std::string& path,
                    std::vector<LoadError>& errors) {
  for (const auto& [key, value] : object.items()) {
    if (std::find(known.begin(), known.end(), key) != known.end()) continue;
    std::string message = "unknown key " + Quote(key);
    if (const std::string near = ClosestName(key, known); !near.empty())
      message += " (did you mean \"" + near + "\"?)";
    errors.push_back({file, path.empty() ? key : path + "." + key, message});
  }
}

void CheckFormat(const Json& root, const std::string& file, std::vector<LoadError>& errors) {
  const auto format = root.find("format");
  if (format == root.end()) {
    errors.push_back({file, "format", "missing \"format\" (expected 1)"});
  } else if (!format->is_number_integer() || format->get<int64_t>() != 1) {
    errors.push_back({file, "format",
                      "unsupported format " +
                          format->dump(-1, ' ', false, Json::error_handler_t::replace) +
                          " (this build reads format 1)"});
  }
}

// `errors` is held by reference, so the caller's list must outlive the builder.
TreeBuilder::TreeBuilder(World& world, std::string file, TemplateFiles* templates,
                         std::vector<LoadError>& errors)
    : world_(world), file_(std::move(file)), templates_(templates), errors_(errors) {}

// --- paths and errors ---

void TreeBuilder::Push(std::string_view key) {
  // Remembers the length to cut back to. From "objects[0]", pushing "name" saves 10 and gives
  // "objects[0].name"; `Pop` resizes to 10 again.
  marks_.push_back(path_.size());
  if (!path_.empty()) path_ += '.';
  path_ += key;
}

void TreeBuilder::PushIndex(size_t index) {
  marks_.push_back(path_.size());
  path_ += "[" + std::to_string(index) + "]";
}

// Each call must match one earlier `Push` or `PushIndex`, since an empty `marks_` has no back
// element. Early returns after a push have to pop too.
void TreeBuilder::Pop() {
  path_.resize(marks_.back());
  marks_.pop_back();
}

void TreeBuilder::Error(std::string what) {
  errors_.push_back({file_, path_, std::move(what)});
}

void TreeBuilder::ErrorAt(const std::string& where, std::string what) {
  errors_.push_back({file_, where, std::move(what)});
}

void TreeBuilder::TemplateFailed(const std::string& error) {
  // The template file's own errors come first, then where it was used. Inside
  // a template file they stay with the source, which lists them before that
  // template's own errors.
  if (templates_ && !templates_->Building())
    for (LoadError& e : templates_->TakeErrors()) errors_.push_back(std::move(e));
  // With a template source the details travel in its own error list, so one line is enough here.
  // Without a source this is the only report and keeps the full text.
  Error(templates_ ? FirstLine(error) : error);
}

// --- objects ---

Node* TreeBuilder::BuildObject(const Json& object, Node& parent, const std::string& path,
                               const std::string& defaultName) {
  // The path state is swapped for this object's and put back by `Restore` on every return, so the
  // recursion for children leaves the parent's path intact.
  const std::string savedPath = path_;
  const std::vector<size_t> savedMarks = std::move(marks_);
  path_ = path;
  marks_.clear();
  struct Restore {
    TreeBuilder& b;
    std::string path;
    std::vector<size_t> marks;
    ~Restore() {
      b.path_ = std::move(path);
      b.marks_ = std::move(marks);
      --b.depth_;
    }
  } restore{*this, savedPath, savedMarks};
  ++depth_;

  if (!object.is_object()) {
    Error("expected an object, found " + JsonTypeName(object));
    return nullptr;
  }
  // `depth_` already includes this object: a top-level one is 1, level 200 is still built and
  // level 201 is refused with null. The limit bounds the recursion.
  if (depth_ > kMaxDepth) {
    Error("objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
    return nullptr;
  }
  CheckKnownKeys(object, kObjectKeys, file_, path_, errors_);

  // Holds the components of the copy's root node only. It stays empty for objects without a
  // template, whose entries then add new components.
  std::vector<Component*> claimable;  // a template copy's components, open to overrides
  Node* node = nullptr;
  if (object.contains("template")) {
    node = InsertTemplate(object, parent, defaultName);
    if (node)
      for (int i = 0; i < node->componentCount(); ++i) claimable.push_back(node->componentAt(i));
  }
  const auto name = object.find("name");
  const bool hasName = name != object.end() && name->is_string();
  // A name of the wrong type is reported, yet the object is still built, so errors further down
  // its subtree show up in the same pass.
  if (name != object.end() && !hasName) {
    Push("name");
    Error("expected a string, found " + JsonTypeName(*name));
    Pop();
  } else if (name == object.end() && !node && defaultName.empty() && !object.contains("template")) {
    // A name may be left out when a template or the caller's default supplies one.
    Error("missing \"name\"");
  }
  // Also reached when "template" is present but not a string, because `InsertTemplate` then
  // returns null.
  if (!node) node = world_.CreateNode(hasName ? name->get<std::string>() : defaultName, &parent);
  if (hasName) node->SetName(name->get<std::string>());

  // Runs after the template copy is made, so values written here replace the template's.
  ReadPlacement(object, *node);
  if (const auto comps = object.find("components"); comps != object.end()) {
    Push("components");
    ReadComponents(*comps, *node, claimable);
    Pop();
  }
  if (const auto children = object.find("children"); children != object.end()) {
    Push("children");
    if (!children->is_array()) {
      Error("expected a list of objects, found " + JsonTypeName(*children));
    } else {
      for (size_t i = 0; i < children->size(); ++i)
        BuildObject((*children)[i], *node, path_ + "[" + std::to_string(i) + "]");
    }
    Pop();
  }
  return node;
}

// Returns null only when the reference is not a string; a failed lookup gives a placeholder. The
// caller must have checked that "template" exists, as indexing a const Json with a missing key is
// undefined.
Node* TreeBuilder::InsertTemplate(const Json& object, Node& parent,
                                  const std::string& defaultName) {
  const Json& ref = object["template"];
  Push("template");
  Node* copy = nullptr;
  if (!ref.is_string()) {
    Error("expected a template name, found " + JsonTypeName(ref));
  } else {
    const std::string name = ref.get<std::string>();
    std::string error;
    if (Node* t = world_.templates().Get(name, &error)) {
      copy = world_.Instantiate(*t, &parent);
    } else {
      TemplateFailed(error);
      // A placeholder keeps paths through this object resolvable.
      const auto own = object.find("name");
      // The placeholder is named by the object's own name, then by `defaultName`, then by the
      // template name.
      copy = world_.CreateNode(own != object.end() && own->is_string() ? own->get<std::string>()
                               : defaultName.empty()                   ? name
                                                                       : defaultName,
                               &parent);
    }
  }
  Pop();
  return copy;
}

void TreeBuilder::ReadPlacement(const Json& object, Node& node) {
  if (const auto tag = object.find("tag"); tag != object.end()) {
    Push("tag");
    std::string value;
    FieldTraits<std::string>::Read(value, *tag, *this);
    // The reader reports a wrong type itself. This test keeps the node's present tag, perhaps from
    // a template, in that case.
    if (tag->is_string()) node.SetTag(value);
    Pop();
  }
  if (const auto active = object.find("active"); active != object.end()) {
    Push("active");
    bool value = true;
    FieldTraits<bool>::Read(value, *active, *this);
    if (active->is_boolean()) node.SetActive(value);
    Pop();
  }
  const auto readVec3 = [&](const char* key, auto apply) {
    const auto it = object.find(key);
    if (it == object.end()) return;
    Push(key);
    // A grown error list means the read failed. The vector is then not applied, so a half-read
    // value can't reach the node.
    const size_t before = errors_.size();
    Vec3 v{0};
    FieldTraits<Vec3>::Read(v, *it, *this);
    if (errors_.size() == before) apply(v);
    Pop();
  };
  readVec3("position", [&](Vec3 v) { node.SetLocalPosition(v); });
  readVec3("rotation", [&](Vec3 v) { node.SetLocalEulerAngles(v); });
  // A plain number scales all axes: 2 becomes (2, 2, 2). Any other value, or none, goes to the
  // vector reader below.
  if (const auto scale = object.find("scale"); scale != object.end() && scale->is_number()) {
    Push("scale");  // uniform
    const size_t before = errors_.size();
    float s = 1;
    FieldTraits<float>::Read(s, *scale, *this);
    if (errors_.size() == before) node.SetLocalScale(Vec3(s));
    Pop();
  } else {
    readVec3("scale", [&](Vec3 v) { node.SetLocalScale(v); });
  }
}

void TreeBuilder::ReadComponents(const Json& list, Node& node, std::vector<Component*>& claimable) {
  if (!list.is_array()) return Error("expected a list of components, found " + JsonTypeName(list));
  for (size_t i = 0; i < list.size(); ++i) {
    PushIndex(i);
    ReadComponent(list[i], node, claimable);
    Pop();
  }
}

void TreeBuilder::ReadComponent(const Json& entry, Node& node, std::vector<Component*>& claimable) {
  if (!entry.is_object())
    return Error("expected a component {\"type\": ...}, found " + JsonTypeName(entry));
  const auto typeKey = entry.find("type");
  if (typeKey == entry.end()) return Error("missing \"type\"");
  Push("type");
  if (!typeKey->is_string()) {
    Error("expected a component type name, found " + JsonTypeName(*typeKey));
    // "type" was pushed above, so this exit has to pop it.
    return Pop();
  }
  const std::string typeName = typeKey->get<std::string>();
  const ComponentType* type = Registry().Find(typeName);
  if (!type) {
    std::string message = "unknown component type " + Quote(typeName);
    if (const std::string near = ClosestName(typeName, RegisteredTypeNames()); !near.empty())
      message += " (did you mean \"" + near + "\"?)";
    Error(message);
    return Pop();
  }
  Pop();

  // On a template copy, an entry of a type the copy has overrides that component.
  Component* component = nullptr;
  // Each copied component can be claimed once, in order. If the copy has one component of a type
  // and the data lists two, the first entry overrides it and the second adds another.
  for (Component*& c : claimable)
    if (c && &c->type() == type) {
      component = c;
      c = nullptr;
      break;
    }
  if (!component) component = node.AddComponent(*type);

  // Deferred references record this node as their holder, for use when their path is resolved. It
  // is cleared after the last field.
  holder_ = &node;
  for (const auto& [key, value] : entry.items()) {
    if (key == "type") continue;
    Push(key);
    // Tested before the type's fields, so "enabled" is always the component's own switch.
    if (key == "enabled") {
      bool enabled = true;
      FieldTraits<bool>::Read(enabled, value, *this);
      if (value.is_boolean()) component->SetEnabled(enabled);
    } else if (const FieldInfo* field = type->FindField(key)) {
      field->read(*component, value, *this);
    } else {
      std::vector<std::string> names;
      for (const FieldInfo& f : type->fields) names.push_back(f.name);
      std::string message = "unknown field " + Quote(key) + " on " + type->name;
      // A near match gives the shortest help. Failing that, the message lists the available fields
      // or says there are none.
      if (const std::string near = ClosestName(key, names); !near.empty()) {
        message += " (did you mean \"" + near + "\"?)";
      } else if (names.empty()) {
        message += " (it has no fields)";
      } else {
        std::string list;
        for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
        message += " (fields: " + list + ")";
      }
      Error(message);
    }
    Pop();
  }
  holder_ = nullptr;
}

// --- references ---

void TreeBuilder::DeferNodeRef(HandleId* slot, std::string path) {
  // The slot is written only in `ResolveReferences`, so its component must stay alive and in place
  // until then. A null `find` marks a reference to a node rather than a component.
  refs_.push_back({slot, std::move(path), path_, holder_, {}, nullptr});
}

void TreeBuilder::DeferComponentRef(HandleId* slot, std::string path, std::string typeName,
                                    Component* (*find)(Node&)) {
  refs_.push_back({slot, std::move(path), path_, holder_, std::move(typeName), find});
}

// Call this after every object that may be a target has been built. A failed reference is reported
// at the place it was written, its slot is left alone and the rest still resolve.
void TreeBuilder::ResolveReferences(Node& container, std::string_view containerLabel) {
  for (const PendingRef& r : refs_) {
    const PathLookup found = ResolveObjectPath(r.path, container, r.holder, containerLabel);
    if (!found.node) {
      ErrorAt(r.where, found.error);
      continue;
    }
    if (!r.find) {
      *r.slot = found.node->handle();
      continue;
    }
    if (Component* c = r.find(*found.node)) {
      *r.slot = c->handle();
    } else {
      // The resolved path is added to the message only when it differs from the written one, to
      // show which object was actually found.
      const std::string target = ObjectPath(*found.node, PathStyle::SceneFile);
      ErrorAt(r.where, Quote(r.path) + " has no " + ComponentTypeLabel(r.typeName) +
                           (target == r.path ? "" : " (it names object \"" + target + "\")"));
    }
  }
  // Drops the recorded slots so that a second call doesn't write through them again.
  refs_.clear();
}

const Palette* TreeBuilder::palette() const {
  return InstalledPalette(world_);
}

void TreeBuilder::CheckTemplate(const std::string& name) {
  // An empty name is accepted as no template.
  if (name.empty()) return;
  if (templates_) {
    // Must come before the file test: a template that refers to itself while loading would
    // otherwise be queued for another check.
    if (templates_->Loading(name)) return;  // it exists: it is being built
    std::string why;
    if (!TemplateFiles::ValidName(name, &why)) return Error(why);
    std::error_code ec;
    // The `error_code` overload doesn't throw; a failed query counts as no file and falls through
    // to the store. A template that has a file is only queued, and is checked when the caller runs
    // the queue.
    if (std::filesystem::is_regular_file(templates_->FileFor(name), ec)) {
      templates_->QueueCheck(name, file_, path_);
      return;
    }
  }
  // No file: the store may still have it (built in code); else it is missing.
  std::string error;
  if (!world_.templates().Get(name, &error)) TemplateFailed(error);
}

// --- layout ---

void TreeBuilder::CheckLayout(Node& root) {
  // An explicit stack replaces recursion. Children are pushed last to first, so errors come out in
  // scene order.
  std::vector<Node*> stack{&root};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    for (int i = 0; i < n->componentCount(); ++i) {
      const Component* c = n->componentAt(i);
      if (c->destroyed()) continue;
      for (const LayoutRule& rule : c->type().layout) {
        std::string what;
        try {
          // An empty result means the rule holds. A rule that throws is reported as a failure, so
          // the remaining rules still run.
          what = rule.check(*n);
        } catch (const std::exception& e) {
          what = std::string("the check failed: ") + e.what();
        }
        if (what.empty()) continue;
        // Located by object path, since the JSON path is no longer tracked at this stage.
        ErrorAt(ObjectPath(*n, PathStyle::SceneFile),
                c->type().name + " requires \"" + rule.description + "\": " + what);
      }
    }
    for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) stack.push_back(*it);
  }
}

}  // namespace sy
