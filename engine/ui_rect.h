#pragma once
// UI geometry: a Canvas maps canvas units to the screen, and a RectTransform
// on every UI node places a rectangle relative to its parent's rectangle.
//
// Units. Canvas units are the design units of the 1080 x 1920 reference
// layout. A node's rect is in its own local canvas units with the origin at
// its pivot; its parent-relative position is the node's localPosition (x, y),
// so code and tweens may move UI nodes like any other node. Screen pixels have
// their origin at the bottom-left, as input reports them.
//
// Layout is computed on demand (any query) and cached: each RectTransform
// keeps the inputs it used (its fields, its parent's layout stamp, the screen
// size for a canvas) and recomputes only when one of them differs.
#include <array>
#include <cstdint>

#include "engine/type_registry.h"

namespace sy {

enum class CanvasRenderMode { ScreenSpaceOverlay, WorldSpace };
enum class Axis { Horizontal, Vertical };

// A rectangle: (x, y) is its lower-left corner.
struct UIRect {
  float x = 0, y = 0, width = 0, height = 0;
  Vec2 min() const { return {x, y}; }
  Vec2 max() const { return {x + width, y + height}; }
  Vec2 size() const { return {width, height}; }
  Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  bool Contains(Vec2 p) const {
    return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height;
  }
  friend bool operator==(const UIRect&, const UIRect&) = default;
};

class RectTransform;

// The root of a UI tree. A screen-space overlay canvas covers the screen: its
// size in canvas units is the screen size divided by the scale factor, and it
// owns its node's placement (centre of the screen, uniform scale = the scale
// factor), so below it world units are screen pixels when the canvas's own
// ancestors sit at the identity placement. A world-space canvas is placed in
// the scene by its node; its size is its RectTransform's sizeDelta.
// Canvases do not nest: a Canvas is laid out as the root of its tree.
class Canvas : public Component {
 public:
  Vec2 referenceResolution{1080, 1920};
  // 0 matches the width, 1 the height; between, a blend in log space, so 0.5
  // keeps the geometric mean of the two ratios.
  float matchWidthOrHeight = 0.5f;
  CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpaceOverlay;
  int sortOrder = 0;  // higher draws on top and is hit first
  static void Describe(TypeBuilder<Canvas>& t);

  void Awake() override;  // adds the RectTransform if the node lacks one
  void OnEnable() override;
  void OnDisable() override;

  // Screen pixels per canvas unit (overlay); 1 for a world-space canvas.
  float scaleFactor() const;
  // Size in canvas units.
  Vec2 size() const;
  // Canvas-local points: canvas units with the origin at the canvas centre
  // (its pivot), the frame its direct children's localPositions live in.
  // A world-space canvas converts through the main camera.
  Vec2 ScreenToCanvas(Vec2 screenPx) const;
  Vec2 CanvasToScreen(Vec2 canvasPoint) const;

  RectTransform& rectTransform() const;

  static float ScaleFactorFor(Vec2 screenSize, Vec2 referenceResolution, float match);

 private:
  friend class RectTransform;
  struct Geometry {
    Vec2 screen{0};
    float scale = 1;
    Vec2 size{0};
  };
  const Geometry& ComputeGeometry() const;
  struct GeometryInputs {
    glm::ivec2 screen{0};
    Vec2 reference{0};
    float match = 0;
    friend bool operator==(const GeometryInputs&, const GeometryInputs&) = default;
  };
  // Out of line: the common call finds its inputs unchanged and needs no set-up.
  [[gnu::noinline]] const Geometry& Recompute(const GeometryInputs& in) const;
  // Screen pixels from world units (overlay): the canvas mapping composed
  // with the inverse of the canvas node's world matrix. Cached.
  const Mat4& ScreenFromWorld() const;

  mutable RectTransform* rect_ = nullptr;  // the node's rect, as of rectRevision_
  mutable uint32_t rectRevision_ = 0;
  mutable bool reportedBadResolution_ = false;
  mutable bool geometryKnown_ = false;
  mutable GeometryInputs geometryInputs_;
  mutable Geometry geometry_;
  mutable uint32_t screenFromWorldStamp_ = 0;
  mutable Geometry screenFromWorldGeometry_;
  mutable Mat4 screenFromWorld_{1};
  mutable uint64_t screenFromWorldVersion_ = 0;  // new with each recompute, unique process-wide
};

class RectTransform : public Component {
 public:
  // Fractions of the parent rect; equal anchors pin a point, different ones
  // stretch (the rect's size then grows with the parent's).
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};       // fraction of the own rect the position refers to
  Vec2 anchoredPosition{0, 0};  // pivot relative to the anchor reference point
  Vec2 sizeDelta{100, 100};     // size minus the anchors' span
  static void Describe(TypeBuilder<RectTransform>& t);

