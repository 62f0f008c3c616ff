/*
 * Translates between nodes and the textual paths scene data uses for them. ResolveObjectPath walks
 * a path segment by segment from a container or holder and returns a node or an error text. In the
 * other direction ObjectPath climbs to the top-level object and joins the segments PathSegment
 * picks, and WriteFieldValue puts such paths in place of the plain names in a field's JSON.
 * ClosestName stands apart and ranks candidate names for spelling suggestions.
 */
#include "engine/scene_paths.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

#include "engine/type_registry.h"
#include "engine/world.h"

namespace sy {

namespace {

char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Levenshtein distance ignoring case, kept in one row instead of a full table: `diagonal` saves
// the previous row's value that row[j - 1] has already overwritten. "Dsk" against "desk" gives 1,
// one insertion.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const size_t substitute = diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, substitute});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// At most nine digits are accepted, so the largest value, 999999999, fits an int. Signs and blanks
// are refused, and *out is untouched on failure.
bool ParseIndex(std::string_view s, int* out) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  std::from_chars(s.data(), s.data() + s.size(), *out);
  return true;
}

Node* ChildNamed(const Node& n, std::string_view name) {
  for (Node* c : n.children())
    if (c->name() == name) return c;
  return nullptr;
}

const std::vector<Node*>& TopLevelOf(const Node& n) {
  World& w = n.world();
  return n.IsChildOf(&w.templateRoot()) ? w.templateRoot().children() : w.sceneRoot().children();
}

// Records the targets of a field's references, in the order FieldInfo::write lists them.
class RefCapture final : public CopyMap {
 public:
  Node* MapNode(Node* original) const override {
    targets.push_back(original);
    return original;
  }
  Component* MapComponent(Component* original) const override {
    targets.push_back(&original->node());
    return original;
  }
  mutable std::vector<const Node*> targets;
};

// Uses up one target per string, in writing order; other values, such as null, stay as they are
// and use up none. `next` is shared through the recursion so nested arrays carry on from each
// other.
void ReplacePaths(Json& j, const std::vector<const Node*>& targets, size_t& next, PathStyle style) {
  if (j.is_string()) {
    if (next < targets.size()) j = ObjectPath(*targets[next++], style);
  } else if (j.is_array()) {
    for (auto& e : j) ReplacePaths(e, targets, next, style);
  }
}

bool HoldsReferences(const FieldInfo& f) {
  return f.kind == FieldKind::NodeRef || f.kind == FieldKind::ComponentRef ||
         (f.kind == FieldKind::List && f.typeName.find("ref<") != std::string::npos);
}

}  // namespace

std::string ClosestName(std::string_view wanted, const std::vector<std::string>& candidates) {
  // Short names may be two edits away, longer ones a third of their length: 12 letters allow 4.
  const size_t limit = std::max<size_t>(2, wanted.size() / 3);
  std::string best;
  size_t bestDistance = limit + 1;
  for (const std::string& c : candidates) {
    // The distance is at least the difference in length; this also spares a huge name the
    // quadratic comparison.
    if (wanted.size() > c.size() + limit || c.size() > wanted.size() + limit) continue;
    const size_t d = EditDistance(wanted, c);
    // The second test refuses a candidate with nothing in common, such as "ab" for "xy" at
    // distance 2. On a tie the earlier candidate stays.
    if (d < bestDistance && d < std::max(wanted.size(), c.size())) {
      best = c;
      bestDistance = d;
    }
  }
  return best;
}

PathLookup ResolveObjectPath(std::string_view path, Node& container, Node* holder,
                             std::string_view containerLabel) {
  const std::string_view whole = path;
  const auto fail = [whole](const std::string& why) {
    return PathLookup{nullptr, "no object at \"" + std::string(whole) + "\": " + why};
  };
  const bool relative =
      path == "." || path == ".." || path.starts_with("./") || path.starts_with("../");
  const bool containerIsNode = &container != &container.world().sceneRoot();
  Node* cur = &container;
  if (relative) {
    if (!holder) return fail("a relative path needs an object to start from");
    cur = holder;
  }
  bool first = !relative;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view seg = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (cur == &container) return fail("it leaves " + std::string(containerLabel));
      // parent() is null for a top-level object, so going up from it lands on the container; one
      // more ".." then fails above.
      Node* p = cur->parent();
      cur = p ? p : &container;
      first = false;
      continue;
    }
    // A child's name is tried first, then the root's own name, then the index, so a child named
    // "0" wins over the child at index 0. In template "Desk", "Desk/Lamp" skips its first segment
    // unless a child is called Desk.
    Node* next = ChildNamed(*cur, seg);
    if (!next && first && containerIsNode && seg == container.name()) {
      first = false;
      continue;  // a template path may start with the root's own name
    }
    int index = 0;
    if (!next && ParseIndex(seg, &index) && index < cur->childCount()) next = cur->GetChild(index);
    if (!next) {
      const std::string where =
          cur == &container && !containerIsNode
              ? std::string(containerLabel) + " has no top-level object"
          : cur == &container ? std::string(containerLabel) + " has no child"
                              : "\"" + ObjectPath(*cur, PathStyle::SceneFile) + "\" has no child";
      std::string why = where + " \"" + std::string(seg) + "\"";
      if (ParseIndex(seg, &index))
        why += " (it has " + std::to_string(cur->childCount()) + " children)";
      return fail(why);
    }
    cur = next;
    first = false;
  }
  // An empty path, or ".." from a top-level object, ends on the hidden scene root, which is no
  // object. In a template it yields the root node.
  if (cur == &container && !containerIsNode) return fail("the path names no object");
  return {cur, {}};
}

// With siblings A, B, A the last becomes "2" as SceneFile and "A[1]" as Dump; the first becomes
// "A" and "A[0]". `sameBefore` counts namesakes only until the node itself is met.
std::string PathSegment(const Node& node, const std::vector<Node*>& siblings, PathStyle style) {
  int position = -1, sameBefore = 0, same = 0;
  for (size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i] == &node) {
      position = static_cast<int>(i);
      continue;
    }
    if (siblings[i]->name() != node.name()) continue;
    ++same;
    if (position < 0) ++sameBefore;
  }
  if (position < 0 || same == 0) return node.name();
  if (style == PathStyle::SceneFile)
    return sameBefore == 0 ? node.name() : std::to_string(position);
  return node.name() + "[" + std::to_string(sameBefore) + "]";
}

std::string ObjectPath(const Node& node, PathStyle style) {
  std::vector<const Node*> chain;
  for (const Node* p = &node; p; p = p->parent()) chain.push_back(p);
  std::string out;
  const Node* top = chain.back();
  if (top->IsChildOf(&top->world().templateRoot())) out = "template:";
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Node* n = *it;
    if (it != chain.rbegin()) out += '/';
    out += PathSegment(*n, n->parent() ? n->parent()->children() : TopLevelOf(*n), style);
  }
  return out;
}

Json WriteFieldValue(const Component& component, const FieldInfo& field, PathStyle style) {
  Json value = field.write(component);
  if (!HoldsReferences(field)) return value;
  // FieldInfo::write names targets by plain names, which is ambiguous where
  // siblings share a name; a copy through a recording map yields the targets.
  const std::unique_ptr<Component> scratch = component.type().create();
  // The scratch component only receives the copy and is then dropped. The capture has to see
  // references in the order write listed them, or paths would land on the wrong entries.
  RefCapture capture;
  field.copy(*scratch, component, capture);
  size_t next = 0;
  ReplacePaths(value, capture.targets, next, style);
  return value;
}

}  // namespace sy
