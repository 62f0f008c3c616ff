/*
 * Flattens the node tree into a draw list and picks the camera and light for the frame. Walk
 * gathers raw component pointers; Collect then emits characters before plain meshes, because a
 * character may take over a mesh that must then not be drawn itself. The lists are members
 * refilled on each call, and their pointers are only as good as the world's components.
 */
#include "render/scene_collector.h"

#include <algorithm>
#include <cmath>

#include "engine/render_components.h"
#include "engine/world.h"

namespace sy::render {
namespace {
// Meshes whose top is this low are floors: they receive shadows but cast none.
constexpr float kGroundCasterHeight = 0.05f;
}  // namespace

void SceneCollector::Walk(World& world) {
  meshes_.clear();
  animators_.clear();
  camera_ = nullptr;
  Camera* taggedCamera = nullptr;
  const DirectionalLight* light = nullptr;
  // Pushed in reverse so the stack pops roots in their own order; children are handled alike. The
  // walk is thus depth first, parents before children, and the first light or camera found wins.
  stack_.assign(world.roots().rbegin(), world.roots().rend());
  while (!stack_.empty()) {
    Node* n = stack_.back();
    stack_.pop_back();
    // Skips the children too, as they are not pushed yet.
    if (!n->activeInHierarchy()) continue;
    for (int i = 0; i < n->componentCount(); ++i) {
      Component* c = n->componentAt(i);
      if (c->destroyed() || !c->enabled()) continue;
      if (auto* mesh = dynamic_cast<const MeshRenderer*>(c)) {
        meshes_.push_back(mesh);
      } else if (auto* animator = dynamic_cast<const Animator*>(c)) {
        if (animator->rig == "humanoid") animators_.push_back(animator);
      } else if (auto* camera = dynamic_cast<Camera*>(c)) {
        if (!taggedCamera && n->CompareTag("MainCamera")) taggedCamera = camera;
        if (!camera_) camera_ = camera;
      } else if (auto* l = dynamic_cast<const DirectionalLight*>(c)) {
        if (!light) light = l;
      }
    }
    stack_.insert(stack_.end(), n->children().rbegin(), n->children().rend());
  }
  // A tagged camera wins even over an untagged one met earlier.
  if (taggedCamera) camera_ = taggedCamera;
  light_ = SceneLight{};
  if (light) {
    light_.fromScene = true;
    light_.direction = glm::normalize(light->node().forward());
    // Intensity scales the direct colour only; ambient is taken as it is.
    const float k = light->intensity;
    light_.color = Vec3(light->color.r, light->color.g, light->color.b) * k;
    light_.ambient = {light->ambient.r, light->ambient.g, light->ambient.b};
  }
}

void SceneCollector::Collect(World& world, const TextureLookup& textures,
                             const CharacterPalette& palette, DrawList& out) {
  Walk(world);
  consumed_.clear();
  const double time = world.time().time;
  for (const Animator* a : animators_) EmitCharacter(*a, time, palette, out);
  // Sorted for the binary search below; the same mesh listed twice does no harm.
  std::sort(consumed_.begin(), consumed_.end());

  for (const MeshRenderer* m : meshes_) {
    if (!consumed_.empty() && std::binary_search(consumed_.begin(), consumed_.end(), m)) continue;
    Instance instance;
    // Read right to left: the unit mesh is sized, shifted in node space, then placed in the world.
    instance.model = m->node().localToWorld() * glm::translate(Mat4(1), m->offset) *
                     glm::scale(Mat4(1), m->size);
    instance.color = {m->color.r, m->color.g, m->color.b, m->color.a};
    instance.uvTransform = {m->textureOffset.x, m->textureOffset.y, m->textureScale.x,
                            m->textureScale.y};
    BatchKey key;
    key.shape = m->shape;
    key.texture = (textures && !m->texture.empty()) ? textures(m->texture) : 0;
    key.translucent = m->color.a < 0.999f;
    // Nothing stands below the ground: a floor's shadow would fall on
    // nothing, and it would cost a full shadow map of depth writes.
    const Mat4& w = instance.model;
    // Half the summed y extents is the box's half height under rotation. A floor 0.1 thick centred
    // at y = -0.05 tops out at 0 and casts nothing.
    const float top = w[3].y + 0.5f * (std::abs(w[0].y) + std::abs(w[1].y) + std::abs(w[2].y));
    key.castShadow = m->castShadow && !key.translucent && top > kGroundCasterHeight;
    out.Add(key, instance);
  }
}

void SceneCollector::EmitCharacter(const Animator& animator, double time,
                                   const CharacterPalette& palette, DrawList& out) {
  // The character's size and colour come from the MeshRenderer on its node,
  // else on its parent (a model child under the moving object).
  const Node& node = animator.node();
  const MeshRenderer* mesh = node.GetComponent<MeshRenderer>();
  if (!mesh && node.parent()) mesh = node.parent()->GetComponent<MeshRenderer>();
  // A disabled or inactive mesh lends nothing, so the default look and height apply.
  if (mesh && !(mesh->enabled() && mesh->node().activeInHierarchy())) mesh = nullptr;

  Mat4 feet = node.localToWorld();
  float height = 1.8f;
  HumanoidLook look{palette.defaultBody, palette.skin, palette.accent, palette.eye};
  bool castShadow = true;
  if (mesh) {
    // Marks the mesh as replaced, so Collect skips it.
    consumed_.push_back(mesh);
    // The placeholder's bottom centre is where the feet stand.
    const Vec3 bottom = mesh->offset - Vec3(0, mesh->size.y * 0.5f, 0);
    // With size.y 1.8 and no offset, the feet sit 0.9 below the node's origin.
    feet = mesh->node().localToWorld() * glm::translate(Mat4(1), bottom);
    // A nearly flat mesh keeps the 1.8 default instead of squashing the figure.
    height = mesh->size.y > 0.01f ? mesh->size.y : height;
    look.body = mesh->color;
    castShadow = mesh->castShadow;
  }
  EmitHumanoid(feet, height, look, PoseFromAnimator(animator, time), castShadow, out);
}

}  // namespace sy::render
