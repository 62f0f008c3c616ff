/*
 * Runs the UI's work for a frame: lays out rects, finds the topmost graphic under a point and
 * turns pointer presses into button clicks. Components register raw pointers here and must
 * unregister before they die. Hit tests and draw-order queries re-sort the canvases first, so a
 * changed sortOrder or hierarchy needs no notification. AfterUpdate does layout before hit
 * testing, then carries the pressed button from frame to frame until release.
 */
#include "engine/ui.h"

#include <algorithm>
#include <filesystem>

#include "engine/input.h"
#include "engine/sinks.h"

namespace sy {
namespace {

int Depth(const Node* n) {
  int d = 0;
  for (; n->parent(); n = n->parent()) ++d;
  return d;
}

// Scene order (depth-first pre-order) without building paths.
bool TreeBefore(const Node* a, const Node* b) {
  if (a == b) return false;
  int da = Depth(a), db = Depth(b);
  const Node* x = a;
  const Node* y = b;
  // Lift the deeper node to the other's level: with depths 5 and 3, x climbs two steps. If the two
  // then meet, one node contains the other.
  for (; da > db; --da) x = x->parent();
  for (; db > da; --db) y = y->parent();
  if (x == y) return Depth(a) < Depth(b);  // an ancestor comes first
  // Climb until x and y are siblings, whose index decides. Two separate roots also stop here, as
  // both parents are null.
  while (x->parent() != y->parent()) {
    x = x->parent();
    y = y->parent();
  }
  return x->GetSiblingIndex() < y->GetSiblingIndex();
}

bool DrawsBefore(const Canvas* a, const Canvas* b) {
  if (a->sortOrder != b->sortOrder) return a->sortOrder < b->sortOrder;
  return TreeBefore(&a->node(), &b->node());
}

// A repeated registration keeps one entry, so a controller is not applied twice in a pass.
template <class T>
void AddUnique(std::vector<T*>& list, T* item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}
template <class T>
void Erase(std::vector<T*>& list, T* item) {
  std::erase(list, item);
}

}  // namespace

UISystem::UISystem(World& world) : world_(world) {
  canvases_.reserve(8);
  drawOrder_.reserve(8);
}

void UISystem::AddCanvas(Canvas* c) {
  AddUnique(canvases_, c);
}
void UISystem::RemoveCanvas(Canvas* c) {
  Erase(canvases_, c);
}
void UISystem::AddFitter(ContentSizeFitter* f) {
  AddUnique(fitters_, f);
}
void UISystem::RemoveFitter(ContentSizeFitter* f) {
  Erase(fitters_, f);
}
void UISystem::AddGroup(HorizontalLayoutGroup* g) {
  AddUnique(groups_, g);
}
void UISystem::RemoveGroup(HorizontalLayoutGroup* g) {
  Erase(groups_, g);
}

void UISystem::SortCanvases() const {
  // Insertion sort: in place, and linear when the order has not changed.
  for (size_t i = 1; i < canvases_.size(); ++i)
    for (size_t j = i; j > 0 && DrawsBefore(canvases_[j], canvases_[j - 1]); --j)
      std::swap(canvases_[j], canvases_[j - 1]);
}

// Returns a shared buffer that the next call overwrites, so callers must not hold on to it.
// World-space canvases are included, unlike in Raycast.
const std::vector<Canvas*>& UISystem::CanvasesInDrawOrder() const {
  SortCanvases();
  drawOrder_.clear();
  for (Canvas* c : canvases_)
    if (c->isActiveAndEnabled()) drawOrder_.push_back(c);
  return drawOrder_;
}

void UISystem::UpdateLayout() {
  // Fitters deepest first, so a parent's preferred size sees its children's
  // fitted rects; groups top down, so a nested group is placed before it
  // places its own children.
  std::sort(fitters_.begin(), fitters_.end(), [](const Component* a, const Component* b) {
    // Sorted on each pass, since reparenting changes a node's depth without touching these lists.
    return Depth(&a->node()) > Depth(&b->node());
  });
  std::sort(groups_.begin(), groups_.end(), [](const Component* a, const Component* b) {
    return Depth(&a->node()) < Depth(&b->node());
  });
  for (ContentSizeFitter* f : fitters_)
    if (f->isActiveAndEnabled()) f->Apply();
  for (HorizontalLayoutGroup* g : groups_)
    if (g->isActiveAndEnabled()) g->Apply();
}

Graphic* UISystem::HitNode(const Node& node, const RectTransform* parentRect, Vec2 screenPx) {
  if (!node.activeInHierarchy()) return nullptr;
  const RectTransform* rt = node.GetComponent<RectTransform>();
  if (rt) rt->Refresh(parentRect);
  // Later children draw over earlier ones, and children over their parent.
  const std::vector<Node*>& children = node.children();
  // A child is tested even where it lies outside this node's rect; nothing here clips it.
  for (size_t i = children.size(); i-- > 0;)
    if (Graphic* hit = HitNode(*children[i], rt, screenPx)) return hit;
  // A node without a rect can't be hit itself, though its children, given a null parent rect, were
  // searched above.
  if (!rt) return nullptr;
  Vec2 local;
  bool mapped = false;
  for (int i = 0; i < node.componentCount(); ++i) {
    auto* g = dynamic_cast<Graphic*>(node.componentAt(i));
    if (!g || !g->raycastTarget || !g->isActiveAndEnabled()) continue;
    // The point is mapped once, at the node's first eligible graphic, and reused for the others.
    if (!mapped && !(mapped = rt->ScreenPointToLocalNow(screenPx, local))) return nullptr;
    if (rt->rect_.Contains(local)) return g;
  }
  return nullptr;
}

Graphic* UISystem::Raycast(Vec2 screenPx) const {
  SortCanvases();
  for (size_t i = canvases_.size(); i-- > 0;) {
    const Canvas* canvas = canvases_[i];
    if (!canvas->isActiveAndEnabled() || canvas->renderMode == CanvasRenderMode::WorldSpace)
      continue;
    const Node& root = canvas->node();
    const RectTransform* rt = root.GetComponent<RectTransform>();
    if (!rt) continue;
    rt->EnsureUpToDate();
    if (Graphic* hit = HitNode(root, rt->parentRect(), screenPx)) return hit;
  }
  return nullptr;
}

Button* UISystem::ButtonAt(Vec2 screenPx) const {
  const Graphic* hit = Raycast(screenPx);
  if (!hit) return nullptr;
  // A disabled Button is passed over in favour of one further up, but a non-interactable one is
  // returned and so still takes the press.
  for (Node* n = &hit->node(); n; n = n->parent())
    if (Button* b = n->GetComponent<Button>(); b && b->isActiveAndEnabled()) return b;
  return nullptr;
}

bool UISystem::IsPointerOverUI() const {
  return Raycast(world_.input().PointerPosition()) != nullptr;
}

void UISystem::AfterUpdate(float /*dt*/) {
  UpdateLayout();
  const Input& input = world_.input();
  const Vec2 pointer = input.PointerPosition();
  if (input.GetPointerDown()) {
    if (Button* previous = pressTarget_.get()) previous->pressed_ = false;
    pressTarget_ = ButtonAt(pointer);
    // Set even when the press hit no button; the branch for a null target below clears it on
    // release.
    pressActive_ = true;
  }
  if (!pressActive_) return;
  Button* target = pressTarget_.get();
  // A pointer no longer held ends the press even without an up event, but only an up event can
  // click.
  const bool released = input.GetPointerUp() || !input.GetPointer();
  if (!target) {
    if (released) pressActive_ = false;
    return;
  }
  // One hit test per held frame, only while a button is being pressed.
  const bool over = ButtonAt(pointer) == target;
  if (!released) {
    target->pressed_ = over && target->IsInteractable();
    return;
  }
  // Press state is cleared before Raise, so a handler finds no press in progress, and target is
  // not touched afterwards.
  target->pressed_ = false;
  pressTarget_ = nullptr;
  pressActive_ = false;
  if (input.GetPointerUp() && over && target->IsInteractable()) target->onClick.Raise();
}

void UISystem::ReportOnce(const std::string& key, const std::string& line) {
  // Only the key is compared, so a second Text with the same failing font stays silent.
  if (std::find(reported_.begin(), reported_.end(), key) != reported_.end()) return;
  reported_.push_back(key);
  world_.log().Log(line);
}

std::shared_ptr<const Font> UISystem::ResolveFont(const std::string& font, bool bold,
                                                  const Node& user) {
  std::filesystem::path path = font.empty() ? DefaultFontPath(bold) : std::filesystem::path(font);
  if (!font.empty() && bold) {
    // For example, fonts/Body.ttf gives fonts/Body-Bold.ttf.
    const std::filesystem::path boldPath =
        path.parent_path() / (path.stem().string() + "-Bold" + path.extension().string());
    std::error_code ec;
    // With the error_code overload, a failed lookup counts as a missing file instead of throwing.
    if (std::filesystem::exists(boldPath, ec)) {
      path = boldPath;
    } else {
      ReportOnce("bold:" + font, "UI: text '" + NodePath(&user) + "': no bold face '" +
                                     boldPath.string() + "' beside '" + font +
                                     "'; using the regular face");
    }
  }
  std::shared_ptr<const Font> face = Font::Load(path);
  if (!face->ok())
    ReportOnce("font:" + path.string(), "UI: text '" + NodePath(&user) + "': " + face->error() +
                                            "; measuring with a fixed-width estimate");
  return face;
}

}  // namespace sy
