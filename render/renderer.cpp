/*
 * Turns a World into GL draws, one frame per Render call. The collector fills the draw list and
 * picks the camera and light; culling then packs the surviving instances into one buffer, and the
 * later passes hold only index ranges into it. The order is shadow map, opaque scene, blob
 * shadows, translucent scene, UI, with the shadow steps depending on the mode. Passes set the GL
 * state they rely on and undo most of what would disturb the next one, so moving a state call can
 * break a pass far from it.
 */
#include "render/renderer.h"

#include <chrono>
#include <cmath>

#include "engine/input.h"
#include "engine/render_components.h"
#include "engine/world.h"
#include "render/blob_shadows.h"
#include "render/mesh_shaders.h"
#include "render/shader.h"
#include "render/ui_renderer.h"

namespace sy::render {
namespace {

using Clock = std::chrono::steady_clock;

// CPU wall time: GL may still be executing the commands when the clock is read, so these figures
// measure submission rather than GPU work.
double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Planes (xyz normal, w offset; inside when dot >= 0) of a view-projection's clip volume.
std::array<Vec4, 6> FrustumPlanes(const Mat4& m) {
  // glm stores columns, so the transpose makes t[i] the matrix's row i. Clip space keeps -w <= x
  // <= w, and x >= -w rewrites as dot(row3 + row0, p) >= 0; the other five planes follow the same
  // pattern.
  const Mat4 t = glm::transpose(m);
  std::array<Vec4, 6> p = {t[3] + t[0], t[3] - t[0], t[3] + t[1],
                           t[3] - t[1], t[3] + t[2], t[3] - t[2]};
  // Scaling the whole plane, offset included, to a unit normal turns the dot product into a world
  // distance that Visible can compare with a radius.
  for (Vec4& plane : p) plane /= glm::length(Vec3(plane));
  return p;
}

// The unit cube's bounding sphere under the instance's matrix, against the planes.
bool Visible(const std::array<Vec4, 6>& planes, const Mat4& model) {
  const Vec3 centre(model[3]);
  // The matrix columns are the box's edges, so with perpendicular edges this is half its diagonal.
  // Size (0.6, 1.8, 0.6) gives 0.5 * sqrt(0.36 + 3.24 + 0.36), about 0.995.
  const float radius = 0.5f * std::sqrt(glm::dot(Vec3(model[0]), Vec3(model[0])) +
                                        glm::dot(Vec3(model[1]), Vec3(model[1])) +
                                        glm::dot(Vec3(model[2]), Vec3(model[2])));
  // One plane with the whole sphere behind it is enough to reject. The test errs towards keeping:
  // a sphere near a frustum corner can pass while lying outside.
  for (const Vec4& p : planes)
    if (glm::dot(Vec3(p), centre) + p.w < -radius) return false;
  return true;
}

// Copies the instances of `from` that `planes` keep to the end of `to`.
Batch::Range AppendVisible(const std::vector<Instance>& from, const std::array<Vec4, 6>& planes,
                           std::vector<Instance>& to) {
  const size_t first = to.size();
  for (const Instance& i : from)
    if (Visible(planes, i.model)) to.push_back(i);
  return {first, to.size() - first};
}

GLint TargetAlphaBits(GLint framebuffer) {
#ifdef __EMSCRIPTEN__
  constexpr GLenum kDefaultColor = GL_BACK;  // the ES name of the window's colour buffer
#else
  constexpr GLenum kDefaultColor = GL_BACK_LEFT;
#endif
  // A failed query leaves this at zero, which the caller treats as a target without alpha. The
  // query reads the currently bound framebuffer; the parameter only selects the attachment's name.
  GLint bits = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER,
                                        framebuffer == 0 ? kDefaultColor : GL_COLOR_ATTACHMENT0,
                                        GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &bits);
  return bits;
}

}  // namespace

std::unique_ptr<Renderer> Renderer::Create(RendererOptions options, std::string* error) {
  std::unique_ptr<Renderer> r(new Renderer(std::move(options)));
  if (!r->Init(error)) return nullptr;
  return r;
}

