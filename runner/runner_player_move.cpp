/*
 * Drives the player during a run and switches body, camera and speed between running and idling.
 * ChangeRunnerMode sets the road type, speed, car and steering range; Update then advances the
 * player and hands over to Steer for the sideways part. Three flags gate this: `runnerMove` for
 * the run itself, `back` for the halt during end sequences and `p` for the developer freeze. Other
 * code reaches the component through `ins` and the hooks set in Awake, and road content asks
 * TakesRoadContact before it reacts.
 */
#include "runner/runner_player_move.h"

#include <algorithm>

#include "core/road_type.h"
#include "core/runner_seams.h"
#include "engine/input.h"
#include "engine/sinks.h"
#include "engine/world.h"
#include "items/car_control.h"
#include "items/money_control.h"
#include "runner/mode_change_manager.h"
#include "runner/sell_out.h"

namespace game {

SY_COMPONENT(RunnerPlayerMove);

namespace {

std::string CheckRunnerLayout(const sy::Node& n) {
  if (n.childCount() == 0 || n.GetChild(0)->childCount() == 0)
    return "needs child 0 (the body that leans) with the model as its child 0";
  return "";
}

}  // namespace

void RunnerPlayerMove::Describe(sy::TypeBuilder<RunnerPlayerMove>& t) {
  t.Field("mainCamera", &RunnerPlayerMove::mainCamera)
      .Requires("child 0 is the body, its child 0 the model", CheckRunnerLayout);
}

sy::Node* RunnerPlayerMove::Model() const {
  sy::Node* r = render.get();
  return r && r->childCount() > 0 ? r->GetChild(0) : nullptr;
}

sy::Node* RunnerPlayerMove::CameraNode() const {
  sy::Camera* c = mainCamera.get();
  return c ? &c->node() : nullptr;
}

void RunnerPlayerMove::Awake() {
  ins = this;
  if (node().childCount() > 0) render = node().GetChild(0);
  // Has to be read before ChangeModScale enlarges the model, since later scenes return the model
  // to this value.
  if (const sy::Node* model = Model()) oriScale = model->localScale();
  RunnerSeams& seams = RunnerSeams::Of();
  seams.runnerGetMoney = [] {
    if (RunnerPlayerMove* r = ins.get()) r->OnGetMoney();
  };
  seams.hasRunnerController = [](const sy::Node& root) {
    return root.GetComponent<RunnerPlayerMove>() != nullptr;
  };
  seams.sellEmpty.Add([this] { SellEmpty(); }, this);
}

void RunnerPlayerMove::OnDestroy() {
  // Stops the punch so that it does not outlive the component that would restore the scale.
  getMoneyTweener.Kill();
}

bool RunnerPlayerMove::TakesRoadContact(int roadType) const {
  const ModeChangeManager* m = ModeChangeManager::ins.get();
  // With no mode manager in the scene the runner mode is assumed, and the flags alone decide.
  const bool runnerMode = !m || m->modeNow() == GameMode::runner;
  return runnerMode && runnerMove && !back && type == roadType;
}

void RunnerPlayerMove::Update() {
  const sy::Input& in = world().input();
  if (world().options().devKeys && in.GetKeyDown("P")) {
    p = !p;
    return;
  }
  if (p || !runnerMove || back) return;
  const float dt = world().time().deltaTime;

  // Per 1/60 s, so the run takes the same time at any frame rate.
  node().Translate(sy::kForward *
                   (moveForward * speedBase * kTicksPerSecond * std::min(dt, kMaxFrame)));
  // Comes after the advance, so the car is brought level with the player's new z in the same
  // frame. At base speed 0.8 both cover 48 units a second.
  if (type == RoadIndex(RoadType::selling)) {
    if (sy::Node* car = carTrans.get())
      car->Translate(sy::kForward * (node().position().z - car->position().z));
  }
  Steer(dt);
}

void RunnerPlayerMove::Steer(float dt) {
  const sy::Input& in = world().input();
  const sy::Vec2 pointer = in.PointerPosition();
  if (in.GetPointerDown()) {
    // Resetting the reference to the pointer makes the first swipe zero, so a new touch never
    // jerks the player sideways.
    downPos = sy::Vec3(pointer, 0);
    down = true;
  } else if (in.GetPointerUp()) {
    down = false;
  }
  const int width = in.ScreenSize().x;
  // Scaling by the width makes a swipe count the same on any screen: 40 px on a 1500 px wide one
  // gives 20. A width of zero gives no swipe.
  float s = width > 0 ? (pointer.x - downPos.x) * kSwipeScreen / static_cast<float>(width) : 0.f;
  s = std::clamp(s, -lerpLimit, lerpLimit);

  float lean = 0;
  if (down) {
    sy::Node* cam = CameraNode();
    const float x = node().position().x;
    // Only movement further outward is refused at a limit; steering back inward still works.
    if ((s > 0 && x < limitMax) || (s < 0 && x > limitMin)) {
      const float step = s * dt * speed;
      node().Translate(node().rotation() * sy::Vec3(step, 0, 0));
      // The camera takes the opposite step and so stays on the centre line.
      if (cam) cam->Translate(cam->rotation() * sy::Vec3(-step, 0, 0));
    }
    sy::Vec3 pos = node().position();
    // The last step may overshoot, and narrowed limits may leave the player outside. With limit
    // 8.5, a step of 0.5 from 8.3 is cut back to 8.5, but the camera has already countered the
    // full 0.5 and would sit 0.3 off centre, so its x is set again.
    if (pos.x > limitMax || pos.x < limitMin) {
      pos.x = pos.x > limitMax ? limitMax : limitMin;
      node().SetPosition(pos);
      if (cam) {
        sy::Vec3 c = cam->position();
        c.x = midCameraPos;
        cam->SetPosition(c);
      }
    }
    // The lean follows the swipe's sign alone, so the body tilts even when a limit stops the
    // movement. Releasing the pointer leaves it at 0 and the body straightens.
    lean = s > 0 ? kLeanAngle : (s < 0 ? -kLeanAngle : 0.f);
  }

  if (type != RoadIndex(RoadType::items)) {
    if (sy::Node* body = render.get()) {
      // Capped at 1 so that a long frame reaches the target angle without swinging past it.
      const float f = std::min(dt * kLeanRate, 1.f);
      body->SetLocalRotation(glm::slerp(body->localRotation(), sy::EulerToQuat({0, lean, 0}), f));
    }
    sy::Vec3 e = node().localEulerAngles();
    e.x = 0;
    node().SetLocalEulerAngles(e);
  }

  // The reference chases the pointer, so steering fades once the finger rests. At 60 frames a
  // second and rate 20 a third of the gap closes each frame: 30 px becomes 20, then about 13.
  const float f = std::min(dt * lerpSpeed, 1.f);
  downPos += (sy::Vec3(pointer, 0) - downPos) * f;
}

void RunnerPlayerMove::ChangeRunnerMode(bool /*open*/, int _type, sy::Vec3 _startPos,
                                        sy::Node* _carTrans, float _mid) {
  type = _type;
  // The check keeps the table index in range; an unknown type leaves the previous speed in place.
  if (IsRoadType(_type)) speedBase = kSpeedBase[_type];
  carTrans = _carTrans;
  runnerMove = true;
  // A centre of 100 with the default side of 8.5 allows x from 91.5 to 108.5.
  limitMin = _mid - side;
  limitMax = _mid + side;
  midCameraPos = _mid;
  sy::TweenEngine& tw = world().tweens();
  tw.LocalRotate(render.get(), sy::Vec3(0), kTweenTime);
  tw.Move(&node(), _startPos, kTweenTime);
  RunnerChangeCamera();
  tw.LocalRotate(CameraNode(), kRunnerCamRot, kTweenTime);
}

void RunnerPlayerMove::RunnerChangeCamera() {
  world().tweens().LocalMove(CameraNode(), kRunnerCamPos, kTweenTime);
}

void RunnerPlayerMove::ChangeIDRKMode() {
  // Ends the advance and the steering at once, while the tweens below take a second to bring the
  // view back.
  runnerMove = false;
  sy::TweenEngine& tw = world().tweens();
  tw.LocalRotate(&node(), sy::Vec3(0), kTweenTime);
  tw.LocalMove(CameraNode(), kIdleCamPos, kTweenTime);
  tw.LocalRotate(CameraNode(), kIdleCamRot, kTweenTime);
}

void RunnerPlayerMove::ChangeModScale() {
  world().tweens().Scale(Model(), kRunnerScale, kTweenTime);
}

void RunnerPlayerMove::OnGetMoney() {
  sy::Node* model = Model();
  if (!model) return;
  // A punch still swinging is cut and the model set back to what it swung
  // around, so pulses in a row never grow the model.
  if (getMoneyTweener.IsActive()) {
    getMoneyTweener.Kill();
    model->SetLocalScale(punchRest_);
  }
  // Read after the reset above. A model resting at 4 and caught at 4.1 would otherwise take 4.1 as
  // its new rest.
  punchRest_ = model->localScale();
  getMoneyTweener = world().tweens().PunchScale(model, kPunch, kPunchTime, 10, 1);
}

void RunnerPlayerMove::RunnerBack(bool _back) {
  back = _back;
}

void RunnerPlayerMove::CarGetMoney(MoneyControl* money) {
  if (!money) return;
  sy::Node* car = carTrans.get();
  // A missing car and a car without CarControl end the same way: one log line for the component's
  // lifetime, and each bundle destroyed so that none stays on the road.
  if (CarControl* cargo = car ? car->GetComponent<CarControl>() : nullptr) {
    cargo->GetItem(money);
    return;
  }
  if (!carWarned_) {
    carWarned_ = true;
    world().log().Log("RunnerPlayerMove: the road's car \"" + (car ? car->name() : std::string()) +
                      "\" has no CarControl; the buyers' money is lost");
  }
  world().Destroy(&money->node());
}

void RunnerPlayerMove::SellEmpty() {
  if (!TakesRoadContact(RoadIndex(RoadType::selling))) return;
  SellOut::Start(*this);
}

void RunnerPlayerMove::ChangeMaxMinLimite(float _min, float _max) {
  // Both arguments are signed offsets from the centre: with centre 0 and side 8.5, -3 and 3 give
  // -5.5 to 5.5. Starting from the centre each time keeps repeated calls from adding up.
  limitMin = midCameraPos - side - _min;
  limitMax = midCameraPos + side - _max;
}

}  // namespace game
