/*
 * Creates nodes, attaches the component each one needs and fills in its fields. Picture and Label
 * make no node of their own: they add to the node behind a RectTransform, so a rectangle has to
 * exist first, usually from Rect. Where a pointer is returned, the caller can go on to change what
 * the helper left alone, such as an image's border.
 */
#include "app/demo_parts.h"

#include "engine/world.h"

namespace sy::app {

Node* Mesh(World& w, const char* name, Node* parent, PrimitiveShape shape, Vec3 position, Vec3 size,
           Color color, bool castShadow) {
  Node* n = w.CreateNode(name, parent);
  n->SetLocalPosition(position);
  auto* m = n->AddComponent<MeshRenderer>();
  m->shape = shape;
  m->size = size;
  m->color = color;
  m->castShadow = castShadow;
  return n;
}

Node* Character(World& w, const char* name, Node* parent, Vec3 position, float yaw, Color body,
                std::vector<std::string> bools) {
  Node* n = w.CreateNode(name, parent);
  n->SetLocalPosition(position);
  n->SetLocalEulerAngles({0, yaw, 0});
  auto* m = n->AddComponent<MeshRenderer>();
  m->shape = PrimitiveShape::Capsule;
  m->size = {0.9f, 1.8f, 0.9f};
  // Lifts the capsule by half its height of 1.8, so that the node's own position is at the feet.
  m->offset = {0, 0.9f, 0};
  m->color = body;
  auto* a = n->AddComponent<Animator>();
  a->bools = {"Walk", "Hand", "Sit", "Work", "Sleep", "Die", "Skate", "Happy"};
  a->floats = {"Speed"};
  for (const auto& b : bools) a->SetBool(b, true);
  return n;
}

void Stack(World& w, Node* parent, Vec3 base, int count, PrimitiveShape shape, Vec3 size,
           Color color) {
  // Centres lie half an item above the base plus i steps of height and gap: for size.y 0.35 they
  // are at 0.175, 0.575 and 0.975. A count of zero or less adds nothing.
  for (int i = 0; i < count; ++i)
    Mesh(w, "Item", parent, shape,
         base + Vec3(0, size.y * 0.5f + static_cast<float>(i) * (size.y + 0.05f), 0), size, color);
}

RectTransform* Rect(World& w, const char* name, Node* parent, Vec2 anchor, Vec2 pivot,
                    Vec2 position, Vec2 size) {
  Node* n = w.CreateNode(name, parent);
  auto* rt = n->AddComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = anchor;
  rt->pivot = pivot;
  rt->anchoredPosition = position;
  rt->sizeDelta = size;
  return rt;
}

Image* Picture(RectTransform* rt, const char* sprite, Color color) {
  auto* image = rt->node().AddComponent<Image>();
  image->sprite = sprite;
  image->color = color;
  return image;
}

Text* Label(RectTransform* rt, const char* text, float size, TextAnchor alignment,
            const render::Theme& theme) {
  auto* t = rt->node().AddComponent<Text>();
  t->text = text;
  t->fontSize = size;
  t->alignment = alignment;
  t->bold = true;
  t->color = theme.Get("uiText");
  t->outlineColor = theme.Get("uiOutline");
  t->outlineWidth = 4;
  return t;
}

}  // namespace sy::app
