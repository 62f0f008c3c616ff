#pragma once
// The UI pass: every active canvas of the world's UISystem, in draw order,
// over the 3D scene. Images are coloured or textured rects (Simple, Sliced,
// Filled horizontally, vertically or radially), tinted by the Button that
// targets them; texts are glyph quads from the atlas with an optional
// outline. World-space canvases are drawn through the camera, depth-tested
// against the scene a little nearer than they stand: a label in the open
// stays whole over its own object, one behind a building is hidden.
//
// Sprites: "" is a plain rect; "circle", "ring" and "rounded" are shapes
// drawn exactly at any size (ring width and corner radius: the image's
// `border`, else a quarter of the smaller side); any other name is a PNG under
// the asset folder ("coin" reads sprites/coin.png, "ui/coin.png" as given).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/math.h"
#include "engine/ui_graphics.h"
#include "render/glyph_atlas.h"
#include "render/texture_cache.h"
#include "render/ui_batch.h"

namespace sy {
class World;
class Camera;
class Canvas;
class Node;
}  // namespace sy

namespace sy::render {

class UiRenderer {
 public:
  // World units a label is brought nearer the camera for its depth test, on
  // top of half its own size.
  static constexpr float kLabelDepthPull = 1.f;

  using Log = std::function<void(const std::string&)>;
  static std::unique_ptr<UiRenderer> Create(TextureCache& textures, std::string* error);
  ~UiRenderer();

  // Draws the world's UI over a `width` x `height` viewport; returns the
  // number of draw calls.
  int Draw(World& world, const Camera* camera, int width, int height);

  // Where a sprite name is looked up under the asset folder.
  static std::string SpritePath(const std::string& sprite);

 private:
  explicit UiRenderer(TextureCache& textures) : textures_(textures) {}
  // How much nearer a world-space canvas is depth-tested: kLabelDepthPull
  // plus half its size.
  float DepthPull(const Canvas& canvas) const;
  void DrawTree(Node& root);
  void DrawImage(const Image& image, const Mat4& toClip);
  // `toScreen` is set for overlay canvases, whose glyphs snap to pixels.
  void DrawText(const Text& text, const Mat4& toClip, float pixelsPerUnit, const Mat4* toScreen);
  void AddRect(const Mat4& toClip, Vec2 min, Vec2 max, UiQuad quad);

  TextureCache& textures_;
  UiBatch batch_;
  GlyphAtlas atlas_;
  Mat4 screenToClip_{1};
  Mat4 viewProj_{1};
  // The projection's depth row and near plane, for the labels' depth pull.
  float depthScale_ = -1, depthOffset_ = 0, nearClip_ = 0.3f;
  float depthPull_ = 0;  // of the canvas being drawn; 0 for overlays
  bool hasCamera_ = false;
  Vec2 viewport_{1, 1};
  int drawCalls_ = 0;
  // Reused every frame.
  std::vector<Node*> stack_;
  std::vector<std::pair<Node*, bool>> drawStack_;  // node, under a disabled button
  bool greyed_ = false;                            // the node being drawn is
  std::vector<std::pair<const Image*, Color>> tints_;
  // Sprite name to its texture entry, so a frame builds no path strings.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, const TextureCache::Entry*, NameHash, std::equal_to<>> sprites_;
  std::vector<TextLine> lines_;
};

}  // namespace sy::render
