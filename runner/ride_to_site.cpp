/*
 * Plays the ride back to the site as a chain of timed steps, each started by the completion of the
 * one before. Start collects the nodes into one shared Ride, and every callback holds a pointer to
 * it, so it lives until the last step is done. In each step one leading tween, or a timer of equal
 * length, carries the chain on, while the other tweens merely run beside it. Boarding begins at
 * 0.5 s, the drive at 1, the car's turn at 3, stepping off at 3.5, backing off at 4 and the
 * arrival at 4.5.
 */
#include "runner/ride_to_site.h"

#include <memory>
#include <utility>

#include "engine/node.h"
#include "engine/sinks.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "runner/game_mode.h"
#include "runner/mode_change_manager.h"
#include "runner/runner_player_move.h"

namespace game {

namespace {

// What one ride moves; shared by the steps of its chain.
struct Ride {
  sy::World* world = nullptr;
  sy::Ref<sy::Node> model;
  sy::Vec3 scale{1};
  sy::Ref<sy::Node> rig;
  sy::Ref<sy::Node> body;
  sy::Ref<sy::Node> seat;
  float carOriPos = 0;
  std::function<void()> unload;

  sy::TweenEngine& tweens() const { return world->tweens(); }
  // The step's leading tween, or a timer of its length when its node is missing.
  sy::Tween Lead(sy::Tween t, float duration) const {
    return t.IsActive() ? t : tweens().Delay(duration);
  }
};
using RidePtr = std::shared_ptr<Ride>;

sy::Node* Child(sy::Node* n, int i) {
  return n && i < n->childCount() ? n->GetChild(i) : nullptr;
}

void SetChild0Shown(sy::Node* model, bool shown) {
  // Only the child is switched; the model node stays active and goes on taking tweens.
  if (sy::Node* c = Child(model, 0)) c->SetActive(shown);
}

void TurnRound(const RidePtr& r) {
  r->tweens()
      .LocalRotate(r->body.get(), sy::Vec3(0, 180, 0), RideToSite::kCarTurnRound)
      .SetEase(sy::Ease::Linear);
}

void Arrive(const RidePtr& r) {
  // Road contacts and the forward run are blocked while the runner is halted, so the halt has to
  // be lifted here or the next run would stand still.
  if (RunnerPlayerMove* runner = RunnerPlayerMove::ins.get()) runner->RunnerBack(false);
  r->tweens().LocalRotate(r->model.get(), sy::Vec3(0), RideToSite::kStepOff);
  if (r->unload) r->unload();
  if (ModeChangeManager* modes = ModeChangeManager::ins.get())
    modes->ChangeMode(GameMode::idrk, 0, nullptr);
  // The body returns to the z that Drive recorded, and only then turns round, so it does not swing
  // while still moving.
  r->Lead(r->tweens().LocalMoveZ(r->body.get(), r->carOriPos, RideToSite::kCarReturn),
          RideToSite::kCarReturn)
      .OnComplete([r] { TurnRound(r); });
}

void BackOff(const RidePtr& r) {
  sy::Node* rig = r->rig.get();
  // Measured from where the drive left the rig: a rig at 430 backs off to 415.
  const float z = rig ? rig->localPosition().z - RideToSite::kBackOff : 0;
  r->Lead(r->tweens().LocalMoveZ(rig, z, RideToSite::kBackOffTime).SetEase(sy::Ease::Linear),
          RideToSite::kBackOffTime)
      .OnComplete([r] { Arrive(r); });
}

void StepOff(const RidePtr& r) {
  sy::Node* model = r->model.get();
  SetChild0Shown(model, true);
  sy::TweenEngine& tw = r->tweens();
  // Undoes the shrinking done in Board, returning to the normal scale given to Start.
  tw.Scale(model, r->scale, RideToSite::kStepOff).SetEase(sy::Ease::Linear);
  // The point looked at lies straight behind the model, which makes it turn about to face the way
  // it is going to back off.
  if (model)
    tw.LookAt(model, model->position() - model->forward() * RideToSite::kBackOff,
              RideToSite::kStepOff);
  r->Lead(tw.LocalMove(model, sy::Vec3(0), RideToSite::kStepOff).SetEase(sy::Ease::Linear),
          RideToSite::kStepOff)
      .OnComplete([r] { BackOff(r); });
}

// TurnRound leaves the body at 180 degrees after a ride, so this brings it back to 0 before the
// model steps off.
void Straighten(const RidePtr& r) {
  r->Lead(r->tweens()
              .LocalRotate(r->body.get(), sy::Vec3(0), RideToSite::kTurn)
              .SetEase(sy::Ease::Linear),
          RideToSite::kTurn)
      .OnComplete([r] { StepOff(r); });
}

void Drive(const RidePtr& r) {
  SetChild0Shown(r->model.get(), false);
  sy::Node* body = r->body.get();
  sy::Node* rig = r->rig.get();
  sy::TweenEngine& tw = r->tweens();
  // Recorded before the move starts, as both the rig's distance and the way home depend on it.
  // With the body at z 10 and the rig at 300, the car covers 130 units and the rig ends at 430.
  r->carOriPos = body ? body->localPosition().z : 0;
  tw.LocalMoveZ(body, RideToSite::kDriveZ, RideToSite::kDrive);
  // The player travels as far as the car does.
  const float rigZ = rig ? rig->localPosition().z + RideToSite::kDriveZ - r->carOriPos : 0;
  r->Lead(tw.LocalMoveZ(rig, rigZ, RideToSite::kDrive), RideToSite::kDrive).OnComplete([r] {
    Straighten(r);
  });
}

void Board(const RidePtr& r) {
  sy::Node* model = r->model.get();
  sy::Node* seat = r->seat.get();
  sy::TweenEngine& tw = r->tweens();
  tw.Scale(model, r->scale * RideToSite::kBoardScale, RideToSite::kBoard).SetEase(sy::Ease::Linear);
  // Without a seat this stays an empty tween, and Lead puts a timer in its place.
  sy::Tween move;
  if (seat) move = tw.Move(model, seat->position(), RideToSite::kBoard).SetEase(sy::Ease::Linear);
  r->Lead(move, RideToSite::kBoard).OnComplete([r] { Drive(r); });
}

}  // namespace

void RideToSite::Start(sy::World& world, sy::Node* model, sy::Vec3 normalScale, sy::Node* rig,
                       sy::Node* car, std::function<void()> unload) {
  auto r = std::make_shared<Ride>();
  r->world = &world;
  r->model = model;
  r->scale = normalScale;
  r->rig = rig;
  r->body = Child(car, 0);
  // Child accepts null, so a missing car or body simply gives a null seat.
  r->seat = Child(r->body.get(), 2);
  r->unload = std::move(unload);
  if (!rig) world.log().Log("RideToSite: no rig node; the player is not carried back");
  if (car && !r->seat)
    world.log().Log("RideToSite: car \"" + car->name() +
                    "\" needs its body at child 0 and the seat at child 2 of the body");
  world.tweens().Delay(kWait).OnComplete([r] { Board(r); });
}

}  // namespace game
