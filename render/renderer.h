#pragma once
// Draws a World into the bound framebuffer: a shadow map pass from the
// scene's DirectionalLight, then the lit, instanced primitives seen through
// Camera::Main, then the UI (when the UI layer provides one). Needs a current
// OpenGL 3.3 core (or ES 3.0) context for its whole life.
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "render/draw_list.h"
#include "render/frame_stats.h"
#include "render/gl_objects.h"
#include "render/primitive_meshes.h"
#include "render/scene_collector.h"
#include "render/shadow_map.h"
#include "render/texture_cache.h"

namespace sy {
class World;
}

namespace sy::render {

class UiRenderer;

struct RendererOptions {
  std::filesystem::path assetDir = "assets";  // textures are looked up here
  int shadowMapSize = 2048;                   // 0 turns shadows off
  CharacterPalette characters;
  // Receives one line per problem (a missing texture, once).
  std::function<void(const std::string&)> log;
};

class Renderer {
 public:
  // Returns null and sets `error` when a shader or the shadow map cannot be built.
  static std::unique_ptr<Renderer> Create(RendererOptions options, std::string* error);
  ~Renderer();

  // Draws one frame of `world` into a `width` x `height` viewport of the
  // bound framebuffer. The stats stay valid until the next call.
  const FrameStats& Render(World& world, int width, int height);
  const FrameStats& stats() const { return stats_; }

  // The UI pass (canvas images, text, buttons); owned here, drawn last.
  UiRenderer& ui() { return *ui_; }

 private:
  struct GpuMesh {
    gl::VertexArray vao;
    gl::Buffer vertices;
    gl::Buffer indices;
    GLsizei indexCount = 0;
  };
  struct MeshUniforms {
    GLint viewProj, lightViewProj, texture, shadowMap, hasTexture, shadows, edgeShade, shadowTexel,
        toLight, lightColor, ambient;
  };

  explicit Renderer(RendererOptions options);
  bool Init(std::string* error);
  void UploadInstances();
  void BindInstances(const Batch& batch);
  void DrawBatch(const Batch& batch);
  void ShadowPass(const Mat4& lightViewProj);
  void ScenePass(const Mat4& viewProj, const Mat4& lightViewProj, int width, int height);

  RendererOptions options_;
  TextureCache textures_;
  SceneCollector collector_;
  DrawList drawList_;
  SceneCollector::TextureLookup textureLookup_;
  std::array<GpuMesh, kPrimitiveShapeCount> meshes_;
  gl::Buffer instanceBuffer_;
  size_t instanceCapacity_ = 0;
  std::vector<Instance> staging_;  // all batches back to back, for one upload
  gl::Program meshProgram_;
  gl::Program shadowProgram_;
  MeshUniforms mesh_{};
  GLint shadowViewProj_ = -1;
  // Two maps used on alternate frames: a software rasteriser may still be
  // reading last frame's map, and reusing it would stall until it is done.
  std::array<ShadowMap, 2> shadowMaps_;
  int frameIndex_ = 0;
  const ShadowMap& currentShadowMap() const {
    return shadowMaps_[static_cast<size_t>(frameIndex_ & 1)];
  }
  gl::Texture whiteTexture_;
  std::unique_ptr<UiRenderer> ui_;
  FrameStats stats_;
};

}  // namespace sy::render