Renderer::Renderer(RendererOptions options)
    : options_(std::move(options)), textures_(options_.assetDir, options_.log) {
  // The lambda captures this, so the object must stay at one address; Create keeps it on the heap
  // behind a unique_ptr.
  textureLookup_ = [this](std::string_view path) { return textures_.Get(path); };
}

// Defined here because destroying ui_ needs the complete UiRenderer type, which the header only
// declares.
Renderer::~Renderer() = default;

bool Renderer::Init(std::string* error) {
  // The fallback must be settled before the shader variant is chosen below. It overwrites the
  // option itself, so shadowMode() reports the mode in use, not the one requested.
  if (options_.shadows == ShadowMode::Map &&
      !(options_.shadowMapSize > 0 && shadowMap_.Create(options_.shadowMapSize))) {
    if (options_.log)
      options_.log("renderer: the shadow map cannot be created; blob shadows instead");
    options_.shadows = ShadowMode::Blob;
  }
  const std::string common = shaders::kInstancedVertexCommon;
  // Only the shadow-map mode pays for the light-space varying and lookups.
  const std::string variant = options_.shadows == ShadowMode::Map ? "#define SY_SHADOW_MAP 1\n"
                                                                  : "#define SY_SHADOW_MAP 0\n";
  meshProgram_ = gl::BuildProgram("mesh shader", variant + common + shaders::kMeshVertex,
                                  variant + shaders::kMeshFragment, error);
  if (!meshProgram_) return false;
  shadowProgram_ = gl::BuildProgram("shadow shader", common + shaders::kShadowVertex,
                                    shaders::kShadowFragment, error);
  if (!shadowProgram_) return false;
  blobProgram_ = gl::BuildProgram("blob shadow shader", common + shaders::kBlobVertex,
                                  shaders::kBlobFragment, error);
  if (!blobProgram_) return false;
  darkenProgram_ = gl::BuildProgram("shadow darken shader", shaders::kFullScreenVertex,
                                    shaders::kFullScreenFragment, error);
  if (!darkenProgram_) return false;

  const GLuint p = meshProgram_.id();
  // Filled by position: the order must match the declaration order of MeshUniforms. A uniform the
  // linker dropped gets location -1, which glUniform calls silently ignore.
  mesh_ = {glGetUniformLocation(p, "u_viewProj"),    glGetUniformLocation(p, "u_lightViewProj"),
           glGetUniformLocation(p, "u_texture"),     glGetUniformLocation(p, "u_shadowMap"),
           glGetUniformLocation(p, "u_hasTexture"),  glGetUniformLocation(p, "u_edgeShade"),
           glGetUniformLocation(p, "u_shadowTexel"), glGetUniformLocation(p, "u_toLight"),
           glGetUniformLocation(p, "u_lightColor"),  glGetUniformLocation(p, "u_ambient")};
  shadowViewProj_ = glGetUniformLocation(shadowProgram_.id(), "u_lightViewProj");
  blobViewProj_ = glGetUniformLocation(blobProgram_.id(), "u_viewProj");
  emptyVao_ = gl::MakeVertexArray();
  instanceBuffer_ = gl::MakeBuffer();
  InitMeshes();

  // Stands in for a missing texture, so the sampler has a complete texture bound in untextured
  // batches too.
  const unsigned char white[4] = {255, 255, 255, 255};
  whiteTexture_ = UploadTexture(1, 1, white);

  ui_ = UiRenderer::Create(textures_, error);
  return ui_ != nullptr;
}

