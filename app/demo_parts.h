#pragma once
// Building blocks of the built-in demo scenes: primitives, characters,
// stacks and HUD pieces, coloured from the theme.
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/render_components.h"
#include "engine/ui.h"
#include "render/theme.h"

namespace sy {
class World;
class Node;
}  // namespace sy

namespace sy::app {

Node* Mesh(World& w, const char* name, Node* parent, PrimitiveShape shape, Vec3 position, Vec3 size,
           Color color, bool castShadow = true);

// A humanoid character 1.8 tall standing at `position`, with every pose
// parameter declared and `bools` set.
Node* Character(World& w, const char* name, Node* parent, Vec3 position, float yaw, Color body,
                std::vector<std::string> bools);

// A stack of `count` items with small gaps, so its height reads at a glance.
void Stack(World& w, Node* parent, Vec3 base, int count, PrimitiveShape shape, Vec3 size,
           Color color);

RectTransform* Rect(World& w, const char* name, Node* parent, Vec2 anchor, Vec2 pivot,
                    Vec2 position, Vec2 size);
Image* Picture(RectTransform* rt, const char* sprite, Color color);
// Bold white text with the theme's dark outline.
Text* Label(RectTransform* rt, const char* text, float size, TextAnchor alignment,
            const render::Theme& theme);

}  // namespace sy::app