  // Lays itself out once it is part of the scene, so later moves of the node
  // by code or tweens are told apart from the placement layout wrote.
  void Awake() override;

  // The rect in local canvas units, origin at the pivot.
  const UIRect& rect() const;
  // The root canvas of this tree (on this node or an ancestor's); null when
  // the tree has none.
  Canvas* canvas() const;
  // The root canvas with its size in canvas units (its rect's size), laid out
  // in the same pass as this rect; {null, 0} when the tree has none.
  struct CanvasAndSize {
    Canvas* canvas = nullptr;
    Vec2 size{0};
  };
  CanvasAndSize canvasWithSize() const;
  // Corners in world units: bottom-left, top-left, top-right, bottom-right.
  // The node's own scale and rotation (and its ancestors') apply.
  void GetWorldCorners(std::array<Vec3, 4>& out) const;
  // Screen-pixel bounding box of the corners. World-space canvases project
  // through the main camera; without a canvas, world units are taken as pixels.
  UIRect GetScreenRect() const;
  // The screen point in this rect's local coordinates; false when the point
  // cannot be mapped (zero scale, no camera for a world-space canvas).
  bool ScreenPointToLocal(Vec2 screenPx, Vec2& local) const;
  bool RectangleContainsScreenPoint(Vec2 screenPx) const;
  // For drawing: screen pixels from this rect's local units (z = 0 plane).
  // False for a world-space canvas (draw through the camera with the node's
  // localToWorld instead).
  bool LocalToScreenMatrix(Mat4& out) const;

  // Size along one axis, keeping the anchors and the pivot's position.
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // Places the rect at `min` with `size`, in the parent rect's local
  // coordinates, keeping the anchors (sets anchoredPosition and sizeDelta).
  void SetRectInParent(Vec2 min, Vec2 size);

  // Changes whenever the computed rect or placement changes.
  uint64_t layoutStamp() const;
  // The RectTransform of the parent node, if any.
  RectTransform* parentRect() const;

 private:
  friend class Canvas;
  friend class UISystem;
  struct Inputs {
    Vec2 anchorMin{0}, anchorMax{0}, pivot{0}, sizeDelta{0}, anchoredPosition{0};
    uint64_t parentStamp = 0;
    const Canvas* canvas = nullptr;  // own canvas (roots only)
    Vec2 canvasSize{0};
    float canvasScale = 0;
    CanvasRenderMode mode = CanvasRenderMode::ScreenSpaceOverlay;
    friend bool operator==(const Inputs&, const Inputs&) = default;
  };
  // Brings this rect up to date given that `parent` (this node's parent's
  // RectTransform, or null) already is. No upward walk: for tree passes.
  void Refresh(const RectTransform* parent) const;
  void EnsureUpToDate() const;
  // Laid out under `parent` with the same fields, parent layout and node placement as now.
  bool UnchangedUnder(const RectTransform& parent) const;
  // Laid out as the root of its own canvas with the same fields and canvas geometry as now.
  bool UnchangedAtRoot() const;
  // The fields hold the bits they held at the last layout.
  bool SameFields() const;
  // GetComponent<Canvas>() of the own node.
  Canvas* OwnCanvas() const;
  // The same queries for a rect already brought up to date.
  bool ScreenPointToLocalNow(Vec2 screenPx, Vec2& local) const;
  Vec2 WorldToScreenNow(Vec3 world) const;

  mutable Inputs inputs_;
  mutable bool computed_ = false;
  mutable UIRect rect_;
  mutable Canvas* rootCanvas_ = nullptr;
  mutable uint64_t stamp_ = 0;
  mutable Vec2 anchorReference_{0};  // where anchoredPosition is measured from
  mutable Vec2 writtenLocal_{0};     // the localPosition layout last wrote
  mutable HandleId placedUnder_;     // parent rect when it last wrote; none: not placed yet
  // The parent's rect and the own canvas as last found, with the component revision of the
  // node they were looked up on.
  mutable RectTransform* parentRect_ = nullptr;
  mutable HandleId parentNode_;
  mutable uint32_t parentRevision_ = 0;
  mutable Canvas* ownCanvas_ = nullptr;
  mutable uint32_t ownRevision_ = 0;
  // ScreenPointToLocal's matrix: the canvas's screen-from-world (by its version) times this
  // node's world placement (by its stamp).
  mutable Mat4 screenFromLocal_{1};
  mutable uint64_t screenFromLocalVersion_ = 0;
  mutable uint32_t screenFromLocalStamp_ = 0;
};

}  // namespace sy

SY_ENUM_NAMES(sy::CanvasRenderMode, "ScreenSpaceOverlay", "WorldSpace");
