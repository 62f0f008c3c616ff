#pragma once
// Walks the active scene once per frame and fills a DrawList: every active
// MeshRenderer, plus the characters of humanoid Animators (which replace the
// MeshRenderer they take their size and colour from). Also finds the camera
// and the light. Needs no GL, so it is tested and measured headless.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "render/draw_list.h"
#include "render/humanoid_rig.h"

namespace sy {
class World;
class Node;
class Camera;
class MeshRenderer;
class Animator;
class DirectionalLight;
}  // namespace sy

namespace sy::render {

struct SceneLight {
  Vec3 direction = glm::normalize(Vec3(0.35f, -0.8f, 0.45f));  // travel direction
  Vec3 color{1, 0.98f, 0.94f};
  Vec3 ambient{0.55f, 0.58f, 0.62f};
  bool fromScene = false;
};

// Colours for the parts of a character that are not its body colour.
struct CharacterPalette {
  Color defaultBody{0.97f, 0.59f, 0.12f, 1};
  Color skin{0.96f, 0.74f, 0.61f, 1};
  Color accent{1, 1, 1, 1};
  Color eye{0.1f, 0.1f, 0.1f, 1};
};

class SceneCollector {
 public:
  using TextureLookup = std::function<uint32_t(std::string_view path)>;

  // `textures` may be empty (everything untextured).
  void Collect(World& world, const TextureLookup& textures, const CharacterPalette& palette,
               DrawList& out);

  // The camera the game shows (same rule as Camera::Main), or null.
  Camera* camera() const { return camera_; }
  const SceneLight& light() const { return light_; }
  size_t characterCount() const { return animators_.size(); }

 private:
  void Walk(World& world);
  void EmitCharacter(const Animator& animator, double time, const CharacterPalette& palette,
                     DrawList& out);

  std::vector<Node*> stack_;
  std::vector<const MeshRenderer*> meshes_;
  std::vector<const Animator*> animators_;
  std::vector<const MeshRenderer*> consumed_;  // drawn as characters instead
  Camera* camera_ = nullptr;
  SceneLight light_;
};

}  // namespace sy::render
