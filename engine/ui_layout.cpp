/*
 * Fits nodes to their content and lines children up in rows by writing RectTransform fields, which
 * later rect() calls turn into positions. A rebuild walks the subtree twice, first for the fitters
 * and then for the groups. Preferred sizes are found by recursion: a node asks its row, which asks
 * the children whose size it controls, so nested rows are measured down to their texts.
 */
#include "engine/ui_layout.h"

#include <algorithm>

#include "engine/ui.h"

namespace sy {
namespace {

// Children a row lays out: active, with a rect.
template <class Fn>
void ForEachLaidOutChild(const Node& parent, Fn&& fn) {
  // Measuring and placing share this filter, so a skipped child takes up neither width nor
  // spacing.
  for (Node* child : parent.children()) {
    if (!child->activeSelf()) continue;
    if (RectTransform* rt = child->GetComponent<RectTransform>()) fn(*child, *rt);
  }
}

void ApplyFitters(Node& n) {
  if (!n.activeInHierarchy()) return;
  // Children first: a fitter around a row reads the current widths of children the row does not
  // control, and those may have fitters of their own.
  for (Node* child : n.children()) ApplyFitters(*child);
  if (auto* f = n.GetComponent<ContentSizeFitter>(); f && f->isActiveAndEnabled()) f->Apply();
}

void ApplyGroups(Node& n) {
  if (!n.activeInHierarchy()) return;
  // The outer row goes first, since it may resize a child whose own row is then aligned within the
  // new rect.
  if (auto* g = n.GetComponent<HorizontalLayoutGroup>(); g && g->isActiveAndEnabled()) g->Apply();
  for (Node* child : n.children()) ApplyGroups(*child);
}

}  // namespace

float PreferredWidth(const Node& node) {
  float w = 0;
  if (const Text* t = node.GetComponent<Text>(); t && t->enabled()) w = t->preferredWidth();
  if (const auto* g = node.GetComponent<HorizontalLayoutGroup>(); g && g->enabled())
    w = std::max(w, g->preferredWidth());
  return w;
}

float PreferredHeight(const Node& node) {
  float h = 0;
  if (const Text* t = node.GetComponent<Text>(); t && t->enabled()) h = t->preferredHeight();
  if (const auto* g = node.GetComponent<HorizontalLayoutGroup>(); g && g->enabled())
    h = std::max(h, g->preferredHeight());
  return h;
}

// --- ContentSizeFitter ---

void ContentSizeFitter::Describe(TypeBuilder<ContentSizeFitter>& t) {
  t.Field("horizontalFit", &ContentSizeFitter::horizontalFit)
      .Field("verticalFit", &ContentSizeFitter::verticalFit);
}
SY_COMPONENT(ContentSizeFitter);

void ContentSizeFitter::OnEnable() {
  world().System<UISystem>().AddFitter(this);
}

void ContentSizeFitter::OnDisable() {
  if (UISystem* ui = world().FindSystem<UISystem>()) ui->RemoveFitter(this);
}

void ContentSizeFitter::Apply() {
  RectTransform* rt = GetComponent<RectTransform>();
  if (!rt) return;
  if (horizontalFit == FitMode::PreferredSize)
    rt->SetSizeWithCurrentAnchors(Axis::Horizontal, PreferredWidth(node()));
  if (verticalFit == FitMode::PreferredSize)
    rt->SetSizeWithCurrentAnchors(Axis::Vertical, PreferredHeight(node()));
}

// --- HorizontalLayoutGroup ---

void HorizontalLayoutGroup::Describe(TypeBuilder<HorizontalLayoutGroup>& t) {
  t.Field("paddingLeft", &HorizontalLayoutGroup::paddingLeft)
      .Field("paddingRight", &HorizontalLayoutGroup::paddingRight)
      .Field("paddingTop", &HorizontalLayoutGroup::paddingTop)
      .Field("paddingBottom", &HorizontalLayoutGroup::paddingBottom)
      .Field("spacing", &HorizontalLayoutGroup::spacing)
      .Field("childAlignment", &HorizontalLayoutGroup::childAlignment)
      .Field("childControlWidth", &HorizontalLayoutGroup::childControlWidth)
      .Field("childControlHeight", &HorizontalLayoutGroup::childControlHeight);
}
SY_COMPONENT(HorizontalLayoutGroup);

void HorizontalLayoutGroup::OnEnable() {
  world().System<UISystem>().AddGroup(this);
}

void HorizontalLayoutGroup::OnDisable() {
  if (UISystem* ui = world().FindSystem<UISystem>()) ui->RemoveGroup(this);
}

float HorizontalLayoutGroup::preferredWidth() const {
  float w = paddingLeft + paddingRight;
  int count = 0;
  ForEachLaidOutChild(node(), [&](const Node& child, const RectTransform& rt) {
    w += childControlWidth ? PreferredWidth(child) : rt.rect().width;
    ++count;
  });
  // Three children of 50 with spacing 10 and side paddings of 5 give 10 + 150 + 20 = 180. The
  // guard keeps an empty row from subtracting a gap.
  if (count > 1) w += spacing * static_cast<float>(count - 1);
  return w;
}

float HorizontalLayoutGroup::preferredHeight() const {
  float h = 0;
  ForEachLaidOutChild(node(), [&](const Node& child, const RectTransform& rt) {
    h = std::max(h, childControlHeight ? PreferredHeight(child) : rt.rect().height);
  });
  return h + paddingTop + paddingBottom;
}

void HorizontalLayoutGroup::Apply() {
  const RectTransform* own = GetComponent<RectTransform>();
  if (!own) return;
  const UIRect r = own->rect();
  const float innerWidth = r.width - paddingLeft - paddingRight;
  const float innerHeight = r.height - paddingTop - paddingBottom;
  const float rowWidth = preferredWidth() - paddingLeft - paddingRight;
  const Vec2 align = AnchorFractions(childAlignment);
  // In a rect 300 wide with paddings of 10, a centred row of 200 has 80 to spare and starts 40
  // past the left padding. A row that is too wide gets a negative share and overflows.
  float x = r.x + paddingLeft + (innerWidth - rowWidth) * align.x;
  ForEachLaidOutChild(node(), [&](const Node& child, RectTransform& rt) {
    // Must follow the same width rule as preferredWidth, or the row would not match the width it
    // was aligned by.
    const float w = childControlWidth ? PreferredWidth(child) : rt.rect().width;
    const float h = childControlHeight ? innerHeight : rt.rect().height;
    // y runs upwards from the bottom padding; a controlled height leaves nothing to spare, so
    // alignment has no effect.
    const float y = r.y + paddingBottom + (innerHeight - h) * align.y;
    rt.SetRectInParent({x, y}, {w, h});
    x += w + spacing;
  });
}

void RebuildLayoutNow(Node& root) {
  // Fitters must finish before rows are placed: when a label in a left-aligned row grows from 80
  // to 120, this pass widens it and the next moves its right-hand sibling by 40.
  ApplyFitters(root);
  ApplyGroups(root);
}

}  // namespace sy