bool Renderer::InitMeshes() {
  for (int s = 0; s < kPrimitiveShapeCount; ++s) {
    // The loop index doubles as enum value and slot in meshes_, so the shapes must number from 0
    // to kPrimitiveShapeCount - 1.
    const MeshData data = BuildPrimitiveMesh(static_cast<PrimitiveShape>(s));
    GpuMesh& m = meshes_[static_cast<size_t>(s)];
    m.vao = gl::MakeVertexArray();
    m.vertices = gl::MakeBuffer();
    m.indices = gl::MakeBuffer();
    m.indexCount = static_cast<GLsizei>(data.indices.size());
    // Bound before the index buffer because the element buffer binding is stored in the vertex
    // array; in the other order the mesh would have no indices.
    glBindVertexArray(m.vao.id());
    glBindBuffer(GL_ARRAY_BUFFER, m.vertices.id());
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.indices.id());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint16_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(MeshVertex));
    const auto attribute = [&](GLuint index, GLint size, size_t offset) {
      glEnableVertexAttribArray(index);
      glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(offset));
    };
    attribute(0, 3, offsetof(MeshVertex, position));
    attribute(1, 3, offsetof(MeshVertex, normal));
    attribute(2, 2, offsetof(MeshVertex, uv));
    attribute(3, 1, offsetof(MeshVertex, cap));
    // Locations 4 to 7 take the model matrix's columns, 8 the colour and 9 the uv transform,
    // advancing once per instance. Their pointers are left to BindInstances, since they depend on
    // the range drawn.
    for (GLuint a = 4; a <= 9; ++a) {
      glEnableVertexAttribArray(a);
      glVertexAttribDivisor(a, 1);
    }
  }
  glBindVertexArray(0);
  return true;
}

void Renderer::UploadInstances(const Mat4& viewProj, const Mat4& lightViewProj) {
  staging_.clear();
  const auto scenePlanes = FrustumPlanes(viewProj);
  const auto lightPlanes = FrustumPlanes(lightViewProj);
  const bool mapCasters = options_.shadows == ShadowMode::Map;
  for (Batch& b : drawList_.batches()) {
    b.scene = AppendVisible(b.instances, scenePlanes, staging_);
    // The light gets its own culling, because a caster outside the camera's view can still throw a
    // shadow into it. With 10 instances, 6 seen by the camera and 8 by the light, a first batch
    // gets scene {0, 6} and shadow {6, 8}, and culled grows by 4. An instance visible to both is
    // stored twice, which keeps both ranges contiguous.
    b.shadow = mapCasters && b.key.castShadow ? AppendVisible(b.instances, lightPlanes, staging_)
                                              : Batch::Range{staging_.size(), 0};
    stats_.culled += b.instances.size() - b.scene.count;
  }
  blobs_.clear();
  if (options_.shadows == ShadowMode::Blob)
    AppendBlobs(drawList_, collector_.light().direction, blobs_);
  // Outside blob mode blobs_ is empty, so the range has count 0 and the blob pass has nothing to
  // draw.
  blobRange_ = AppendVisible(blobs_, scenePlanes, staging_);

  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_.id());
  // Capacity counts instances, not bytes, and does not shrink. The first frame gets at least 256;
  // needing 300 then doubles it to 512, so a slowly growing scene seldom changes the size.
  if (staging_.size() > instanceCapacity_)
    instanceCapacity_ = std::max({staging_.size(), instanceCapacity_ * 2, size_t{256}});
  // Orphan the old storage so the driver need not wait for last frame's draws.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_ * sizeof(Instance)),
               nullptr, GL_STREAM_DRAW);
  if (!staging_.empty())
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(staging_.size() * sizeof(Instance)),
                    staging_.data());
}

// GL 3.3 and ES 3.0 have no base-instance draw, so a range is selected by moving the attribute
// pointers: a range starting at 6 offsets them by 6 * sizeof(Instance). The pointers capture the
// buffer bound at the time of the call, hence the bind first, and must be set again for another
// range.
void Renderer::BindInstances(PrimitiveShape shape, Batch::Range range) {
  glBindVertexArray(meshes_[static_cast<size_t>(shape)].vao.id());
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_.id());
  const auto stride = static_cast<GLsizei>(sizeof(Instance));
  const size_t base = range.first * sizeof(Instance);
  const auto pointer = [&](GLuint index, size_t offset) {
    glVertexAttribPointer(index, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(base + offset));
  };
  for (GLuint column = 0; column < 4; ++column)
    pointer(4 + column, offsetof(Instance, model) + column * sizeof(Vec4));
  pointer(8, offsetof(Instance, color));
  pointer(9, offsetof(Instance, uvTransform));
}

void Renderer::DrawInstances(PrimitiveShape shape, Batch::Range range) {
  BindInstances(shape, range);
  glDrawElementsInstanced(GL_TRIANGLES, meshes_[static_cast<size_t>(shape)].indexCount,
                          GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(range.count));
  ++stats_.drawCalls;
}

