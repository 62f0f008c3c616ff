#pragma once
// Idle-mode walking: every physics tick the joystick's direction moves the
// player relative to the camera's heading, the model turns towards the walk
// and its walk animation follows the stick. Also flies the camera to the
// showcase targets queued in cTarTrans and back, and shows money flying to an
// unlock point while the player pays.
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/render_components.h"
#include "engine/tween.h"
#include "engine/type_registry.h"

namespace game {

class PlayerMove : public sy::Component {
 public:
  static constexpr float kGlideTime = 0.5f;     // "Speed" winding down after release
  static constexpr float kShowcaseWait = 0.5f;  // from detection to the flight
  static constexpr float kFlightTime = 1;
  static constexpr float kLookTime = 1;
  static constexpr float kReturnTime = 1;
  static constexpr float kReturnHold = 1;
  static constexpr float kShowcaseHeight = 32.44f;  // world y the camera flies to
  static constexpr float kShowcaseBackX = 12;       // the camera stops short of the target
  static constexpr float kShowcaseBackZ = 21;
  static constexpr int kCameraChild = 2;  // the player root's child that holds the camera
  static constexpr float kMoneyRise = 3;  // money copies start this far above the player
  static constexpr float kMoneyDrop = 1;  // and land this far below the unlock point
  static constexpr float kMoneyJumpHeight = 3;
  static constexpr float kMoneyJumpTime = 0.5f;

  static inline sy::Ref<PlayerMove> playerMove;  // the most recently created

  sy::Ref<sy::Animator> anm;                 // on child 0 of child 0
  std::vector<sy::Ref<sy::Node>> cTarTrans;  // showcase targets waiting, oldest first
  bool limitMove = false;                    // a showcase is scheduled or running
  sy::Ref<sy::Camera> mainCamera;            // child 2
  sy::Tween slowDown;                        // the release glide of "Speed"
  bool move = false;                         // walking
  bool isWaitCamera = false;                 // scheduled, not flying yet
  sy::Vec3 cLPos{0};                         // camera local placement when a flight began
  sy::Vec3 cLRot{0};
  sy::Ref<sy::Node> oldTrans;  // the player root's parent when a flight began

  // Screen-plane stick direction, length at most 1.
  sy::Vec3 Dir() const;
  // Smoothed stick strength, 0..1.
  float Speed() const;
  // World units per physics tick at full deflection: 0.36 + 0.02 x upgrade 0.
  float MoveSpeed() const;

  void Awake() override;
  void Update() override;
  void FixedUpdate() override;
  void OnDestroy() override;

  void Move();
  void WaitChangeCamera();
  void ChangeCamera();
  // A money bundle hops from the player to `tarTrans` (purely visual).
  void OnLoseMoney(sy::Node* tarTrans);
  // Ends a showcase now, wherever it is: nothing scheduled calls back, and a
  // camera out on a flight is back in its place on the player.
  void StopShowcase();

  static void Describe(sy::TypeBuilder<PlayerMove>& t);

 private:
  void EndShowcase();
  sy::Node* CameraNode() const;
  sy::Node* Model() const;

  sy::Tween showcaseStep_;       // the running step of the showcase chain
  bool cameraDetached_ = false;  // this controller took the camera off the player
};

}  // namespace game
