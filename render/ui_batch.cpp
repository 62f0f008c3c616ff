/*
 * Queues quads as vertices on the CPU and draws them in order with one shader. Create must succeed
 * first; then Begin empties the queue, Add appends four vertices per quad, and Flush uploads and
 * draws. Add flushes by itself when a quad needs another texture, so GL state that affects drawing
 * must be set before quads are added and the queue flushed before that state changes.
 */
#include "render/ui_batch.h"

#include <string>

#include "render/shader.h"

namespace sy::render {
namespace {

// Positions arrive in clip space and keep their w, so uv and local coordinates interpolate with
// correct perspective on world-space quads.
constexpr const char* kVertex = R"(
layout(location = 0) in vec4 a_clip;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_local;
layout(location = 4) in vec2 a_half;
layout(location = 5) in vec4 a_params;
out vec2 v_uv;
out vec4 v_color;
out vec2 v_local;
out vec2 v_half;
out vec4 v_params;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  v_local = a_local;
  v_half = a_half;
  v_params = a_params;
  gl_Position = a_clip;
}
)";

// The kind numbers must match QuadKind. Parameters are equal at all four corners of a quad, so
// interpolation leaves them constant, and adding 0.5 guards the integer cast against rounding. In
// a radial fill, `t` is the number of turns from the start to this pixel: with start 0, clockwise
// and a fill of 0.3, a pixel due right has t = 0.25 and stays, one due left has 0.75 and is
// discarded.
constexpr const char* kFragment = R"(
precision highp float;
in vec2 v_uv;
in vec4 v_color;
in vec2 v_local;
in vec2 v_half;
in vec4 v_params;
uniform sampler2D u_texture;
out vec4 o_color;

const float kTau = 6.28318530718;

// Coverage from a signed distance (negative inside), antialiased over a pixel.
float Cover(float d) {
  float w = max(fwidth(d), 1e-4);
  return clamp(0.5 - d / w, 0.0, 1.0);
}

void main() {
  int kind = int(v_params.x + 0.5);
  vec4 c = v_color;
  if (kind == 0) {
    c *= texture(u_texture, v_uv);
  } else if (kind == 1) {
    c.a *= texture(u_texture, v_uv).r;
  } else if (kind == 3 || kind == 5) {
    // Ellipse distance, scaled to own units along the smaller half axis.
    float e = length(v_local / max(v_half, vec2(1e-4))) - 1.0;
    float d = e * min(v_half.x, v_half.y);
    float cover = Cover(d);
    if (kind == 5) cover *= 1.0 - Cover(d + v_params.y);
    c.a *= cover;
  } else if (kind == 4) {
    float r = min(v_params.y, min(v_half.x, v_half.y));
    vec2 q = abs(v_local) - (v_half - vec2(r));
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    c.a *= Cover(d);
  }
  if (v_params.z >= 0.0) {
    bool clockwise = v_params.w < 5.0;
    float start = clockwise ? v_params.w : v_params.w - 10.0;
    // Turns clockwise from the top.
    float a = atan(v_local.x, v_local.y) / kTau;
    float t = fract(clockwise ? a - start : start - a);
    if (t > v_params.z) discard;
  }
  if (c.a <= 0.0) discard;
  o_color = c;
}
)";

}  // namespace