void Renderer::ShadowMapPass(const Mat4& lightViewProj) {
  const auto start = Clock::now();
  glBindFramebuffer(GL_FRAMEBUFFER, shadowMap_.framebuffer());
  glViewport(0, 0, shadowMap_.resolution(), shadowMap_.resolution());
  glEnable(GL_DEPTH_TEST);
  // glClear obeys the depth mask, so writes have to be on before the clear.
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  // Both faces: planes and open shapes cast too; the offset fights acne.
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 2.f);
  glUseProgram(shadowProgram_.id());
  glUniformMatrix4fv(shadowViewProj_, 1, GL_FALSE, &lightViewProj[0][0]);
  for (const Batch& b : drawList_.batches()) {
    // Covers batches that cast no shadow as well as those wholly outside the light's box.
    if (b.shadow.count == 0) continue;
    DrawInstances(b.key.shape, b.shadow);
    ++stats_.shadowDrawCalls;
  }
  // Left on, the offset would also bias the scene's depth.
  glDisable(GL_POLYGON_OFFSET_FILL);
  stats_.shadowMs += MsSince(start);
}

// Runs twice a frame over the same batches, each time drawing only those whose translucent flag
// matches. Opaque must come first, so that its depth hides the translucent surfaces behind it.
void Renderer::ScenePass(const Mat4& viewProj, const Mat4& lightViewProj, bool translucent) {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // The view matrix mirrors z (left-handed world), so outward faces wind
  // clockwise on screen.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  if (translucent) {
    glEnable(GL_BLEND);
    // The frame's alpha stays opaque, for screenshots and compositors.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Still depth-tested against the opaque scene, but not written, so one translucent surface
    // cannot cut out another drawn after it.
    glDepthMask(GL_FALSE);
  }
  glUseProgram(meshProgram_.id());
  const SceneLight& light = collector_.light();
  glUniformMatrix4fv(mesh_.viewProj, 1, GL_FALSE, &viewProj[0][0]);
  glUniformMatrix4fv(mesh_.lightViewProj, 1, GL_FALSE, &lightViewProj[0][0]);
  // Negated because the light's direction is the way it travels, while the uniform points from the
  // surface towards the light.
  glUniform3fv(mesh_.toLight, 1, &(-light.direction)[0]);
  glUniform3fv(mesh_.lightColor, 1, &light.color[0]);
  glUniform3fv(mesh_.ambient, 1, &light.ambient[0]);
  glUniform1i(mesh_.texture, 0);
  glUniform1i(mesh_.shadowMap, 1);
  const bool sampleMap = options_.shadows == ShadowMode::Map;
  if (sampleMap) {
    const float texel = 1.f / static_cast<float>(shadowMap_.resolution());
    glUniform2f(mesh_.shadowTexel, texel, texel);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowMap_.texture());
  }
  // Back to unit 0, or the loop's texture binds would replace the shadow map on unit 1.
  glActiveTexture(GL_TEXTURE0);
  for (const Batch& b : drawList_.batches()) {
    if (b.scene.count == 0 || b.key.translucent != translucent) continue;
    glBindTexture(GL_TEXTURE_2D, b.key.texture ? b.key.texture : whiteTexture_.id());
    glUniform1i(mesh_.hasTexture, b.key.texture ? 1 : 0);
    glUniform1f(mesh_.edgeShade, b.key.shape == PrimitiveShape::Box ? 1.f : 0.f);
    DrawInstances(b.key.shape, b.scene);
    stats_.instances += b.scene.count;
    // Three indices make a triangle: a plane has 6, so 100 visible planes add 200. Shadow and blob
    // draws are not counted here, though they do count as draw calls.
    stats_.triangles +=
        b.scene.count *
        static_cast<size_t>(meshes_[static_cast<size_t>(b.key.shape)].indexCount / 3);
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
}

