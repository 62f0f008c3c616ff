/*
 * Places instanced shapes on screen, lights them and supplies two kinds of shadow.
 * kInstancedVertexCommon has to precede kMeshVertex, kShadowVertex and kBlobVertex, which use its
 * inputs and functions. For shadow maps, kShadowVertex lays down depth as seen from the light and
 * kMeshFragment compares against it, so u_lightViewProj must be the same matrix in both passes.
 * For blobs, the blob pair writes darkness to the frame's alpha before the full-screen pair
 * applies it.
 */
#pragma once
// GLSL ES 3.0 bodies (the version line is added by BuildProgram) for the 3D
// passes: lit instanced meshes and the shadow map's depth pass.
namespace sy::render::shaders {

// Shared vertex inputs: per vertex 0-3, per instance 4-9 (model matrix
// columns, colour, uv offset/scale). Capsules rebuild round caps from `a_cap`.
inline constexpr const char* kInstancedVertexCommon = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in float a_cap;
layout(location = 4) in vec4 i_model0;
layout(location = 5) in vec4 i_model1;
layout(location = 6) in vec4 i_model2;
layout(location = 7) in vec4 i_model3;
layout(location = 8) in vec4 i_color;
layout(location = 9) in vec4 i_uv;

mat4 InstanceModel() { return mat4(i_model0, i_model1, i_model2, i_model3); }

vec3 InstanceScale(mat4 model) {
  return vec3(length(model[0].xyz), length(model[1].xyz), length(model[2].xyz));
}

// Local position; capsule caps keep a radius of half the smaller width.
vec3 ShapePosition(vec3 scale) {
  vec3 p = a_position;
  if (a_cap != 0.0) {
    float ry = min(0.5 * min(scale.x, scale.z) / max(scale.y, 1e-5), 0.5);
    p.y = a_cap * (0.5 - ry) + a_position.y * 2.0 * ry;
  }
  return p;
}
)";

// The scale is read from the lengths of the model's columns, so the model may rotate and scale but
// not shear; the 1e-6 floor avoids dividing by zero. FaceSize tests the untransformed normal: a
// box scaled (2, 1, 3) gives its top face (3, 2). SY_SHADOW_MAP must have the same value in
// kMeshFragment, which reads v_shadowPos when it is on.
inline constexpr const char* kMeshVertex = R"(
uniform mat4 u_viewProj;
uniform mat4 u_lightViewProj;
out vec3 v_normal;
out vec2 v_uv;
out vec2 v_faceUv;
out vec2 v_faceSize;
flat out vec4 v_color;
#if SY_SHADOW_MAP
out vec4 v_shadowPos;
#endif

// World size of the box face a vertex belongs to, along its uv axes (the
// face normal's next two axes, as the box mesh lays them out).
vec2 FaceSize(vec3 n, vec3 scale) {
  if (abs(n.x) > 0.5) return scale.yz;
  if (abs(n.y) > 0.5) return scale.zx;
  return scale.xy;
}

void main() {
  mat4 model = InstanceModel();
  vec3 scale = max(InstanceScale(model), vec3(1e-6));
  vec4 world = model * vec4(ShapePosition(scale), 1.0);
  // Inverse-transpose of rotation * scale; caps are true hemispheres, so
  // their normals only rotate.
  vec3 nScale = a_cap != 0.0 ? 1.0 / scale : 1.0 / (scale * scale);
  v_normal = mat3(model) * (a_normal * nScale);
  v_uv = a_uv * i_uv.zw + i_uv.xy;
  v_faceUv = a_uv;
  v_faceSize = FaceSize(a_normal, scale);
  v_color = i_color;
#if SY_SHADOW_MAP
  v_shadowPos = u_lightViewProj * world;
#endif
  gl_Position = u_viewProj * world;
}
)";

// u_toLight must be unit length, as only the normal is normalised here. Points outside the shadow
// map count as lit, and the depth bias grows from 0.0008 facing the light to 0.0028 edge-on, to
// keep surfaces from shadowing themselves. With white light and ambient 0.4, a top face turned to
// the light gets 0.4 + 0.6 = 1, and 0.4 in full shadow. A face whose smaller side is 0.5 has its
// edge band fade out between 0.0175 and 0.0375.
inline constexpr const char* kMeshFragment = R"(
precision highp float;
precision highp sampler2DShadow;
in vec3 v_normal;
in vec2 v_uv;
in vec2 v_faceUv;
in vec2 v_faceSize;
flat in vec4 v_color;
#if SY_SHADOW_MAP
in vec4 v_shadowPos;
#endif
uniform sampler2D u_texture;
uniform sampler2DShadow u_shadowMap;
uniform int u_hasTexture;
uniform float u_edgeShade;
uniform vec2 u_shadowTexel;
uniform vec3 u_toLight;
uniform vec3 u_lightColor;
uniform vec3 u_ambient;
out vec4 o_color;

