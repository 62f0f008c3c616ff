#pragma once
// The floating on-screen joystick. A press that begins off the interface
// controls shows a base under the finger and a knob that follows it within
// the rim; beyond the rim the knob stays on it and the base creeps after the
// finger. Publishes a screen-plane direction and a smoothed strength, and
// decides per press whether the press belongs to the interface
// (UI_Manager::InUI). Geometry is in canvas units.
#include <string>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/render_components.h"
#include "engine/type_registry.h"
#include "engine/ui_rect.h"
#include "player/rocker_math.h"

namespace game {

class UI_Rocker : public sy::Component {
 public:
  // Published by UI_Manager::Init (Init here is an unused alternative).
  static inline sy::Ref<UI_Rocker> ui_Control;

  sy::Ref<sy::RectTransform> cvsRect;    // the canvas: child 0 of the HUD node
  sy::Ref<sy::Camera> UICamera;          // child 0 of the canvas node
  sy::Ref<sy::RectTransform> circle;     // the knob: child 1
  sy::Ref<sy::RectTransform> bigCircle;  // the base: child 0
  sy::Vec3 dir{0};                       // knob minus base after the latest held frame
  float speed = 0;                       // smoothed strength, 0..1
  sy::Vec2 _pos{1, 1};                   // pointer in canvas-local units
  float currentAnmSpeed = 0;             // smoothed strength before the cap at 1
  std::string bigC;                      // the base's picture
  std::string normalC;                   // the knob's picture

  void Start() override;
  void Update() override;

  // dir x 0.02: x right, y up, z 0; length at most 1.
  sy::Vec3 GetDir() const { return dir * RockerConstants::kDirScale; }
  // Gives the circles their pictures (show) or takes them away (hide).
  void ChangeSprite(bool show);
  // Hides both circles and sends them back to the joystick's origin.
  void CloseControl();
  // Touch-only variant of the over-interface test; nothing calls it.
  bool IsOverUi_Android() const;
  void Init() { ui_Control = this; }

  static void Describe(sy::TypeBuilder<UI_Rocker>& t);

 private:
  void FixPos();
  // Whether the press being tested is over a control: the first touch when
  // there are touches, otherwise the mouse pointer.
  bool PressIsOverUI() const;
  // Sizes the base circle to the knob's reach: rim radius plus the knob's radius.
  void FitBaseToReach();

  // The tints the scene gave the two pictures, kept for pictures re-created by a show.
  sy::Color knobTint_{1, 1, 1, 1};
  sy::Color baseTint_{1, 1, 1, 1};
};

}  // namespace game
