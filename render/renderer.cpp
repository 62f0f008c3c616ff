#include "render/renderer.h"

#include <chrono>

#include "engine/input.h"
#include "engine/render_components.h"
#include "engine/world.h"
#include "render/mesh_shaders.h"
#include "render/shader.h"
#include "render/ui_renderer.h"

namespace sy::render {
namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

std::unique_ptr<Renderer> Renderer::Create(RendererOptions options, std::string* error) {
  std::unique_ptr<Renderer> r(new Renderer(std::move(options)));
  if (!r->Init(error)) return nullptr;
  return r;
}

Renderer::Renderer(RendererOptions options)
    : options_(std::move(options)), textures_(options_.assetDir, options_.log) {
  textureLookup_ = [this](std::string_view path) { return textures_.Get(path); };
}

Renderer::~Renderer() = default;

bool Renderer::Init(std::string* error) {
  const std::string vertexMesh =
      std::string(shaders::kInstancedVertexCommon) + shaders::kMeshVertex;
  const std::string vertexShadow =
      std::string(shaders::kInstancedVertexCommon) + shaders::kShadowVertex;
  meshProgram_ = gl::BuildProgram("mesh shader", vertexMesh, shaders::kMeshFragment, error);
  if (!meshProgram_) return false;
  shadowProgram_ = gl::BuildProgram("shadow shader", vertexShadow, shaders::kShadowFragment, error);
  if (!shadowProgram_) return false;

  const GLuint p = meshProgram_.id();
  mesh_ = {glGetUniformLocation(p, "u_viewProj"),   glGetUniformLocation(p, "u_lightViewProj"),
           glGetUniformLocation(p, "u_texture"),    glGetUniformLocation(p, "u_shadowMap"),
           glGetUniformLocation(p, "u_hasTexture"), glGetUniformLocation(p, "u_shadows"),
           glGetUniformLocation(p, "u_edgeShade"),  glGetUniformLocation(p, "u_shadowTexel"),
           glGetUniformLocation(p, "u_toLight"),    glGetUniformLocation(p, "u_lightColor"),
           glGetUniformLocation(p, "u_ambient")};
  shadowViewProj_ = glGetUniformLocation(shadowProgram_.id(), "u_lightViewProj");

  instanceBuffer_ = gl::MakeBuffer();
  for (int s = 0; s < kPrimitiveShapeCount; ++s) {
    const MeshData data = BuildPrimitiveMesh(static_cast<PrimitiveShape>(s));
    GpuMesh& m = meshes_[static_cast<size_t>(s)];
    m.vao = gl::MakeVertexArray();
    m.vertices = gl::MakeBuffer();
    m.indices = gl::MakeBuffer();
    m.indexCount = static_cast<GLsizei>(data.indices.size());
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
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(MeshVertex, uv)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(MeshVertex, cap)));
    for (GLuint a = 4; a <= 9; ++a) {
      glEnableVertexAttribArray(a);
      glVertexAttribDivisor(a, 1);
    }
  }
  glBindVertexArray(0);

  const unsigned char white[4] = {255, 255, 255, 255};
  whiteTexture_ = UploadTexture(1, 1, white);

  if (options_.shadowMapSize > 0 && !(shadowMaps_[0].Create(options_.shadowMapSize) &&
                                      shadowMaps_[1].Create(options_.shadowMapSize))) {
    if (options_.log) options_.log("renderer: shadow map framebuffer incomplete; shadows off");
    options_.shadowMapSize = 0;
  }
  ui_ = UiRenderer::Create(textures_, error);
  return ui_ != nullptr;
}

void Renderer::UploadInstances() {
  staging_.clear();
  for (Batch& b : drawList_.batches()) {
    b.firstInstance = staging_.size();
    staging_.insert(staging_.end(), b.instances.begin(), b.instances.end());
  }
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_.id());
  if (staging_.size() > instanceCapacity_) {
    instanceCapacity_ = std::max(staging_.size(), instanceCapacity_ * 2);
    instanceCapacity_ = std::max<size_t>(instanceCapacity_, 256);
  }
  // Orphan the old storage so the driver need not wait for last frame's draws.
  const auto bytes = static_cast<GLsizeiptr>(instanceCapacity_ * sizeof(Instance));
  glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
  if (!staging_.empty())
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(staging_.size() * sizeof(Instance)),
                    staging_.data());
}

void Renderer::BindInstances(const Batch& batch) {
  glBindVertexArray(meshes_[static_cast<size_t>(batch.key.shape)].vao.id());
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_.id());
  const auto stride = static_cast<GLsizei>(sizeof(Instance));
  const size_t base = batch.firstInstance * sizeof(Instance);
  for (GLuint column = 0; column < 4; ++column)
    glVertexAttribPointer(
        4 + column, 4, GL_FLOAT, GL_FALSE, stride,
        reinterpret_cast<const void*>(base + offsetof(Instance, model) + column * sizeof(Vec4)));
  glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(base + offsetof(Instance, color)));
  glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(base + offsetof(Instance, uvTransform)));
}

