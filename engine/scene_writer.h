#pragma once
// Writes a live tree back as scene data: LoadScene of the output rebuilds the
// same objects, placement and editor fields. Template copies are written out in
// full (the output does not remember which template an object came from).
#include "engine/fields.h"

namespace sy {

class World;
class Node;
class Component;

// {"format": 1, "settings": ..., "objects": [...]} for the world's scene.
Json SceneToJson(World& world);
// One object and its subtree, in scene-file form.
Json ObjectToJson(const Node& node);
// {"type": ..., "enabled": false (only when disabled), fields...}; references
// are written as paths from the scene root.
Json ComponentToJson(const Component& component);

// Rewrites every number that is a float widened to double (0.30000001192092896)
// as the shortest decimal that reads back as the same float (0.3).
Json ShortestFloats(Json value);

}  // namespace sy
