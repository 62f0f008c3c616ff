/*
 * Turns the pointer into a stick direction and strength, frame by frame. Start finds the canvas
 * and the two circles; Update then decides whether the press belongs to the interface, converts
 * the pointer to canvas units and passes a held press to FixPos. FixPos runs RockerHoldStep on a
 * copy of the state and writes the result back to the nodes and fields. The decision lives in the
 * shared flag UI_Manager::InUI and lasts between frames until a press or a touch movement renews
 * it.
 */
#include "player/ui_rocker.h"

#include <algorithm>

#include "core/extend.h"
#include "core/main_control.h"
#include "core/ui_manager.h"
#include "engine/input.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace game {

SY_COMPONENT(UI_Rocker);

namespace {

// The HUD publishes the joystick through this hook at start-up.
[[maybe_unused]] const bool kPublishInstalled = [] {
  // A null joystick, or one without this component, leaves ui_Control empty.
  UI_Manager::publishJoystick = [](sy::Node* joystick) {
    UI_Rocker::ui_Control = joystick ? joystick->GetComponent<UI_Rocker>() : nullptr;
  };
  // Nothing reads the value; initialising the constant is what installs the hook.
  return true;
}();

std::string NeedsChildren(const sy::Node& n) {
  if (n.childCount() < 2)
    return "has " + std::to_string(n.childCount()) +
           " child(ren); needs the base at 0, the knob at 1";
  for (int i = 0; i < 2; ++i)
    if (!n.GetChild(i)->GetComponent<sy::RectTransform>())
      return "child " + std::to_string(i) + " (\"" + n.GetChild(i)->name() +
             "\") has no RectTransform";
  return "";
}

// A finger that rests or lifts gives false, so the previous decision about the press stands.
bool TouchIsPressing(const sy::Input& in) {
  if (in.TouchCount() == 0) return false;
  const sy::TouchPhase ph = in.GetTouch(0).phase;
  return ph == sy::TouchPhase::Began || ph == sy::TouchPhase::Moved;
}

}  // namespace

void UI_Rocker::Describe(sy::TypeBuilder<UI_Rocker>& t) {
  t.Field("bigC", &UI_Rocker::bigC)
      .Field("normalC", &UI_Rocker::normalC)
      .Order(-1)
      .Requires("child 0 is the base and child 1 the knob, both with a RectTransform",
                NeedsChildren);
}

void UI_Rocker::Start() {
  // Any link in this chain may be absent. Without a canvas rect, Update never converts the pointer
  // and _pos keeps its initial value.
  if (MainControl* mc = MainControl::main.get()) {
    if (UI_Manager* hud = mc->ui.get()) {
      sy::Node& hudNode = hud->node();
      if (hudNode.childCount() > 0) {
        sy::Node* canvasNode = hudNode.GetChild(0);
        cvsRect = canvasNode->GetComponent<sy::RectTransform>();
        if (canvasNode->childCount() > 0)
          UICamera = canvasNode->GetChild(0)->GetComponent<sy::Camera>();
      }
    }
  }
  if (node().childCount() > 1) {
    bigCircle = node().GetChild(0)->GetComponent<sy::RectTransform>();
    circle = node().GetChild(1)->GetComponent<sy::RectTransform>();
  }
  FitBaseToReach();
  // Lay the circles out once now (they start hidden, so nothing has yet):
  // layout then reads our later moves as moves instead of placing them anew.
  for (sy::RectTransform* r : {bigCircle.get(), circle.get()})
    if (r) r->rect();
  // The tints are read now because hiding the pictures destroys the Image components, and their
  // colours go with them.
  if (sy::RectTransform* r = circle.get())
    if (const sy::Image* img = r->node().GetComponent<sy::Image>()) knobTint_ = img->color;
  if (sy::RectTransform* r = bigCircle.get())
    if (const sy::Image* img = r->node().GetComponent<sy::Image>()) baseTint_ = img->color;
}

void UI_Rocker::FitBaseToReach() {
  sy::RectTransform* base = bigCircle.get();
  const sy::RectTransform* knob = circle.get();
  if (!base || !knob) return;
  // The knob's centre travels the rim radius; a base drawn wider than the
  // knob's reach makes the stick look dead, so its edge is where the knob's
  // edge stops.
  const float knobRadius = 0.5f * std::min(knob->rect().width, knob->rect().height);
  // A knob 40 units wide has a radius of 20, so the base becomes 2 * (50 + 20) = 140 units across.
  const float diameter = 2 * (RockerConstants::kRimRadius + knobRadius);
  base->SetSizeWithCurrentAnchors(sy::Axis::Horizontal, diameter);
  base->SetSizeWithCurrentAnchors(sy::Axis::Vertical, diameter);
}

