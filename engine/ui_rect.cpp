#include "engine/ui_rect.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "engine/input.h"
#include "engine/render_components.h"
#include "engine/sinks.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace sy {
namespace {

// Process-wide so a stamp never repeats, even across worlds or recycled memory.
uint64_t g_layoutStamp = 0;
// The same for the canvases' screen-from-world matrices, so a rect's product with one can
// tell by a number alone whether it is the matrix it was made from.
uint64_t g_screenMatrixVersion = 0;

constexpr Vec2 kDefaultReference{1080, 1920};

// The same bits: the same value for layout (a NaN kept as it was is no change either), in one
// compare instead of two float compares with their unordered checks.
bool SameBits(Vec2 a, Vec2 b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

bool Finite(Vec2 v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}

// Screen point from a local point under a screen-from-local matrix (z = 0).
Vec2 Apply2D(const Mat4& m, Vec2 p) {
  return {m[0][0] * p.x + m[1][0] * p.y + m[3][0], m[0][1] * p.x + m[1][1] * p.y + m[3][1]};
}

// Inverse of the in-plane part of `m`; false for a degenerate (zero-scale) mapping.
bool Invert2D(const Mat4& m, Vec2 screen, Vec2& local) {
  const float a = m[0][0], b = m[1][0], c = m[0][1], d = m[1][1];
  const float det = a * d - b * c;
  if (!(std::fabs(det) > 1e-12f)) return false;
  const float sx = screen.x - m[3][0], sy = screen.y - m[3][1];
  local = {(d * sx - b * sy) / det, (-c * sx + a * sy) / det};
  return true;
}

// Ray through a screen pixel from the main camera, hitting the node's z = 0 plane.
bool WorldPlanePoint(const Node& node, Vec2 screen, Vec2& local) {
  const Camera* camera = Camera::Main(node.world());
  if (!camera) return false;
  Vec3 origin, dir;
  camera->ScreenPointToRay(screen, &origin, &dir);
  const Mat4& m = node.localToWorld();
  const Vec3 planePoint(m[3]);
  const Vec3 normal = glm::cross(Vec3(m[0]), Vec3(m[1]));
  const float denom = glm::dot(dir, normal);
  if (std::fabs(denom) < 1e-12f) return false;
  const float t = glm::dot(planePoint - origin, normal) / denom;
  if (t < 0) return false;
  const Vec3 p = Vec3(glm::inverse(m) * Vec4(origin + dir * t, 1));
  local = {p.x, p.y};
  return true;
}

}  // namespace

// --- Canvas ---

void Canvas::Describe(TypeBuilder<Canvas>& t) {
  t.Field("referenceResolution", &Canvas::referenceResolution)
      .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
      .Field("renderMode", &Canvas::renderMode)
      .Field("sortOrder", &Canvas::sortOrder);
}
SY_COMPONENT(Canvas);

void Canvas::Awake() {
  if (!node().GetComponent<RectTransform>()) node().AddComponent<RectTransform>();
}

void Canvas::OnEnable() {
  world().System<UISystem>().AddCanvas(this);
}

void Canvas::OnDisable() {
  if (UISystem* ui = world().FindSystem<UISystem>()) ui->RemoveCanvas(this);
}

float Canvas::ScaleFactorFor(Vec2 screen, Vec2 reference, float match) {
  const float logW = std::log2(screen.x / reference.x);
  const float logH = std::log2(screen.y / reference.y);
  return std::exp2(logW + (logH - logW) * match);
}

const Canvas::Geometry& Canvas::ComputeGeometry() const {
  // Asked on every layout query; the screen and the fields rarely change.
  const GeometryInputs in{world().input().ScreenSize(), referenceResolution, matchWidthOrHeight};
  if (geometryKnown_ && in == geometryInputs_) [[likely]]
    return geometry_;
  return Recompute(in);
}

const Canvas::Geometry& Canvas::Recompute(const GeometryInputs& in) const {
  const glm::ivec2 screen = in.screen;
  Geometry& g = geometry_;
  g = {};
  g.screen = {std::max(screen.x, 1), std::max(screen.y, 1)};
  Vec2 reference = referenceResolution;
  if (!Finite(reference) || reference.x <= 0 || reference.y <= 0) {
    if (!reportedBadResolution_) {
      reportedBadResolution_ = true;
      world().log().Log("UI: canvas '" + NodePath(&node()) + "': referenceResolution (" +
                        std::to_string(reference.x) + ", " + std::to_string(reference.y) +
                        ") must be positive; using 1080 x 1920");
    }
    reference = kDefaultReference;
  }
  const float match =
      std::isfinite(matchWidthOrHeight) ? std::clamp(matchWidthOrHeight, 0.f, 1.f) : 0.5f;
  g.scale = ScaleFactorFor(g.screen, reference, match);
  g.size = g.screen / g.scale;
  geometryInputs_ = in;
  geometryKnown_ = true;
  return g;
}

float Canvas::scaleFactor() const {
  return renderMode == CanvasRenderMode::WorldSpace ? 1.0f : ComputeGeometry().scale;
}

Vec2 Canvas::size() const {
  return rectTransform().rect().size();
}

RectTransform& Canvas::rectTransform() const {
  // Kept until a component is added to or removed from the node.
  const Node& n = node();
  if (rect_ && n.componentRevision() == rectRevision_ && !rect_->destroyed()) return *rect_;
  RectTransform* rt = n.GetComponent<RectTransform>();
  if (!rt) rt = node().AddComponent<RectTransform>();  // before Awake, or removed by code
  rect_ = rt;
  rectRevision_ = n.componentRevision();
  return *rt;
}

const Mat4& Canvas::ScreenFromWorld() const {
  const Geometry& g = ComputeGeometry();
  const uint32_t stamp = node().placementStamp();
  if (stamp != screenFromWorldStamp_ || g.screen != screenFromWorldGeometry_.screen ||
      g.scale != screenFromWorldGeometry_.scale) {
    const Mat4 canvasToScreen = glm::scale(glm::translate(Mat4(1), Vec3(g.screen * 0.5f, 0)),
                                           Vec3(g.scale, g.scale, g.scale));
    screenFromWorld_ = canvasToScreen * node().worldToLocal();
    screenFromWorldStamp_ = node().placementStamp();
    screenFromWorldGeometry_ = g;
    screenFromWorldVersion_ = ++g_screenMatrixVersion;
  }
  return screenFromWorld_;
}

Vec2 Canvas::ScreenToCanvas(Vec2 screenPx) const {
  if (renderMode == CanvasRenderMode::WorldSpace) {
    Vec2 local{0};
    rectTransform().ScreenPointToLocal(screenPx, local);
    return local;
  }
  const Geometry g = ComputeGeometry();
  return (screenPx - g.screen * 0.5f) / g.scale;
}

Vec2 Canvas::CanvasToScreen(Vec2 canvasPoint) const {
  if (renderMode == CanvasRenderMode::WorldSpace) {
    const RectTransform& rt = rectTransform();
    rt.EnsureUpToDate();
    return rt.WorldToScreenNow(node().TransformPoint(Vec3(canvasPoint, 0)));
  }
  const Geometry g = ComputeGeometry();
  return canvasPoint * g.scale + g.screen * 0.5f;
}

// --- RectTransform ---

void RectTransform::Describe(TypeBuilder<RectTransform>& t) {
  t.Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Field("sizeDelta", &RectTransform::sizeDelta);
}
SY_COMPONENT(RectTransform);

void RectTransform::Awake() {
  EnsureUpToDate();
}

RectTransform* RectTransform::parentRect() const {
  Node* p = node().parent();
  if (!p) return nullptr;
  // Asked on every layout query: what the parent's list gave is kept until a component is added
  // to or removed from it (a destroyed one is skipped from the moment it is destroyed).
  if (p->handle() != parentNode_ || p->componentRevision() != parentRevision_ ||
      (parentRect_ && parentRect_->destroyed())) {
    parentRect_ = p->GetComponent<RectTransform>();
    parentNode_ = p->handle();
    parentRevision_ = p->componentRevision();
  }
  return parentRect_;
}

Canvas* RectTransform::OwnCanvas() const {
  const Node& n = node();
  if (n.componentRevision() != ownRevision_ || (ownCanvas_ && ownCanvas_->destroyed())) {
    ownCanvas_ = n.GetComponent<Canvas>();
    ownRevision_ = n.componentRevision();
  }
  return ownCanvas_;
}

void RectTransform::EnsureUpToDate() const {
  const RectTransform* parent = parentRect();
  if (parent) parent->EnsureUpToDate();
  Refresh(parent);
}

bool RectTransform::UnchangedUnder(const RectTransform& parent) const {
  return computed_ && placedUnder_ == parent.handle() && inputs_.parentStamp == parent.stamp_ &&
         SameFields() && SameBits(Vec2(node().localPosition()), writtenLocal_);
}

bool RectTransform::UnchangedAtRoot() const {
  const Canvas* canvas = inputs_.canvas;
  if (!computed_ || !canvas || placedUnder_.serial != 0 || OwnCanvas() != canvas ||
      canvas->renderMode != inputs_.mode)
    return false;
  if (inputs_.mode == CanvasRenderMode::ScreenSpaceOverlay) {
    const Canvas::Geometry& g = canvas->ComputeGeometry();
    if (g.size != inputs_.canvasSize || g.scale != inputs_.canvasScale) return false;
  }
  return SameFields();
}

bool RectTransform::SameFields() const {
  return SameBits(inputs_.anchorMin, anchorMin) && SameBits(inputs_.anchorMax, anchorMax) &&
         SameBits(inputs_.pivot, pivot) && SameBits(inputs_.sizeDelta, sizeDelta) &&
         SameBits(inputs_.anchoredPosition, anchoredPosition);
}

void RectTransform::Refresh(const RectTransform* parent) const {
  // The common cases, without gathering the inputs: the fields, the parent's layout (or the
  // own canvas) and the node's placement as this rect last left them.
  if (parent ? UnchangedUnder(*parent) : UnchangedAtRoot()) return;
  Inputs in;
  in.anchorMin = anchorMin;
  in.anchorMax = anchorMax;
  in.pivot = pivot;
  in.sizeDelta = sizeDelta;
  in.anchoredPosition = anchoredPosition;
  Canvas* ownCanvas = nullptr;
  Canvas::Geometry geometry;
  if (parent) {
    in.parentStamp = parent->stamp_;
  } else if ((ownCanvas = OwnCanvas())) {
    in.canvas = ownCanvas;
    in.mode = ownCanvas->renderMode;
    if (in.mode == CanvasRenderMode::ScreenSpaceOverlay) {
      geometry = ownCanvas->ComputeGeometry();
      in.canvasSize = geometry.size;
      in.canvasScale = geometry.scale;
    }
  }

  Node& n = node();
  // Code or a tween moved the node since layout placed it: the move becomes
  // the new anchoredPosition, unless the field itself was changed (it wins).
  const bool placedHere = parent && placedUnder_ == parent->handle();
  if (placedHere && computed_ && in.anchoredPosition == inputs_.anchoredPosition) {
    const Vec2 local(n.localPosition());
    if (local != writtenLocal_) {
      const Vec2 moved = local - anchorReference_;
      const_cast<RectTransform*>(this)->anchoredPosition = moved;
      in.anchoredPosition = moved;
    }
  }
  if (computed_ && in == inputs_ && (!parent || placedHere)) return;

  // Re-parented while keeping its world placement: keep that placement.
  const bool keepMovedNode = parent && !placedHere && placedUnder_.serial != 0 &&
                             in.anchoredPosition == inputs_.anchoredPosition &&
                             Vec2(n.localPosition()) != writtenLocal_;
  inputs_ = in;
  computed_ = true;
  stamp_ = ++g_layoutStamp;
  rootCanvas_ = parent ? parent->rootCanvas_ : ownCanvas;

  if (parent) {
    const UIRect& p = parent->rect_;
    const Vec2 a0 = p.min() + p.size() * anchorMin;
    const Vec2 a1 = p.min() + p.size() * anchorMax;
    const Vec2 size = (a1 - a0) + sizeDelta;
    rect_ = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
    anchorReference_ = a0 + (a1 - a0) * pivot;
    if (keepMovedNode) {
      const_cast<RectTransform*>(this)->anchoredPosition =
          Vec2(n.localPosition()) - anchorReference_;
      inputs_.anchoredPosition = anchoredPosition;
    }
    const Vec2 local = anchorReference_ + anchoredPosition;
    if (Vec2(n.localPosition()) != local) n.SetLocalPosition({local, n.localPosition().z});
    writtenLocal_ = Vec2(n.localPosition());
    placedUnder_ = parent->handle();
    return;
  }
  placedUnder_ = {};
  if (ownCanvas && in.mode == CanvasRenderMode::ScreenSpaceOverlay) {
    // The overlay covers the screen, centred, whatever its fields say.
    rect_ = {-geometry.size.x * 0.5f, -geometry.size.y * 0.5f, geometry.size.x, geometry.size.y};
    const Vec3 centre(geometry.screen * 0.5f, 0);
    const Vec3 scale(geometry.scale);
    if (n.localPosition() != centre) n.SetLocalPosition(centre);
    if (n.localScale() != scale) n.SetLocalScale(scale);
    if (n.localRotation() != Quat(1, 0, 0, 0)) n.SetLocalRotation(Quat(1, 0, 0, 0));
    return;
  }
  // A world-space canvas, or a rect tree without a canvas: sized by its fields
  // and placed by its node.
  rect_ = {-pivot.x * sizeDelta.x, -pivot.y * sizeDelta.y, sizeDelta.x, sizeDelta.y};
}

const UIRect& RectTransform::rect() const {
  EnsureUpToDate();
  return rect_;
}

Canvas* RectTransform::canvas() const {
  EnsureUpToDate();
  return rootCanvas_;
}

RectTransform::CanvasAndSize RectTransform::canvasWithSize() const {
  EnsureUpToDate();
  if (!rootCanvas_) return {};
  // The root of the chain just laid out is the canvas's own rect.
  return {rootCanvas_, rootCanvas_->rectTransform().rect_.size()};
}

uint64_t RectTransform::layoutStamp() const {
  EnsureUpToDate();
  return stamp_;
}

void RectTransform::GetWorldCorners(std::array<Vec3, 4>& out) const {
  EnsureUpToDate();
  const Mat4& m = node().localToWorld();
  const UIRect& r = rect_;
  const Vec2 local[4] = {r.min(), {r.x, r.y + r.height}, r.max(), {r.x + r.width, r.y}};
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = Vec3(m * Vec4(local[i], 0, 1));
}

Vec2 RectTransform::WorldToScreenNow(Vec3 world) const {
  if (rootCanvas_ && rootCanvas_->renderMode == CanvasRenderMode::WorldSpace) {
    if (const Camera* camera = Camera::Main(node().world()))
      return Vec2(camera->WorldToScreenPoint(world));
    return {world.x, world.y};
  }
  if (rootCanvas_) return Apply2D(rootCanvas_->ScreenFromWorld(), {world.x, world.y});
  return {world.x, world.y};
}

UIRect RectTransform::GetScreenRect() const {
  std::array<Vec3, 4> corners;
  GetWorldCorners(corners);
  Vec2 lo(INFINITY), hi(-INFINITY);
  for (const Vec3& c : corners) {
    const Vec2 s = WorldToScreenNow(c);
    lo = glm::min(lo, s);
    hi = glm::max(hi, s);
  }
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

bool RectTransform::ScreenPointToLocalNow(Vec2 screenPx, Vec2& local) const {
  if (rootCanvas_ && rootCanvas_->renderMode == CanvasRenderMode::WorldSpace)
    return WorldPlanePoint(node(), screenPx, local);
  const Mat4& world = node().localToWorld();
  if (!rootCanvas_) return Invert2D(world, screenPx, local);
  // The joystick asks every frame: the product is kept while neither matrix changed (the
  // placement is settled by the read above, so a parent's move shows in the stamp).
  const Mat4& screenFromWorld = rootCanvas_->ScreenFromWorld();
  if (rootCanvas_->screenFromWorldVersion_ != screenFromLocalVersion_ ||
      node().placementStamp() != screenFromLocalStamp_) {
    screenFromLocal_ = screenFromWorld * world;
    screenFromLocalVersion_ = rootCanvas_->screenFromWorldVersion_;
    screenFromLocalStamp_ = node().placementStamp();
  }
  return Invert2D(screenFromLocal_, screenPx, local);
}

bool RectTransform::LocalToScreenMatrix(Mat4& out) const {
  EnsureUpToDate();
  if (rootCanvas_ && rootCanvas_->renderMode == CanvasRenderMode::WorldSpace) return false;
  out =
      rootCanvas_ ? rootCanvas_->ScreenFromWorld() * node().localToWorld() : node().localToWorld();
  return true;
}

bool RectTransform::ScreenPointToLocal(Vec2 screenPx, Vec2& local) const {
  EnsureUpToDate();
  return ScreenPointToLocalNow(screenPx, local);
}

bool RectTransform::RectangleContainsScreenPoint(Vec2 screenPx) const {
  Vec2 local;
  return ScreenPointToLocal(screenPx, local) && rect_.Contains(local);
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  const int i = axis == Axis::Horizontal ? 0 : 1;
  const float stretch = anchorMax[i] - anchorMin[i];
  // Unstretched on this axis the size is the delta: no need to lay out the parents (labels
  // call this every physics step).
  if (stretch == 0.0f) {
    sizeDelta[i] = size;
    return;
  }
  const RectTransform* parent = parentRect();
  const float parentSize = parent ? parent->rect().size()[i] : 0.0f;
  sizeDelta[i] = size - parentSize * stretch;
}

void RectTransform::SetRectInParent(Vec2 min, Vec2 size) {
  const RectTransform* parent = parentRect();
  const UIRect p = parent ? parent->rect() : UIRect{};
  const Vec2 a0 = p.min() + p.size() * anchorMin;
  const Vec2 a1 = p.min() + p.size() * anchorMax;
  sizeDelta = size - (a1 - a0);
  anchoredPosition = min + size * pivot - (a0 + (a1 - a0) * pivot);
}

}  // namespace sy