#if SY_SHADOW_MAP
float ShadowFactor(float ndl) {
  vec3 p = v_shadowPos.xyz / v_shadowPos.w * 0.5 + 0.5;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  float bias = 0.0008 + 0.002 * (1.0 - ndl);
  float z = p.z - bias;
  // Four bilinear compare taps: a soft 3x3-texel edge.
  float sum = texture(u_shadowMap, vec3(p.xy + vec2(-0.75, -0.75) * u_shadowTexel, z));
  sum += texture(u_shadowMap, vec3(p.xy + vec2(0.75, -0.75) * u_shadowTexel, z));
  sum += texture(u_shadowMap, vec3(p.xy + vec2(-0.75, 0.75) * u_shadowTexel, z));
  sum += texture(u_shadowMap, vec3(p.xy + vec2(0.75, 0.75) * u_shadowTexel, z));
  return sum * 0.25;
}
#endif

void main() {
  vec3 n = normalize(v_normal);
  vec4 base = v_color;
  if (u_hasTexture == 1) base *= texture(u_texture, v_uv);
  float ndl = max(dot(n, u_toLight), 0.0);
#if SY_SHADOW_MAP
  float shadow = ShadowFactor(ndl);
#else
  float shadow = 1.0;
#endif
  vec3 ambient = u_ambient * (0.85 + 0.15 * n.y);
  // A fully lit face shows its palette colour; shade falls to the ambient.
  vec3 light = ambient + (vec3(1.0) - ambient) * u_lightColor * (ndl * shadow);
  vec3 rgb = base.rgb * light;
  if (u_edgeShade > 0.0) {
    // Distance to the face's edge in world units, the band as wide as on a
    // unit crate (narrower on smaller faces): a 2000-unit road gets a thin
    // kerb line, not dark ends 150 units long.
    vec2 f = min(v_faceUv, 1.0 - v_faceUv) * v_faceSize;
    float e = min(f.x, f.y);
    float k = min(min(v_faceSize.x, v_faceSize.y), 1.0);
    float band = 1.0 - smoothstep(0.035 * k, 0.075 * k, e);
    rgb *= 1.0 - u_edgeShade * band * (n.y > 0.5 ? 0.2 : 0.08);
  }
  o_color = vec4(rgb, base.a);
}
)";

// Must place vertices as kMeshVertex does, with the same ShapePosition and scale floor, or shadows
// would not match the shapes that cast them.
inline constexpr const char* kShadowVertex = R"(
uniform mat4 u_lightViewProj;
void main() {
  mat4 model = InstanceModel();
  vec3 scale = max(InstanceScale(model), vec3(1e-6));
  gl_Position = u_lightViewProj * model * vec4(ShapePosition(scale), 1.0);
}
)";

// Empty because the pass needs only depth, which is written without a colour output.
inline constexpr const char* kShadowFragment = R"(
precision highp float;
void main() {}
)";

}  // namespace sy::render::shaders

namespace sy::render::shaders {

// Blob shadows: the unit Plane mesh per instance; alpha carries darkness and
// the pass keeps the maximum per pixel.
inline constexpr const char* kBlobVertex = R"(
uniform mat4 u_viewProj;
out vec2 v_local;
out float v_strength;
void main() {
  v_local = a_position.xz * 2.0;
  v_strength = i_color.a;
  gl_Position = u_viewProj * (InstanceModel() * vec4(a_position, 1.0));
}
)";

// Full strength holds up to r = 0.35 and fades to nothing at 1: strength 0.38 gives 0.19 at the
// midpoint, r = 0.675. The colour is zero so that taking the maximum leaves the frame's colours
// alone.
inline constexpr const char* kBlobFragment = R"(
precision highp float;
in vec2 v_local;
in float v_strength;
out vec4 o_color;
void main() {
  // A squarish soft patch: the 4-norm keeps box footprints covered.
  vec2 q = v_local * v_local;
  float r = sqrt(sqrt(q.x * q.x + q.y * q.y));
  float a = v_strength * (1.0 - smoothstep(0.35, 1.0, r));
  o_color = vec4(0.0, 0.0, 0.0, a);
}
)";

// Darkens the frame by the blob darkness stored in its alpha (blending does
// the work; the triangle covers the screen).
inline constexpr const char* kFullScreenVertex = R"(
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Zero adds nothing of its own, so the result rests on the blend's destination factor; without
// blending it would paint the screen black.
inline constexpr const char* kFullScreenFragment = R"(
precision highp float;
out vec4 o_color;
void main() { o_color = vec4(0.0); }
)";

}  // namespace sy::render::shaders