bool UI_Rocker::PressIsOverUI() const {
  const sy::Input& in = world().input();
  const sy::Vec2 at = in.TouchCount() > 0 ? in.GetTouch(0).position : in.PointerPosition();
  return world().System<sy::UISystem>().IsPointerOverUI(at);
}

bool UI_Rocker::IsOverUi_Android() const {
  const sy::Input& in = world().input();
  return TouchIsPressing(in) &&
         world().System<sy::UISystem>().IsPointerOverUI(in.GetTouch(0).position);
}

// The order of the steps matters. The base moves under the finger before FixPos measures the
// distance, so a new press starts with no deflection instead of a jump from the old place.
void UI_Rocker::Update() {
  const sy::Input& in = world().input();
  bool& inUI = *UI_Manager::InUI;
  // 1. Decided when a press begins, and again whenever the first touch moves.
  if (in.GetPointerDown() || TouchIsPressing(in)) inUI = PressIsOverUI();
  // 2. The pointer in canvas units.
  if (sy::RectTransform* cvs = cvsRect.get()) {
    sy::Vec2 local;
    // A failed conversion keeps the last good position.
    if (cvs->ScreenPointToLocal(in.PointerPosition(), local)) _pos = local;
  }
  // 3. Centre the joystick under the finger.
  if (in.GetPointerDown())
    if (sy::RectTransform* base = bigCircle.get()) base->node().SetLocalPosition({_pos, 0});
  if (!inUI) {
    if (in.GetPointer()) FixPos();
    if (in.GetPointerUp()) CloseControl();
  } else {
    // A touch dragged onto a control sets the flag and closes the joystick in the middle of the
    // press.
    CloseControl();
  }
}

void UI_Rocker::FixPos() {
  sy::RectTransform* base = bigCircle.get();
  sy::RectTransform* knob = circle.get();
  if (!base || !knob) return;
  if (world().input().GetPointer()) {
    Extend::SetActive(&base->node(), true);
    Extend::SetActive(&knob->node(), true);
  }
  // Between frames the nodes hold the positions and the fields hold the outputs. RockerState only
  // carries them through the step, so a value that must last has to be copied both in and out.
  RockerState s;
  s.base = base->node().localPosition();
  s.knob = knob->node().localPosition();
  s.dir = dir;
  s.speed = speed;
  s.currentAnmSpeed = currentAnmSpeed;
  RockerHoldStep(s, _pos, world().time().deltaTime);
  base->node().SetLocalPosition(s.base);
  knob->node().SetLocalPosition(s.knob);
  dir = s.dir;
  speed = s.speed;
  currentAnmSpeed = s.currentAnmSpeed;
}

// Only the nodes are reset; dir and the strengths keep the values of the last held frame.
void UI_Rocker::CloseControl() {
  for (int i = 0; i < 2 && i < node().childCount(); ++i) {
    sy::Node* c = node().GetChild(i);
    Extend::SetActive(c, false);
    c->SetLocalPosition({0, 0, 0});
  }
}

void UI_Rocker::ChangeSprite(bool show) {
  struct Circle {
    sy::RectTransform* rect;
    const std::string* picture;
    sy::Color tint;
  };
  const Circle circles[] = {{circle.get(), &normalC, knobTint_},
                            {bigCircle.get(), &bigC, baseTint_}};
  for (const Circle& c : circles) {
    if (!c.rect) continue;
    sy::Image* img = c.rect->node().GetComponent<sy::Image>();
    if (show) {
      // A show after a show keeps the one image rather than stacking a second.
      if (!img) {
        img = c.rect->node().AddComponent<sy::Image>();
        // A newly added Image does not carry the scene's tint, so the saved one is put back.
        img->color = c.tint;
      }
      img->sprite = *c.picture;
      // The pictures lie under the finger, so as raycast targets they could make the joystick's
      // own press count as one over the interface.
      img->raycastTarget = false;
    } else if (img) {
      world().Destroy(img);
    }
  }
}

}  // namespace game
