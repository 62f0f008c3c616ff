/*
 * Registers the drawing components with the type registry and holds the code behind cameras and
 * animator parameters. Cameras add themselves to a per-world list when enabled and leave it when
 * disabled. The main camera lookup reads that list first and walks the scene only when the list
 * gives no single answer. Conversions between world and screen share one view and projection pair,
 * so they invert each other. Animator parameters are declared from the scene's name lists on first
 * access, and a cached flag pointer spares repeated name lookups.
 */
#include "engine/render_components.h"

#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "engine/input.h"
#include "engine/world.h"

namespace sy {

void MeshRenderer::Describe(TypeBuilder<MeshRenderer>& t) {
  t.Field("shape", &MeshRenderer::shape)
      .Field("color", &MeshRenderer::color)
      .Field("texture", &MeshRenderer::texture)
      .Field("textureOffset", &MeshRenderer::textureOffset)
      .Field("textureScale", &MeshRenderer::textureScale)
      .Field("offset", &MeshRenderer::offset)
      .Field("size", &MeshRenderer::size)
      .Field("castShadow", &MeshRenderer::castShadow);
}
SY_COMPONENT(MeshRenderer);

void Camera::Describe(TypeBuilder<Camera>& t) {
  t.Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClip", &Camera::nearClip)
      .Field("farClip", &Camera::farClip)
      .Field("clearColor", &Camera::clearColor);
}
SY_COMPONENT(Camera);

namespace {

// The cameras of one world between their OnEnable and OnDisable.
struct EnabledCameras final : WorldSystem {
  explicit EnabledCameras(World&) {}
  std::vector<Camera*> cameras;
};

Camera* MainByWalk(World& world) {
  Camera* any = nullptr;
  // Roots and children are pushed in reverse, so the stack pops them in scene order: roots A, B go
  // in as B, A and A is visited first, followed by its subtree.
  std::vector<Node*> stack(world.roots().rbegin(), world.roots().rend());
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    // Skipping here also skips the subtree, because the children are not pushed.
    if (!n->activeInHierarchy()) continue;
    if (auto* c = n->GetComponent<Camera>(); c && c->isActiveAndEnabled()) {
      if (n->CompareTag("MainCamera")) return c;
      if (!any) any = c;
    }
    stack.insert(stack.end(), n->children().rbegin(), n->children().rend());
  }
  return any;
}

}  // namespace

void Camera::OnEnable() {
  world().System<EnabledCameras>().cameras.push_back(this);
}

void Camera::OnDisable() {
  if (auto* enabled = world().FindSystem<EnabledCameras>()) std::erase(enabled->cameras, this);
}

Camera* Camera::Main(World& world) {
  // One enabled camera tagged "MainCamera" is the answer whatever the scene order; anything
  // else (several, or none tagged) takes the walk that decides by scene order.
  Camera* tagged = nullptr;
  int taggedCount = 0;
  if (const auto* enabled = world.FindSystem<EnabledCameras>()) {
    for (Camera* c : enabled->cameras)
      if (c->isActiveAndEnabled() && c->node().CompareTag("MainCamera")) {
        tagged = c;
        ++taggedCount;
      }
  }
  // With no tagged camera or with two, `tagged` can't decide, so scene order does.
  return taggedCount == 1 ? tagged : MainByWalk(world);
}

// Sizes of zero or less become 1, which keeps the aspect division and `screen / size` finite.
Vec2 Camera::ScreenSize() const {
  const glm::ivec2 s = world().input().ScreenSize();
  return {s.x > 0 ? s.x : 1, s.y > 0 ? s.y : 1};
}

Mat4 Camera::ViewMatrix() const {
  // Our space is left-handed (+z forward); the view looks down -z of a right-handed
  // view space, so flip z.
  const Node& n = node();
  // The node's scale is left out so that it can't stretch the view.
  const Mat4 world = glm::translate(Mat4(1), n.position()) * glm::mat4_cast(n.rotation());
  return glm::scale(Mat4(1), Vec3(1, 1, -1)) * glm::inverse(world);
}

Mat4 Camera::ProjectionMatrix(float aspect) const {
  return glm::perspective(glm::radians(fieldOfView), aspect, nearClip, farClip);
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
  const Vec2 size = ScreenSize();
  const Vec4 clip = ProjectionMatrix(size.x / size.y) * ViewMatrix() * Vec4(world, 1);
  // Keeps the divide finite for points in the camera's plane. Points behind the camera keep a
  // negative w and come out mirrored, so callers need the sign of the returned depth.
  const float w = std::abs(clip.w) > 1e-8f ? clip.w : 1e-8f;
  const Vec3 ndc = Vec3(clip) / w;
  const float depth = glm::dot(world - node().position(), node().forward());
  return {(ndc.x * 0.5f + 0.5f) * size.x, (ndc.y * 0.5f + 0.5f) * size.y, depth};
}

void Camera::ScreenPointToRay(Vec2 screen, Vec3* origin, Vec3* direction) const {
  const Vec2 size = ScreenSize();
  const Mat4 inv = glm::inverse(ProjectionMatrix(size.x / size.y) * ViewMatrix());
  // Maps pixels to -1..1: on an 800x600 screen, (400, 300) gives (0, 0) and (0, 0) gives (-1, -1).
  const Vec2 ndc = screen / size * 2.f - 1.f;
  Vec4 nearP = inv * Vec4(ndc, -1, 1);
  Vec4 farP = inv * Vec4(ndc, 1, 1);
  // Unprojected points need their own divide by w. The origin therefore lies on the near plane,
  // not at the camera.
  const Vec3 a = Vec3(nearP) / nearP.w, b = Vec3(farP) / farP.w;
  *origin = a;
  *direction = glm::normalize(b - a);
}

void DirectionalLight::Describe(TypeBuilder<DirectionalLight>& t) {
  t.Field("color", &DirectionalLight::color)
      .Field("intensity", &DirectionalLight::intensity)
      .Field("ambient", &DirectionalLight::ambient);
}
SY_COMPONENT(DirectionalLight);

void Animator::Describe(TypeBuilder<Animator>& t) {
  t.Field("bools", &Animator::bools)
      .Field("floats", &Animator::floats)
      .Field("ints", &Animator::ints)
      .Field("triggers", &Animator::triggers)
      .Field("rig", &Animator::rig);
}
SY_COMPONENT(Animator);

void Animator::Awake() {
  DeclareAll();
}

void Animator::DeclareAll() const {
  // Names added to the lists after the first call are not declared.
  if (declared_) return;
  declared_ = true;
  for (const auto& n : bools) params_.DeclareBool(n);
  for (const auto& n : floats) params_.DeclareFloat(n);
  for (const auto& n : ints) params_.DeclareInteger(n);
  for (const auto& n : triggers) params_.DeclareTrigger(n);
}

void AnimatorBool::FindAndSet(const Ref<Animator>& animator, bool value) {
  Animator* a = animator.get();
  if (!a) return;
  // The id test comes first, so `params_` is dereferenced only when it belongs to this live
  // animator. A missing name is retried only when the count changes: missed at 3 parameters, it is
  // looked up again at 4.
  if (animator.id() != animator_ || params_->storage() != storage_ ||
      (!flag_ && declared_ != params_->Count())) {
    animator_ = animator.id();
    params_ = &a->params();
    declared_ = params_->Count();
    storage_ = params_->storage();
    flag_ = params_->BoolSlot(params_->BoolId(name_));
  }
  if (flag_) *flag_ = value;
}

}  // namespace sy
