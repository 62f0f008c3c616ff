#pragma once
// The UI layer: canvases, rect transforms, labels, images, buttons and layout
// controllers (see the ui_*.h headers), and UISystem, which hit-tests the
// pointer against them and dispatches clicks.
//
// Frame timing. UISystem::AfterUpdate runs after all Updates of a frame
// (before delayed calls and tweens): it runs the layout pass, then folds the
// frame's pointer state into clicks. A click fires when a press that began on
// a button is released on the same button and that button is interactable at
// release; a press and release within one frame count too. IsPointerOverUI()
// may be called at any time (the joystick asks in its Update) and answers for
// the current layout and pointer position.
//
// Stacking. Canvases stack by sortOrder, then scene order; within a canvas a
// later sibling is above an earlier one and a child is above its parent. The
// topmost active raycast-target graphic under the point takes the hit; the
// hit goes to the nearest enabled Button on that graphic's node or above it.
// World-space canvases take no pointer hits.
#include <memory>
#include <string>
#include <vector>

#include "engine/ui_button.h"
#include "engine/ui_graphics.h"
#include "engine/ui_layout.h"
#include "engine/ui_rect.h"
#include "engine/world.h"

namespace sy {

class UISystem : public WorldSystem {
 public:
  explicit UISystem(World& world);

  void AfterUpdate(float dt) override;

  // The primary pointer (mouse or first touch) is over a raycast-target graphic.
  bool IsPointerOverUI() const;
  bool IsPointerOverUI(Vec2 screenPx) const { return Raycast(screenPx) != nullptr; }
  // Topmost raycast-target graphic under a screen point; null when none.
  Graphic* Raycast(Vec2 screenPx) const;
  // The button a press at this point would go to; null when none.
  Button* ButtonAt(Vec2 screenPx) const;

  // Runs every enabled layout controller: fitters deepest first, then layout
  // groups from the top down. Called at AfterUpdate; the renderer calls it
  // again before drawing so that changes made later in the frame show.
  void UpdateLayout();

  // Active, enabled canvases in draw order (bottom first).
  const std::vector<Canvas*>& CanvasesInDrawOrder() const;

  // The face for a Text's font field; a load failure is logged once per path.
  std::shared_ptr<const Font> ResolveFont(const std::string& font, bool bold, const Node& user);

  // Registration by the components themselves (OnEnable / OnDisable).
  void AddCanvas(Canvas* c);
  void RemoveCanvas(Canvas* c);
  void AddFitter(ContentSizeFitter* f);
  void RemoveFitter(ContentSizeFitter* f);
  void AddGroup(HorizontalLayoutGroup* g);
  void RemoveGroup(HorizontalLayoutGroup* g);

 private:
  void SortCanvases() const;
  static Graphic* HitNode(const Node& node, const RectTransform* parentRect, Vec2 screenPx);
  void ReportOnce(const std::string& key, const std::string& line);

  World& world_;
  mutable std::vector<Canvas*> canvases_;  // kept sorted lazily, in place
  mutable std::vector<Canvas*> drawOrder_;
  std::vector<ContentSizeFitter*> fitters_;
  std::vector<HorizontalLayoutGroup*> groups_;
  Ref<Button> pressTarget_;
  bool pressActive_ = false;
  std::vector<std::string> reported_;
};

}  // namespace sy