void Renderer::DrawBatch(const Batch& batch) {
  const GpuMesh& m = meshes_[static_cast<size_t>(batch.key.shape)];
  BindInstances(batch);
  glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_SHORT, nullptr,
                          static_cast<GLsizei>(batch.instances.size()));
  ++stats_.drawCalls;
}

void Renderer::ShadowPass(const Mat4& lightViewProj) {
  const auto start = Clock::now();
  const ShadowMap& map = currentShadowMap();
  glBindFramebuffer(GL_FRAMEBUFFER, map.framebuffer());
  glViewport(0, 0, map.resolution(), map.resolution());
  glClear(GL_DEPTH_BUFFER_BIT);
  // Both faces: planes and open shapes cast too; the offset fights acne.
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 2.f);
  glUseProgram(shadowProgram_.id());
  glUniformMatrix4fv(shadowViewProj_, 1, GL_FALSE, &lightViewProj[0][0]);
  for (const Batch& b : drawList_.batches()) {
    if (b.instances.empty() || !b.key.castShadow) continue;
    DrawBatch(b);
    ++stats_.shadowDrawCalls;
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  stats_.shadowMs = MsSince(start);
}

void Renderer::ScenePass(const Mat4& viewProj, const Mat4& lightViewProj, int width, int height) {
  const auto start = Clock::now();
  glViewport(0, 0, width, height);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // The view matrix mirrors z (left-handed world), so outward faces wind
  // clockwise on screen.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  glUseProgram(meshProgram_.id());
  const SceneLight& light = collector_.light();
  glUniformMatrix4fv(mesh_.viewProj, 1, GL_FALSE, &viewProj[0][0]);
  glUniformMatrix4fv(mesh_.lightViewProj, 1, GL_FALSE, &lightViewProj[0][0]);
  glUniform3fv(mesh_.toLight, 1, &(-light.direction)[0]);
  glUniform3fv(mesh_.lightColor, 1, &light.color[0]);
  glUniform3fv(mesh_.ambient, 1, &light.ambient[0]);
  glUniform1i(mesh_.texture, 0);
  glUniform1i(mesh_.shadowMap, 1);
  const bool shadows = options_.shadowMapSize > 0;
  glUniform1i(mesh_.shadows, shadows ? 1 : 0);
  if (shadows) {
    const float texel = 1.f / static_cast<float>(currentShadowMap().resolution());
    glUniform2f(mesh_.shadowTexel, texel, texel);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, currentShadowMap().texture());
  }
  glActiveTexture(GL_TEXTURE0);
  for (int translucent = 0; translucent < 2; ++translucent) {
    if (translucent) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
    }
    for (const Batch& b : drawList_.batches()) {
      if (b.instances.empty() || b.key.translucent != (translucent == 1)) continue;
      glBindTexture(GL_TEXTURE_2D, b.key.texture ? b.key.texture : whiteTexture_.id());
      glUniform1i(mesh_.hasTexture, b.key.texture ? 1 : 0);
      glUniform1f(mesh_.edgeShade, b.key.shape == PrimitiveShape::Box ? 1.f : 0.f);
      DrawBatch(b);
      stats_.instances += b.instances.size();
      stats_.triangles +=
          b.instances.size() *
          static_cast<size_t>(meshes_[static_cast<size_t>(b.key.shape)].indexCount / 3);
    }
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  stats_.sceneMs = MsSince(start);
}

const FrameStats& Renderer::Render(World& world, int width, int height) {
  const auto start = Clock::now();
  stats_ = FrameStats{};
  ++frameIndex_;
  GLint target = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);

  drawList_.Clear();
  collector_.Collect(world, textureLookup_, options_.characters, drawList_);
  stats_.characters = collector_.characterCount();
  UploadInstances();
  stats_.collectMs = MsSince(start);

  Camera* camera = collector_.camera();
  const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
  const Mat4 viewProj = camera ? camera->ProjectionMatrix(aspect) * camera->ViewMatrix() : Mat4(1);
  const Mat4 lightViewProj = FitLightViewProjection(viewProj, collector_.light().direction,
                                                    std::max(options_.shadowMapSize, 1));
  if (camera && options_.shadowMapSize > 0) ShadowPass(lightViewProj);

  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
  glViewport(0, 0, width, height);
  const Color sky = camera ? camera->clearColor : Color{0.804f, 0.906f, 0.941f, 1};
  glClearColor(sky.r, sky.g, sky.b, 1);
  glClearDepth(1);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (camera) ScenePass(viewProj, lightViewProj, width, height);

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