bool UiBatch::Create(std::string* error) {
  program_ = gl::BuildProgram("UI shader", kVertex, kFragment, error);
  if (!program_) return false;
  textureUniform_ = glGetUniformLocation(program_.id(), "u_texture");
  vao_ = gl::MakeVertexArray();
  vertices_ = gl::MakeBuffer();
  indices_ = gl::MakeBuffer();
  glBindVertexArray(vao_.id());
  glBindBuffer(GL_ARRAY_BUFFER, vertices_.id());
  // The vertex array records this binding, so binding the array in Flush brings the index buffer
  // back with it.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_.id());
  const auto stride = static_cast<GLsizei>(sizeof(Vertex));
  // Each pointer call also captures the buffer bound to GL_ARRAY_BUFFER, which is why `vertices_`
  // is bound beforehand.
  const auto attribute = [&](GLuint index, GLint size, size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offset));
  };
  attribute(0, 4, offsetof(Vertex, clip));
  attribute(1, 2, offsetof(Vertex, uv));
  attribute(2, 4, offsetof(Vertex, color));
  attribute(3, 2, offsetof(Vertex, local));
  attribute(4, 2, offsetof(Vertex, half));
  attribute(5, 4, offsetof(Vertex, params));
  // Unbound so that later index buffer bindings elsewhere do not alter this array.
  glBindVertexArray(0);
  return true;
}

void UiBatch::Begin() {
  pending_.clear();
  pendingTexture_ = 0;
}

// Untextured quads join whatever batch is open, since their shader branches never sample the
// texture.
void UiBatch::Add(const UiQuad& q) {
  const bool needsTexture = q.kind == QuadKind::Textured || q.kind == QuadKind::Glyph;
  if (needsTexture && q.texture != pendingTexture_) {
    // Texture 0 means that only untextured quads are queued, and those can share the call with the
    // new texture.
    if (pendingTexture_ != 0) Flush();
    pendingTexture_ = q.texture;
  }
  const Vec4 color{q.color.r, q.color.g, q.color.b, q.color.a};
  // The direction is folded into the start angle: 0.25 stays 0.25 clockwise and becomes 10.25 the
  // other way. The shader splits the two at 5, so start angles must stay well below that.
  const Vec4 params{static_cast<float>(q.kind), q.radius, q.radialFill,
                    q.radialStart + (q.clockwise ? 0.f : 10.f)};
  const Vec2 uv[4] = {q.uvMin, {q.uvMin.x, q.uvMax.y}, q.uvMax, {q.uvMax.x, q.uvMin.y}};
  const Vec2 local[4] = {
      q.localMin, {q.localMin.x, q.localMax.y}, q.localMax, {q.localMax.x, q.localMin.y}};
  for (int i = 0; i < 4; ++i)
    pending_.push_back({q.corners[i], uv[i], color, local[i], q.halfSize, params});
}

// Leaves `pendingTexture_` as it is; a later texture change then meets an empty queue and issues
// no draw.
int UiBatch::Flush() {
  if (pending_.empty()) return 0;
  const size_t quads = pending_.size() / 4;
  glUseProgram(program_.id());
  glBindVertexArray(vao_.id());
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, pendingTexture_);
  glUniform1i(textureUniform_, 0);
  glBindBuffer(GL_ARRAY_BUFFER, vertices_.id());
  if (pending_.size() > vertexCapacity_)
    vertexCapacity_ = std::max(pending_.size(), vertexCapacity_ * 2);
  // Fresh storage on every flush lets the driver keep the old contents for draws still in progress
  // instead of waiting for them.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCapacity_ * sizeof(Vertex)), nullptr,
               GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(pending_.size() * sizeof(Vertex)),
                  pending_.data());
  // Indices never change, only grow: two triangles a quad.
  if (quads * 6 > indexCapacity_) {
    indexCapacity_ = std::max(quads * 6, indexCapacity_ * 2);
    std::vector<uint32_t> idx(indexCapacity_);
    for (size_t i = 0; i < indexCapacity_ / 6; ++i) {
      const auto v = static_cast<uint32_t>(i * 4);
      // Quad 1 gets 4, 5, 6 and 4, 6, 7, following the corner order that Add writes.
      const uint32_t tri[6] = {v, v + 1, v + 2, v, v + 2, v + 3};
      std::copy(tri, tri + 6, idx.begin() + static_cast<std::ptrdiff_t>(i * 6));
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_.id());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)),
                 idx.data(), GL_STATIC_DRAW);
  }
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT, nullptr);
  pending_.clear();
  return 1;
}

}  // namespace sy::render
