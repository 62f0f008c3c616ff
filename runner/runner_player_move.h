#pragma once
// The runner controller on the player root. In the runner mode it pushes the
// player forward along the road every frame and steers it sideways by
// horizontal swipes, within a range around the road's centre line; the camera
// stays on the centre line and, off the item road, the body leans into the
// swerve. It also moves the camera between the runner and the idle views,
// grows the model for the run and punches it on every haptic pulse. On the
// selling road it loads the buyers' money into the car and, after the last
// sale, runs the sell-out.
// Layout: child 0 is `render` (the body that leans), its child 0 the model.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/render_components.h"
#include "engine/tween.h"
#include "engine/type_registry.h"

namespace game {

class MoneyControl;

class RunnerPlayerMove : public sy::Component {
 public:
  // Forward advance per 1/60 s by road type.
  static constexpr float kSpeedBase[3] = {1.2f, 0.8f, 0.5f};
  static constexpr float kTicksPerSecond = 60;
  // Longer frames advance as if they were this long, so a hitch cannot jump
  // the runner past a trigger.
  static constexpr float kMaxFrame = 1.0f / 30;
  static constexpr float kSwipeScreen = 750;  // swipes are measured on a 750 px wide screen
  static constexpr float kLeanAngle = 30;
  static constexpr float kLeanRate = 10;
  static constexpr float kTweenTime = 1;
  static constexpr float kRunnerScale = 4;
  static constexpr sy::Vec3 kRunnerCamPos{0, 30, -30};
  static constexpr sy::Vec3 kRunnerCamRot{35, 0, 0};
  static constexpr sy::Vec3 kIdleCamPos{-21, 50, -32};
  static constexpr sy::Vec3 kIdleCamRot{50, 31.5f, 0};
  static constexpr sy::Vec3 kPunch{0.1f, 0.1f, 0.1f};
  static constexpr float kPunchTime = 0.1f;

  static inline sy::Ref<RunnerPlayerMove> ins;

  sy::Ref<sy::Camera> mainCamera;  // child 2 of the player root

  bool down = false;         // the primary pointer is held
  sy::Vec3 downPos{0};       // swipe reference point (x used), eased toward the pointer
  sy::Ref<sy::Node> render;  // child 0, found at creation
  float speed = 1;
  float lerpSpeed = 20;
  float lerpLimit = 50;
  bool runnerMove = false;
  int moveForward = 1;
  bool back = false;  // halted: the end sequences move the player
  float limitMin = 0;
  float limitMax = 0;
  float midCameraPos = 0;
  float speedBase = 0.8f;
  bool p = false;  // developer freeze (key P toggles it)
  sy::Ref<sy::Node> carTrans;
  int type = 1;
  float side = 8.5f;
  sy::Tween getMoneyTweener;
  // The model's normal local scale, recorded when the component is created;
  // the rides and the sell-out return the model to it.
  sy::Vec3 oriScale{0};

  // Forward advance per 1/60 s on the current road.
  float MoveSpeed() const { return speedBase; }
  // Road content reacts only while the player runs on that road: runner mode,
  // running, not halted.
  bool TakesRoadContact(int roadType) const;

  void ChangeRunnerMode(bool open, int _type, sy::Vec3 _startPos, sy::Node* _carTrans, float _mid);
  void ChangeIDRKMode();
  void ChangeModScale();
  void RunnerChangeCamera();
  // A short punch of the model around its resting scale (every haptic pulse).
  void OnGetMoney();
  void RunnerBack(bool _back);
  void ChangeMaxMinLimite(float _min, float _max);
  // A bundle a buyer paid joins the current road's car.
  void CarGetMoney(MoneyControl* money);
  // The last item was sold on the selling road: the sell-out begins (once;
  // anywhere else nothing happens).
  void SellEmpty();

  sy::Node* Model() const;
  sy::Node* CameraNode() const;

  void Awake() override;
  void OnDestroy() override;
  void Update() override;

  static void Describe(sy::TypeBuilder<RunnerPlayerMove>& t);

 private:
  void Steer(float dt);

  sy::Vec3 punchRest_{0};  // the scale the running punch swings around
  bool carWarned_ = false;
};

}  // namespace game