// With alpha available, the caller must have cleared it to 0 and kept the opaque scene from
// writing it, since it serves here as a darkness mask.
void Renderer::BlobPass(const Mat4& viewProj, bool targetHasAlpha) {
  if (blobRange_.count == 0) return;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);  // hidden behind what stands in front, never hiding anything
  glEnable(GL_BLEND);
  glUseProgram(blobProgram_.id());
  glUniformMatrix4fv(blobViewProj_, 1, GL_FALSE, &viewProj[0][0]);
  if (targetHasAlpha) {
    // Darkness goes into alpha, keeping the darkest blob per pixel...
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    // GL_MAX ignores the blend factors: overlapping blobs of 0.3 and 0.5 leave 0.5, not a sum.
    glBlendEquation(GL_MAX);
    DrawInstances(PrimitiveShape::Plane, blobRange_);
    // ...then one full-screen blend darkens the colour by it.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    // Addition has to return before the factors below count again. The source is dropped and the
    // colour is multiplied by 1 - alpha, so a darkness of 0.5 halves it.
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_DST_ALPHA);
    // The triangle must reach every pixel, whatever depth the scene left there.
    glDisable(GL_DEPTH_TEST);
    glUseProgram(darkenProgram_.id());
    glBindVertexArray(emptyVao_.id());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
    // Opaque again, for screenshots and compositors.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    // The clear obeys the colour mask and touches alpha alone. Translucent blending afterwards
    // keeps it at 1: a source alpha of 0.4 gives 0.4 + 1 * 0.6.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  } else {
    // No alpha to gather in: blend each blob directly (overlaps darken more).
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    DrawInstances(PrimitiveShape::Plane, blobRange_);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

const FrameStats& Renderer::Render(World& world, int width, int height) {
  const auto start = Clock::now();
  stats_ = FrameStats{};
  // Remembered because the shadow map pass binds its own framebuffer and does not restore this
  // one.
  GLint target = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);

  drawList_.Clear();
  collector_.Collect(world, textureLookup_, options_.characters, drawList_);
  stats_.characters = collector_.characterCount();
  Camera* camera = collector_.camera();
  // A height of 0, as a minimised window may report, would otherwise divide by zero.
  const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
  // Without a camera the identity only keeps the culling defined: no scene pass runs, and the
  // frame is the clear colour plus the UI.
  const Mat4 viewProj = camera ? camera->ProjectionMatrix(aspect) * camera->ViewMatrix() : Mat4(1);
  const Mat4 lightViewProj =
      options_.shadows == ShadowMode::Map
          ? FitLightViewProjection(viewProj, collector_.light().direction, shadowMap_.resolution())
          : Mat4(1);
  // Must follow Collect and precede the passes, which read the ranges it stores in the batches.
  UploadInstances(viewProj, lightViewProj);
  stats_.collectMs = MsSince(start);

  if (camera && options_.shadows == ShadowMode::Map) ShadowMapPass(lightViewProj);

  const auto sceneStart = Clock::now();
  // Rebinding also has to come before TargetAlphaBits, which queries the bound framebuffer.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
  glViewport(0, 0, width, height);
  const Color sky = camera ? camera->clearColor : Color{0.804f, 0.906f, 0.941f, 1};
  const bool blobs = camera && options_.shadows == ShadowMode::Blob;
  const bool gatherInAlpha = blobs && TargetAlphaBits(target) > 0;
  // Blob darkness is gathered in alpha: start it at zero and keep the scene
  // from writing it.
  glClearColor(sky.r, sky.g, sky.b, gatherInAlpha ? 0.f : 1.f);
  glClearDepthf(1);
  // Masks left over from earlier drawing would limit the clear, so they are opened first.
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (camera) {
    if (gatherInAlpha) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    ScenePass(viewProj, lightViewProj, false);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Blobs need the opaque depth to be hidden correctly, and going before the translucent pass
    // keeps them from darkening translucent surfaces.
    if (blobs) BlobPass(viewProj, gatherInAlpha);
    ScenePass(viewProj, lightViewProj, true);
  }
  stats_.sceneMs = MsSince(sceneStart);

  const auto uiStart = Clock::now();
  const int uiCalls = ui_->Draw(world, camera, width, height);
  stats_.uiDrawCalls = uiCalls;
  stats_.drawCalls += uiCalls;
  stats_.uiMs = MsSince(uiStart);

  glBindVertexArray(0);
  glUseProgram(0);
  stats_.totalMs = MsSince(start);
  return stats_;
}

}  // namespace sy::render
