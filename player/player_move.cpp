/*
 * Splits walking between two ticks: Update turns pointer presses and releases into the move flag,
 * and FixedUpdate does the actual step. FixedUpdate also starts the showcase chain, in which
 * WaitChangeCamera schedules ChangeCamera, the camera flies out, rests, is handed to CameraBack
 * for the return, and EndShowcase frees the queue for the next target. limitMove spans that whole
 * chain and admits one showcase at a time; it does not stop the player from walking. StopShowcase
 * can break the chain at any step.
 */
#include "player/player_move.h"

#include "core/main_control.h"
#include "core/prefeb_need.h"
#include "core/ui_manager.h"
#include "core/upgrade_levels.h"
#include "engine/colliders.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/physics_body.h"
#include "engine/template_store.h"
#include "engine/world.h"
#include "player/camera_back.h"
#include "player/ui_rocker.h"
#include "player/walk_math.h"

namespace game {

SY_COMPONENT(PlayerMove);

namespace {

std::string CheckPlayerLayout(const sy::Node& n) {
  // The count is tested first because children 0 and 2 are read below without a further test.
  if (n.childCount() < 3)
    return "has " + std::to_string(n.childCount()) +
           " child(ren); needs the model holder at 0 and the camera at 2";
  const sy::Node* holder = n.GetChild(0);
  if (holder->childCount() == 0 || !holder->GetChild(0)->GetComponent<sy::Animator>())
    return "child 0 (\"" + holder->name() + "\") has no child 0 with an Animator";
  if (!n.GetChild(2)->GetComponent<sy::Camera>())
    return "child 2 (\"" + n.GetChild(2)->name() + "\") has no Camera";
  // The shop area and the unlock points see the player through its own collider.
  const sy::Rigidbody* body = n.GetComponent<sy::Rigidbody>();
  if (!n.GetComponent<sy::Collider>() || !body || !body->isKinematic)
    return "the root needs a collider and a kinematic Rigidbody of its own";
  return "";
}

}  // namespace

void PlayerMove::Describe(sy::TypeBuilder<PlayerMove>& t) {
  // WaitChangeCamera and StopShowcase refer to this method by the same string, so the three must
  // change together.
  t.Method("ChangeCamera", &PlayerMove::ChangeCamera)
      .Requires(
          "child 0 / child 0 has an Animator, child 2 has the Camera; a collider and a kinematic "
          "Rigidbody on the root",
          CheckPlayerLayout);
}

sy::Vec3 PlayerMove::Dir() const {
  const UI_Rocker* r = UI_Rocker::ui_Control.get();
  return r ? r->GetDir() : sy::Vec3(0);
}

float PlayerMove::Speed() const {
  const UI_Rocker* r = UI_Rocker::ui_Control.get();
  return r ? r->speed : 0.f;
}

float PlayerMove::MoveSpeed() const {
  return MoveSpeedAtLevel(UpgradeLevels::Of(0));
}

sy::Node* PlayerMove::Model() const {
  return node().childCount() > 0 ? node().GetChild(0) : nullptr;
}

sy::Node* PlayerMove::CameraNode() const {
  sy::Camera* c = mainCamera.get();
  return c ? &c->node() : nullptr;
}

void PlayerMove::Awake() {
  sy::Node* model = Model();
  if (model && model->childCount() > 0) anm = model->GetChild(0)->GetComponent<sy::Animator>();
  if (node().childCount() > kCameraChild)
    mainCamera = node().GetChild(kCameraChild)->GetComponent<sy::Camera>();
  // The newest controller replaces the previous one here.
  playerMove = this;
  if (sy::Animator* a = anm.get()) a->SetBool("Player", true);
}

void PlayerMove::Update() {
  const sy::Input& in = world().input();
  // Walking starts on the second frame of a press that began off the controls.
  if (!*UI_Manager::InUI && in.GetPointer() && !in.GetPointerDown()) {
    // A glide still running from the last release would pull "Speed" towards 0 while Move sets it.
    slowDown.Kill();
    move = true;
  }
  // The release always ends the walk, also when the finger lifts over a control.
  if (in.GetPointerUp()) {
    move = false;
    // The callback holds the animator's handle and tests it on each call, as the animator may go
    // before the glide ends.
    sy::Ref<sy::Animator> a = anm;
    if (sy::Animator* p = a.get()) p->SetBool("Walk", false);
    slowDown.Kill();
    slowDown = world()
                   .tweens()
                   .To(
                       Speed(),
                       [a](float v) {
                         if (sy::Animator* p = a.get()) p->SetFloat("Speed", v);
                       },
                       0.f, kGlideTime)
                   .SetTarget(&node());
  }
}

void PlayerMove::FixedUpdate() {
  // With several targets queued, the next one waits until EndShowcase clears limitMove.
  if (!limitMove && !cTarTrans.empty() && !isWaitCamera) WaitChangeCamera();
  if (!*UI_Manager::InUI && move) Move();
}

void PlayerMove::Move() {
  if (sy::Animator* a = anm.get()) {
    a->SetBool("Walk", true);
    a->SetFloat("Speed", Speed());
  }
  const sy::Node* cam = CameraNode();
  // Only the camera's yaw counts, so its downward tilt does not affect the walk.
  const float yaw = cam ? cam->localEulerAngles().y : 0.f;
  const sy::Vec3 d = Dir();
  const sy::Vec3 v = GroundDirection(yaw, d);
  // With the stick at rest the model keeps its last heading.
  if (d.x != 0 || d.y != 0) {
    if (sy::Node* model = Model()) {
      const float factor = world().time().fixedDeltaTime * WalkConstants::kTurnRate;
      model->SetRotation(TurnTowards(model->rotation(), v, factor));
    }
  }
  // The walk is resolved against walls, fences and closed entrances.
  const sy::Vec3 step = v * MoveSpeed();
  sy::Collider* shape = node().GetComponent<sy::Collider>();
  node().Translate(shape ? world().System<sy::PhysicsWorld>().MoveKinematic(*shape, step) : step);
}

void PlayerMove::WaitChangeCamera() {
  // Both flags are set before the wait, or the next physics tick would schedule the same showcase
  // again.
  limitMove = true;
  isWaitCamera = true;
  Invoke("ChangeCamera", kShowcaseWait);
}

void PlayerMove::ChangeCamera() {
  oldTrans = node().parent();
  isWaitCamera = false;
  sy::Node* cam = CameraNode();
  sy::Node* target = cTarTrans.empty() ? nullptr : cTarTrans.front().get();
  if (!cam || !target) {
    // The target went away while waiting (or there is no camera): nothing to show.
    EndShowcase();
    return;
  }
  // The local placement must be read before the camera leaves the player; StopShowcase restores it
  // from here.
  cLPos = cam->localPosition();
  cLRot = cam->localEulerAngles();
  cam->SetParent(nullptr, true);
  cameraDetached_ = true;
  const sy::Vec3 t = target->position();
  sy::TweenEngine& tw = world().tweens();
  showcaseStep_ =
      tw.Move(cam, {t.x - kShowcaseBackX, kShowcaseHeight, t.z - kShowcaseBackZ}, kFlightTime)
          .OnComplete([this] {
            // Each step overwrites showcaseStep_, so killing that one tween ends the chain
            // wherever it stands. From detection to the end it takes 0.5 + 1 + 1 + 1 = 3.5 s.
            showcaseStep_ = world().tweens().Delay(kLookTime).SetTarget(&node()).OnComplete([this] {
              // From here CameraBack moves the camera and re-attaches it; the hold below lasts as
              // long as that return.
              CameraBack::BackTrans(kReturnTime);
              showcaseStep_ =
                  world().tweens().Delay(kReturnHold).SetTarget(&node()).OnComplete([this] {
                    EndShowcase();
                  });
            });
          });
}

void PlayerMove::EndShowcase() {
  limitMove = false;
  // The target leaves the list only now, at the end of its showcase, or when there was nothing to
  // show.
  if (!cTarTrans.empty()) cTarTrans.erase(cTarTrans.begin());
}

void PlayerMove::OnDestroy() {
  // The mode switch removes this controller at any moment.
  StopShowcase();
  slowDown.Kill();
}

void PlayerMove::StopShowcase() {
  // The scheduled call and the running step go first, so neither can move the camera again after
  // it is put back.
  CancelInvoke("ChangeCamera");
  showcaseStep_.Kill();
  sy::Node* cam = CameraNode();
  // cameraDetached_ stays set after a showcase that ran to its end, so the parent test is what
  // leaves a camera already home untouched.
  if (cameraDetached_ && cam && !cam->destroying() && !node().destroying() &&
      cam->parent() != &node()) {
    // A flight still under way would carry the camera off its restored place.
    world().tweens().KillAll(cam);
    cam->SetParent(&node(), false);
    cam->SetSiblingIndex(kCameraChild);  // where the next controller looks for it
    cam->SetLocalPosition(cLPos);
    cam->SetLocalEulerAngles(cLRot);
    // Otherwise CameraBack would go on with a return that is already done.
    CameraBack::backing->on = false;
  }
  cameraDetached_ = false;
  isWaitCamera = false;
  if (limitMove) EndShowcase();  // the target was served, however briefly
}

void PlayerMove::OnLoseMoney(sy::Node* tarTrans) {
  if (!tarTrans) return;
  const MainControl* mc = MainControl::main.get();
  const PrefebNeed* pf = mc ? mc->prefeb.get() : nullptr;
  // The bundle is only for show, so a missing prefab or control object just means none appears.
  if (!pf || pf->money.empty()) return;
  sy::Node* copy = world().templates().Instantiate(pf->money.name);
  if (!copy) return;
  copy->SetPosition(node().position() + sy::kUp * kMoneyRise);
  sy::Ref<sy::Node> held = copy;
  sy::World* w = &world();
  world()
      .tweens()
      .Jump(copy, tarTrans->position() - sy::kUp * kMoneyDrop, kMoneyJumpHeight, 1, kMoneyJumpTime)
      .OnComplete([held, w] {
        // The copy is tested through its handle, since it may be gone before the hop ends.
        if (sy::Node* n = held.get()) w->Destroy(n);
      });
}

}  // namespace game
