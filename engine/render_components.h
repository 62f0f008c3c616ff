#pragma once
// Data components for drawing: what the renderer reads. They do nothing per frame.
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/anim_params.h"
#include "engine/type_registry.h"

namespace sy {

enum class PrimitiveShape { Box, Sphere, Capsule, Cylinder, Plane, Cone };

// A primitive mesh of unit size centred on `offset`, scaled by `size` and the node's scale.
class MeshRenderer : public Component {
 public:
  PrimitiveShape shape = PrimitiveShape::Box;
  Color color;
  std::string texture;  // PNG under assets/, optional
  Vec2 textureOffset{0, 0};
  Vec2 textureScale{1, 1};
  Vec3 offset{0, 0, 0};
  Vec3 size{1, 1, 1};
  bool castShadow = true;
  static void Describe(TypeBuilder<MeshRenderer>& t);
};

class Camera : public Component {
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClip = 0.3f;
  float farClip = 1000;
  Color clearColor{0.804f, 0.906f, 0.941f, 1};
  static void Describe(TypeBuilder<Camera>& t);

  // The camera the game shows: the first active one tagged "MainCamera", else any active one.
  // Enabled cameras are listed per world, so the usual single main camera is found without a
  // walk of the scene.
  static Camera* Main(World& world);
  void OnEnable() override;
  void OnDisable() override;
  // Screen pixels (origin bottom-left) of a world point; z is the depth along the view.
  Vec3 WorldToScreenPoint(Vec3 world) const;
  // Ray through a screen pixel: origin and unit direction in world space.
  void ScreenPointToRay(Vec2 screen, Vec3* origin, Vec3* direction) const;
  Mat4 ViewMatrix() const;
  Mat4 ProjectionMatrix(float aspect) const;

 private:
  Vec2 ScreenSize() const;
};

class DirectionalLight : public Component {
 public:
  Color color{1, 0.98f, 0.94f, 1};
  float intensity = 1;
  Color ambient{0.55f, 0.58f, 0.62f, 1};
  static void Describe(TypeBuilder<DirectionalLight>& t);
};

// Named animation parameters; the renderer picks poses from them. Scene data
// lists which parameters the animator has; setting any other name is ignored.
class Animator : public Component {
 public:
  std::vector<std::string> bools;
  std::vector<std::string> floats;
  std::vector<std::string> ints;
  std::vector<std::string> triggers;
  std::string rig = "humanoid";  // how the renderer poses it
  static void Describe(TypeBuilder<Animator>& t);

  void Awake() override;
  // Parameters are declared on first use, so code may set them before Awake.
  AnimParams& params() {
    DeclareAll();
    return params_;
  }
  const AnimParams& params() const {
    DeclareAll();
    return params_;
  }
  void SetBool(std::string_view n, bool v) { params().SetBool(n, v); }
  void SetFloat(std::string_view n, float v) { params().SetFloat(n, v); }
  void SetInteger(std::string_view n, int v) { params().SetInteger(n, v); }
  void SetTrigger(std::string_view n) { params().SetTrigger(n); }
  bool GetBool(std::string_view n) const { return params().GetBool(n); }
  float GetFloat(std::string_view n) const { return params().GetFloat(n); }
  int GetInteger(std::string_view n) const { return params().GetInteger(n); }

 private:
  void DeclareAll() const;
  mutable AnimParams params_;
  mutable bool declared_ = false;
};

// One bool parameter of an animator that code sets every tick (an agent's "Walk"): the name is
// looked up once per animator and the flag's place kept until a declaration moves it; an
// undeclared name is looked for again after a later declaration.
class AnimatorBool {
 public:
  // `name` must outlive this (a literal).
  explicit AnimatorBool(std::string_view name) : name_(name) {}

  [[gnu::always_inline]] void Set(const Ref<Animator>& animator, bool value) {
    if (!animator.get()) return;  // also what keeps params_ alive below
    if (flag_ && animator.id() == animator_ && params_->storage() == storage_) {
      *flag_ = value;
      return;
    }
    FindAndSet(animator, value);
  }

 private:
  void FindAndSet(const Ref<Animator>& animator, bool value);

  std::string_view name_;
  HandleId animator_;              // the animator params_ belongs to
  AnimParams* params_ = nullptr;   // its parameters (they live as long as it does)
  const void* storage_ = nullptr;  // their storage when flag_ was taken
  bool* flag_ = nullptr;           // the flag in it; null while undeclared
  std::size_t declared_ = 0;       // their count when the name was missing
};

}  // namespace sy
SY_ENUM_NAMES(sy::PrimitiveShape, "Box", "Sphere", "Capsule", "Cylinder", "Plane", "Cone");
