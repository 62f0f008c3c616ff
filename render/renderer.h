#pragma once
// Draws a World into the bound framebuffer: the lit, instanced primitives
// seen through Camera::Main with soft shadows from the scene's
// DirectionalLight (blob shadows, or a shadow map), then the UI. Needs a
// current OpenGL 3.3 core (or ES 3.0) context for its whole life.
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

enum class ShadowMode {
  Blob,  // soft patches under casters: cheap on any rasteriser (default)
  Map,   // a shadow map from the light: true shapes, costs a depth pass and lookups
  Off,
};

struct RendererOptions {
  std::filesystem::path assetDir = "assets";  // textures are looked up here
  ShadowMode shadows = ShadowMode::Blob;
  int shadowMapSize = 1024;  // texels a side, for ShadowMode::Map
  CharacterPalette characters;
  // Receives one line per problem (a missing texture, once).
  std::function<void(const std::string&)> log;
};

class Renderer {
 public:
  // Returns null and sets `error` when a shader cannot be built.
  static std::unique_ptr<Renderer> Create(RendererOptions options, std::string* error);
  ~Renderer();

  // Draws one frame of `world` into a `width` x `height` viewport of the
  // bound framebuffer. The stats stay valid until the next call.
  const FrameStats& Render(World& world, int width, int height);
  const FrameStats& stats() const { return stats_; }
  ShadowMode shadowMode() const { return options_.shadows; }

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
    GLint viewProj, lightViewProj, texture, shadowMap, hasTexture, edgeShade, shadowTexel, toLight,
        lightColor, ambient;
  };

  explicit Renderer(RendererOptions options);
  bool Init(std::string* error);
  bool InitMeshes();
  // Culls each batch against the camera (and, for shadow-map casters, the
  // light's box), packs the survivors of every pass into one buffer and
  // uploads it.
  void UploadInstances(const Mat4& viewProj, const Mat4& lightViewProj);
  void BindInstances(PrimitiveShape shape, Batch::Range range);
  void DrawInstances(PrimitiveShape shape, Batch::Range range);
  void ShadowMapPass(const Mat4& lightViewProj);
  void ScenePass(const Mat4& viewProj, const Mat4& lightViewProj, bool translucent);
  void BlobPass(const Mat4& viewProj, bool targetHasAlpha);

  RendererOptions options_;
  TextureCache textures_;
  SceneCollector collector_;
  DrawList drawList_;
  SceneCollector::TextureLookup textureLookup_;
  std::array<GpuMesh, kPrimitiveShapeCount> meshes_;
  gl::Buffer instanceBuffer_;
  size_t instanceCapacity_ = 0;
  std::vector<Instance> staging_;  // every pass's instances back to back, for one upload
  std::vector<Instance> blobs_;    // this frame's blob shadows before culling
  Batch::Range blobRange_;
  gl::Program meshProgram_;
  gl::Program shadowProgram_;
  gl::Program blobProgram_;
  gl::Program darkenProgram_;
  gl::VertexArray emptyVao_;  // the full-screen triangle needs no attributes
  MeshUniforms mesh_{};
  GLint shadowViewProj_ = -1;
  GLint blobViewProj_ = -1;
  ShadowMap shadowMap_;
  gl::Texture whiteTexture_;
  std::unique_ptr<UiRenderer> ui_;
  FrameStats stats_;
};

}  // namespace sy::render
