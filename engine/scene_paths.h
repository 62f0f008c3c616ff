#pragma once
// Paths of objects in scene data: resolving a reference path while loading,
// and writing a node's path for scene files and state dumps. Also the "did you
// mean" helper that loader messages use.
#include <string>
#include <string_view>
#include <vector>

#include "engine/fields.h"

namespace sy {

class Node;
class Component;
struct FieldInfo;

// The candidate closest to `wanted` by edit distance (ignoring case), or ""
// when none is close enough to be a likely typo.
std::string ClosestName(std::string_view wanted, const std::vector<std::string>& candidates);

struct PathLookup {
  Node* node = nullptr;
  std::string error;  // set when node is null
};

// Resolves a reference path written in scene data.
//  - "a/b/0": from `container`, whose children are the first segments (the
//    scene's hidden root, or a template's root node). A segment names a child;
//    a number that no child is named picks the child at that index. In a
//    template the path may also start with the root's own name.
//  - "./a", "../b", ".": relative to `holder` (the object holding the field).
// `containerLabel` names the container in errors ("the scene", "template \"Desk\"").
PathLookup ResolveObjectPath(std::string_view path, Node& container, Node* holder,
                             std::string_view containerLabel);

enum class PathStyle {
  // Readable back by ResolveObjectPath: names, except the child index for a
  // node whose name an earlier sibling already has.
  SceneFile,
  // State dumps: names, with "[i]" appended where siblings share a name
  // (i = index among the same-named siblings).
  Dump,
};

// Path from the top-level object (or template root, prefixed "template:").
std::string ObjectPath(const Node& node, PathStyle style);

// The path segment of `node` among `siblings` (which must contain it).
std::string PathSegment(const Node& node, const std::vector<Node*>& siblings, PathStyle style);

// FieldInfo::write, with reference values written as ObjectPath(style) so that
// objects sharing a name stay distinct.
Json WriteFieldValue(const Component& component, const FieldInfo& field, PathStyle style);

}  // namespace sy
