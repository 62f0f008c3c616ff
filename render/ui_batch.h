#pragma once
// Batched 2D quads for the UI pass. Positions are clip-space, so screen
// overlays and world-space labels share one vertex format; shapes (plain
// rect, circle, rounded rect, ring), glyph coverage, textures and radial
// fills are chosen per vertex, so a whole canvas is usually one draw call —
// a new call starts only when a quad needs a different texture.
#include <array>
#include <string>
#include <vector>

#include "engine/math.h"
#include "render/gl_objects.h"

namespace sy::render {

enum class QuadKind : int {
  Textured = 0,  // colour x texture
  Glyph = 1,     // colour, alpha x the atlas's coverage
  Plain = 2,     // colour
  Circle = 3,    // ellipse filling the rect
  Rounded = 4,   // rect with rounded corners of `radius`
  Ring = 5,      // ellipse outline of width `radius`
};

struct UiQuad {
  // Corners in clip space: bottom-left, top-left, top-right, bottom-right.
  std::array<Vec4, 4> corners;
  Vec2 uvMin{0, 0}, uvMax{1, 1};  // uv at bottom-left and top-right
  Color color;
  QuadKind kind = QuadKind::Plain;
  // The shape's rect: half size in its own units, and where the quad's
  // bottom-left and top-right corners lie relative to the shape's centre (a
  // filled part of a shape covers only some of it).
  Vec2 halfSize{1, 1};
  Vec2 localMin{-1, -1}, localMax{1, 1};
  float radius = 0;  // Rounded: corner radius; Ring: width (own units)
  // Radial fill: fraction shown (< 0: no radial fill), start angle in turns
  // clockwise from the top, and direction.
  float radialFill = -1;
  float radialStart = 0;
  bool clockwise = true;
  GLuint texture = 0;  // Textured and Glyph quads
};

class UiBatch {
 public:
  bool Create(std::string* error);
  void Begin();
  void Add(const UiQuad& quad);
  // Draws what is queued; returns the draw calls issued.
  int Flush();

 private:
  struct Vertex {
    Vec4 clip;
    Vec2 uv;
    Vec4 color;
    Vec2 local;  // position inside the rect, own units, origin at its centre
    Vec2 half;
    Vec4 params;  // kind, radius, radial fill, start (+10 when counter-clockwise)
  };
  gl::Program program_;
  gl::VertexArray vao_;
  gl::Buffer vertices_;
  gl::Buffer indices_;
  size_t vertexCapacity_ = 0;
  size_t indexCapacity_ = 0;
  std::vector<Vertex> pending_;
  GLuint pendingTexture_ = 0;
  GLint textureUniform_ = -1;
};

}  // namespace sy::render
