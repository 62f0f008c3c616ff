/*
 * Draws every UI canvas on top of the rendered scene. Draw sets the GL state and visits the
 * canvases in order; DrawTree walks each one and works out a clip matrix per node, and DrawImage
 * and DrawText turn components into quads that pass through AddRect or straight on to the batch.
 * Per-canvas and per-node values such as `depthPull_`, `greyed_` and `tints_` travel in members,
 * so they must be set before the draw methods run. Quads are only queued at first, so the batch is
 * flushed before depth testing is switched or the glyph atlas is reset.
 */
#include "render/ui_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/render_components.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "render/texture_cache.h"

namespace sy::render {
namespace {

Color Multiply(Color a, Color b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// Turns clockwise from the top where a radial fill starts, per fill origin
// (0 bottom, 1 right, 2 top, 3 left).
float RadialStart(int origin) {
  // Clockwise from the top, the right edge is a quarter turn and the left three quarters. Any
  // unlisted origin counts as bottom, half a turn.
  switch (origin) {
    case 1:
      return 0.25f;
    case 2:
      return 0.f;
    case 3:
      return 0.75f;
    default:
      return 0.5f;
  }
}

}  // namespace

std::unique_ptr<UiRenderer> UiRenderer::Create(TextureCache& textures, std::string* error) {
  std::unique_ptr<UiRenderer> r(new UiRenderer(textures));
  if (!r->batch_.Create(error)) return nullptr;
  r->atlas_.Create();
  return r;
}

UiRenderer::~UiRenderer() = default;

std::string UiRenderer::SpritePath(const std::string& sprite) {
  // "coin" becomes "sprites/coin.png", while "ui/coin.png" is used as it stands.
  if (std::filesystem::path(sprite).has_extension()) return sprite;
  return "sprites/" + sprite + ".png";
}

int UiRenderer::Draw(World& world, const Camera* camera, int width, int height) {
  UISystem* ui = world.FindSystem<UISystem>();
  if (!ui) return 0;
  // Layout comes first because everything below reads the rectangles it settles.
  ui->UpdateLayout();
  const std::vector<Canvas*>& canvases = ui->CanvasesInDrawOrder();
  if (canvases.empty()) return 0;

  // At least one pixel each way, so neither the aspect ratio nor the orthographic matrix divides
  // by zero for an empty window.
  viewport_ = {static_cast<float>(std::max(width, 1)), static_cast<float>(std::max(height, 1))};
  screenToClip_ = glm::ortho(0.f, viewport_.x, 0.f, viewport_.y, -1.f, 1.f);
  hasCamera_ = camera != nullptr;
  if (camera) {
    const Mat4 projection = camera->ProjectionMatrix(viewport_.x / viewport_.y);
    viewProj_ = projection * camera->ViewMatrix();
    // These two terms are all AddRect needs to recompute depth: for a point at eye depth d, a
    // perspective projection gives -scale + offset / d.
    depthScale_ = projection[2][2];
    depthOffset_ = projection[3][2];
    nearClip_ = camera->nearClip;
  }
  drawCalls_ = 0;

  glViewport(0, 0, width, height);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha has its own factors so that coverage adds up: a half-transparent quad over alpha 0
  // leaves 0.5, where the colour factors would leave 0.25.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // Labels in the scene are hidden by what stands in front of them; they
  // never hide anything themselves (the HUD drawn later must not be cut).
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_LEQUAL);
  bool depthTested = false;
  glDisable(GL_DEPTH_TEST);
  batch_.Begin();
  for (Canvas* canvas : canvases) {
    const bool inScene = hasCamera_ && canvas->renderMode == CanvasRenderMode::WorldSpace;
    if (inScene != depthTested) {
      // Queued quads are drawn with the state in force at the flush, so those of the previous
      // canvas must go out before the depth test changes.
      drawCalls_ += batch_.Flush();
      depthTested = inScene;
      if (inScene)
        glEnable(GL_DEPTH_TEST);
      else
        glDisable(GL_DEPTH_TEST);
    }
    depthPull_ = inScene ? DepthPull(*canvas) : 0.f;
    DrawTree(canvas->node());
  }
  drawCalls_ += batch_.Flush();
  glDisable(GL_DEPTH_TEST);
  // Depth writes must come back on, since a masked depth buffer ignores glClear as well.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  return drawCalls_;
}

// Adds half the canvas's larger world-space side to the fixed pull. A 200 x 50 canvas scaled by
// 0.01 measures 2 x 0.5, which adds 1.
float UiRenderer::DepthPull(const Canvas& canvas) const {
  const Mat4& m = canvas.node().localToWorld();
  const Vec2 size = canvas.rectTransform().rect().size();
  const float extent = std::max(size.x * glm::length(Vec3(m[0])), size.y * glm::length(Vec3(m[1])));
  return kLabelDepthPull + 0.5f * extent;
}

// Walks the tree twice: first to gather button tints, then to draw. A single pass would miss the
// tint of a button that comes after its image.
void UiRenderer::DrawTree(Node& root) {
  // Buttons tint the image they target, wherever it is in the tree.
  tints_.clear();
  stack_.assign(1, &root);
  while (!stack_.empty()) {
    Node* n = stack_.back();
    stack_.pop_back();
    if (!n->activeInHierarchy()) continue;
    for (int i = 0; i < n->componentCount(); ++i)
      if (const auto* b = dynamic_cast<const Button*>(n->componentAt(i));
          b && !b->destroyed() && b->enabled())
        if (const Image* image = b->graphic()) tints_.emplace_back(image, b->CurrentTint());
    stack_.insert(stack_.end(), n->children().begin(), n->children().end());
  }

  drawStack_.assign(1, {&root, false});
  while (!drawStack_.empty()) {
    auto [n, greyed] = drawStack_.back();
    drawStack_.pop_back();
    if (!n->activeInHierarchy()) continue;
    // Greying is inherited: the flag goes onto the stack with each child, and the member copy is
    // what DrawImage and DrawText read.
    greyed_ = greyed = greyed || HoldsDisabledButton(*n);
    if (const RectTransform* rt = n->GetComponent<RectTransform>()) {
      Mat4 toClip;
      Mat4 toScreen;
      bool drawable = true;
      bool overlay = false;
      float pixelsPerUnit = 1;
      if (rt->LocalToScreenMatrix(toScreen)) {
        toClip = screenToClip_ * toScreen;
        // The length of the matrix's first column is the number of screen pixels that one local
        // unit spans.
        pixelsPerUnit = glm::length(Vec3(toScreen[0]));
        overlay = true;
      } else if (hasCamera_) {
        // World-space canvas: through the camera. Text is rasterised at the
        // size one unit covers at the rect's centre.
        toClip = viewProj_ * n->localToWorld();
        const Vec2 c = rt->rect().center();
        // The centre and a point one unit to its right; their distance on screen gives the text
        // scale.
        const Vec4 a = toClip * Vec4(c, 0, 1), b = toClip * Vec4(c.x + 1, c.y, 0, 1);
        if (a.w > 1e-5f && b.w > 1e-5f) {
          // Normalised coordinates span 2 across the viewport, hence the half: a difference of
          // 0.01 at 1920 pixels wide is 9.6 pixels.
          const Vec2 pa = Vec2(a) / a.w * 0.5f * viewport_, pb = Vec2(b) / b.w * 0.5f * viewport_;
          pixelsPerUnit = glm::length(pb - pa);
        } else {
          drawable = false;  // behind the camera
        }
      } else {
        drawable = false;
      }
      if (drawable) {
        for (int i = 0; i < n->componentCount(); ++i) {
          Component* c = n->componentAt(i);
          if (c->destroyed() || !c->enabled()) continue;
          if (const auto* image = dynamic_cast<const Image*>(c))
            DrawImage(*image, toClip);
          else if (const auto* text = dynamic_cast<const Text*>(c))
            DrawText(*text, toClip, pixelsPerUnit, overlay ? &toScreen : nullptr);
        }
      }
    }
    // Pushed in reverse so the first child is popped first. Parents are drawn before their
    // children, and later siblings cover earlier ones.
    for (auto c = n->children().rbegin(); c != n->children().rend(); ++c)
      drawStack_.emplace_back(*c, greyed);
  }
  greyed_ = false;
}

// Expects the corner order bottom-left, top-left, top-right, bottom-right, the same order in which
// UiBatch assigns uv and local coordinates.
void UiRenderer::AddRect(const Mat4& toClip, Vec2 min, Vec2 max, UiQuad quad) {
  quad.corners = {toClip * Vec4(min.x, min.y, 0, 1), toClip * Vec4(min.x, max.y, 0, 1),
                  toClip * Vec4(max.x, max.y, 0, 1), toClip * Vec4(max.x, min.y, 0, 1)};
  // A label in the scene is depth-tested as if it stood `depthPull_` units
  // nearer the camera (never past the near plane), so the object it belongs
  // to (a car under its load label, a sign's own post) does not cut it; only
  // things clearly in front hide it. Only depth changes, not where it shows.
  if (depthPull_ > 0)
    for (Vec4& c : quad.corners) {
      // A corner at or behind the eye has no usable depth to divide by and is left unchanged.
      if (c.w <= 0) continue;
      // For a perspective camera, clip w is the eye depth. Stopping just beyond the near plane
      // keeps the pulled corner from being clipped.
      const float eyeDepth = std::max(c.w - depthPull_, nearClip_ * 1.001f);
      // Multiplied by the untouched w because GL divides by it later. With scale -2 and offset -3,
      // eye depth 3 gives a normalised depth of 1 and eye depth 1 gives -1.
      c.z = (-depthScale_ + depthOffset_ / eyeDepth) * c.w;
    }
  batch_.Add(quad);
}

void UiRenderer::DrawImage(const Image& image, const Mat4& toClip) {
  const RectTransform* rt = image.rectTransform();
  const UIRect rect = rt->rect();
  if (rect.width <= 0 || rect.height <= 0) return;
  Color color = image.color;
  // There is no early exit, so an image targeted by several buttons takes the product of all their
  // tints.
  for (const auto& [target, tint] : tints_)
    if (target == &image) color = Multiply(color, tint);
  if (greyed_) color = DisabledLook(color);
  if (color.a <= 0) return;

  UiQuad q;
  q.color = color;
  q.halfSize = rect.size() * 0.5f;
  const Vec2 centre = rect.center();
  const float smaller = std::min(rect.width, rect.height);
  // Without a border of its own, a shape uses a quarter of its smaller side: 10 for a 40 x 100
  // rect.
  const float border = image.border > 0 ? image.border : smaller * 0.25f;
  const TextureCache::Entry* sprite = nullptr;
  if (image.sprite.empty()) {
    q.kind = QuadKind::Plain;
  } else if (image.sprite == "circle") {
    q.kind = QuadKind::Circle;
  } else if (image.sprite == "ring") {
    q.kind = QuadKind::Ring;
    q.radius = border;
  } else if (image.sprite == "rounded") {
    q.kind = QuadKind::Rounded;
    q.radius = border;
  } else {
    // Sprites are remembered by name, which skips building the path on later frames. The stored
    // pointer relies on TextureCache keeping its entries in place.
    auto it = sprites_.find(image.sprite);
    if (it == sprites_.end())
      it = sprites_.emplace(image.sprite, &textures_.Find(SpritePath(image.sprite))).first;
    sprite = it->second;
    // A sprite that failed to load falls back to a plain rectangle in the image's colour.
    q.kind = sprite->texture ? QuadKind::Textured : QuadKind::Plain;
    q.texture = sprite->texture.id();
  }

  if (image.type == ImageType::Sliced && q.kind == QuadKind::Textured && image.border > 0 &&
      sprite->width > 0 && sprite->height > 0) {
    // Nine parts: corners keep `border` canvas units, the rest stretches.
    const float b = std::min(image.border, smaller * 0.5f);
    // A rect 100 wide with a border of 10 is cut at 0, 10, 90 and 100. The border is capped at
    // half the smaller side, so opposite corners cannot overlap.
    const float xs[4] = {rect.x, rect.x + b, rect.x + rect.width - b, rect.x + rect.width};
    const float ys[4] = {rect.y, rect.y + b, rect.y + rect.height - b, rect.y + rect.height};
    // One canvas unit of border takes one texel of the sprite: 16 units on a sprite 64 wide give u
    // = 0.25.
    const float bu = std::min(b / static_cast<float>(sprite->width), 0.5f);
    const float bv = std::min(b / static_cast<float>(sprite->height), 0.5f);
    const float us[4] = {0, bu, 1 - bu, 1}, vs[4] = {0, bv, 1 - bv, 1};
    for (int yi = 0; yi < 3; ++yi)
      for (int xi = 0; xi < 3; ++xi) {
        q.uvMin = {us[xi], vs[yi]};
        q.uvMax = {us[xi + 1], vs[yi + 1]};
        q.localMin = Vec2(xs[xi], ys[yi]) - centre;
        q.localMax = Vec2(xs[xi + 1], ys[yi + 1]) - centre;
        AddRect(toClip, {xs[xi], ys[yi]}, {xs[xi + 1], ys[yi + 1]}, q);
      }
    return;
  }

  UIRect part = rect;
  if (image.type == ImageType::Filled) {
    if (image.fillMethod == FillMethod::Radial360) {
      // A radial fill keeps the full quad, and the fragment shader discards the pixels outside the
      // sector.
      q.radialFill = image.fill();
      q.radialStart = RadialStart(image.fillOrigin);
      q.clockwise = image.fillClockwise;
      if (q.radialFill <= 0) return;
    } else {
      part = image.FilledRect();
      if (part.width <= 0 || part.height <= 0) return;
    }
  }
  // A partial fill crops the image instead of squeezing it: 50 of 200 units leave uvMax.x at 0.25.
  // The size is above zero here because empty rects returned earlier.
  q.uvMin = (part.min() - rect.min()) / rect.size();
  q.uvMax = (part.max() - rect.min()) / rect.size();
  // Measured from the centre of the whole rect, not of the part, so a partly filled circle or
  // rounded rect is cut off and does not change shape.
  q.localMin = part.min() - centre;
  q.localMax = part.max() - centre;
  AddRect(toClip, part.min(), part.max(), q);
}

void UiRenderer::DrawText(const Text& text, const Mat4& toClip, float pixelsPerUnit,
                          const Mat4* toScreen) {
  // The negated comparison rejects a NaN size too.
  if (text.text.empty() || !(text.fontSize > 0) || text.color.a <= 0) return;
  const Font& font = text.GetFont();
  text.Layout(lines_);
  const float size = text.fontSize;
  // Glyphs are rasterised near their size on screen: font size 20 at 1.5 pixels per unit gives 30,
  // and each bitmap pixel then covers 20/30 of a unit. Past the maximum size, the bitmap is
  // stretched.
  const int pixelSize =
      std::clamp(static_cast<int>(std::lround(size * pixelsPerUnit)), 1, GlyphAtlas::kMaxPixelSize);
  // Own units per glyph-bitmap pixel.
  const float k = size / static_cast<float>(pixelSize);
  constexpr float kAtlas = static_cast<float>(GlyphAtlas::kSize);

  // Queues the whole text once, shifted by `offset`; it runs once for the fill and eight more
  // times for an outline.
  const auto pass = [&](Vec2 offset, Color color) {
    UiQuad q;
    q.kind = QuadKind::Glyph;
    q.texture = atlas_.texture();
    q.color = color;
    for (const TextLine& line : lines_) {
      const std::string_view s =
          std::string_view(text.text).substr(line.begin, line.end - line.begin);
      Vec2 pen = line.origin + offset;
      uint32_t previous = 0;
      // The loop has no increment of its own and depends on NextCodepoint moving `pos` forward.
      for (size_t pos = 0; pos < s.size();) {
        const uint32_t cp = NextCodepoint(s, pos);
        if (cp == '\r') continue;
        if (previous) pen.x += font.Kerning(previous, cp, size);
        const AtlasGlyph* g = atlas_.Find(font, cp, pixelSize);
        if (!g) {
          // Atlas full: draw what uses it, then start it over.
          drawCalls_ += batch_.Flush();
          // Safe only after the flush above, since queued quads still point at the atlas cells
          // being reused. If the second lookup fails too, the glyph is left out but the pen still
          // advances.
          atlas_.Reset();
          g = atlas_.Find(font, cp, pixelSize);
        }
        if (g && g->width > 0) {
          Vec2 min{pen.x + static_cast<float>(g->left) * k,
                   pen.y - static_cast<float>(g->top + g->height) * k};
          // On an unrotated overlay, glyph bitmaps land on whole pixels: crisp.
          if (toScreen && (*toScreen)[0][1] == 0 && (*toScreen)[1][0] == 0) {
            // Rounding is done in screen space and then undone: with scale 1 and offset 0.5, x =
            // 10.3 lies at 10.8, rounds to 11 and comes back as 10.5. A zero scale is skipped
            // because it cannot be inverted.
            const Vec2 scale{(*toScreen)[0][0], (*toScreen)[1][1]};
            const Vec2 offset{(*toScreen)[3][0], (*toScreen)[3][1]};
            if (scale.x != 0 && scale.y != 0)
              min = (glm::round(min * scale + offset) - offset) / scale;
          }
          const Vec2 max{min.x + static_cast<float>(g->width) * k,
                         pen.y - static_cast<float>(g->top) * k};
          // Glyph rows run downward in the atlas, so the quad's bottom edge takes the larger v.
          q.uvMin = {static_cast<float>(g->x) / kAtlas,
                     static_cast<float>(g->y + g->height) / kAtlas};
          q.uvMax = {static_cast<float>(g->x + g->width) / kAtlas,
                     static_cast<float>(g->y) / kAtlas};
          q.halfSize = (max - min) * 0.5f;
          q.localMin = -q.halfSize;
          q.localMax = q.halfSize;
          AddRect(toClip, min, max, q);
        }
        // The pen moves by the exact advance, not by the snapped position, so rounding does not
        // build up along the line.
        pen.x += font.Advance(cp, size);
        previous = cp;
      }
    }
  };
  if (text.outlineWidth > 0 && text.outlineColor.a > 0) {
    const float w = text.outlineWidth;
    // Diagonal copies are shortened to lie as far out as the straight ones: a width of 2 gives
    // about 1.414 on each axis.
    const float d = w * 0.7071f;
    Color outline = greyed_ ? DisabledLook(text.outlineColor) : text.outlineColor;
    // Lets the outline fade together with the text.
    outline.a *= text.color.a;
    const Vec2 offsets[8] = {{w, 0}, {-w, 0}, {0, w}, {0, -w}, {d, d}, {-d, d}, {d, -d}, {-d, -d}};
    for (Vec2 o : offsets) pass(o, outline);
  }
  // Comes last so that the fill covers the inner part of the outline copies.
  pass({0, 0}, greyed_ ? DisabledLook(text.color) : text.color);
}

}  // namespace sy::render
