/*
 * Plays the sell-out as a chain of timed steps, where each step starts its tweens and hangs the
 * next step on the completion of its leading tween. Start freezes the runner, gathers the nodes
 * into one shared Run and sets the delay before Board; Straighten, Drive, TurnRound, StepOff and
 * BackOff follow in that order, and Arrive returns the game to the idle mode. The callbacks share
 * ownership of the Run, which keeps it alive from step to step.
 */
#include "runner/sell_out.h"

#include <memory>

#include "engine/node.h"
#include "engine/sinks.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "items/car_control.h"
#include "runner/game_mode.h"
#include "runner/mode_change_manager.h"
#include "runner/road_control.h"
#include "runner/runner_player_move.h"

namespace game {

namespace {

// What one sell-out moves; shared by the steps of its chain.
struct Run {
  sy::World* world = nullptr;
  sy::Ref<RunnerPlayerMove> runner;
  sy::Ref<sy::Node> root;
  sy::Ref<sy::Node> model;
  sy::Vec3 scale{1};
  sy::Ref<sy::Node> rig;
  sy::Ref<sy::Node> body;
  sy::Ref<sy::Node> seat;
  sy::Ref<sy::Node> carTrans;

  sy::TweenEngine& tweens() const { return world->tweens(); }
  // The step's leading tween, or a timer of its length when its node is missing.
  sy::Tween Lead(sy::Tween t, float duration) const {
    // The next step hangs on this tween's completion, so an inactive one is swapped for a plain
    // delay to keep the chain going.
    return t.IsActive() ? t : tweens().Delay(duration);
  }
};
using RunPtr = std::shared_ptr<Run>;

// Passes null through, so lookups can be chained: without a car, Start gets a null body and from
// it a null seat.
sy::Node* Child(sy::Node* n, int i) {
  return n ? sy::ChildOrNull(*n, i) : nullptr;
}

void SetChild0Shown(sy::Node* model, bool shown) {
  if (sy::Node* c = Child(model, 0)) c->SetActive(shown);
}

void Arrive(const RunPtr& r) {
  if (RunnerPlayerMove* runner = r->runner.get()) runner->back = false;
  r->tweens().LocalRotate(r->model.get(), sy::Vec3(0), SellOut::kStepOff);
  RoadControl::DestoryAdd();
  sy::Node* car = r->carTrans.get();
  if (CarControl* cargo = car ? car->GetComponent<CarControl>() : nullptr) cargo->Unload(false);
  if (ModeChangeManager* modes = ModeChangeManager::ins.get())
    modes->ChangeMode(GameMode::idrk, 0, nullptr);
}

void BackOff(const RunPtr& r) {
  sy::Node* rig = r->rig.get();
  // Measured from where the rig stands when this step begins: from local z 5 it goes to -15.
  // Without a rig the 0 moves nothing and Lead just waits.
  const float z = rig ? rig->localPosition().z - SellOut::kBackOff : 0;
  r->Lead(r->tweens().LocalMoveZ(rig, z, SellOut::kBackOffTime).SetEase(sy::Ease::Linear),
          SellOut::kBackOffTime)
      .OnComplete([r] { Arrive(r); });
}

void StepOff(const RunPtr& r) {
  sy::Node* model = r->model.get();
  SetChild0Shown(model, true);
  sy::TweenEngine& tw = r->tweens();
  tw.Scale(model, r->scale, SellOut::kStepOff).SetEase(sy::Ease::Linear);
  // The target lies kBackOff units behind the model as it faces now, so it turns about. The null
  // check is needed because the target is worked out from the model itself.
  if (model)
    tw.LookAt(model, model->position() - model->forward() * SellOut::kBackOff, SellOut::kStepOff);
  r->Lead(tw.LocalMove(model, sy::Vec3(0), SellOut::kStepOff).SetEase(sy::Ease::Linear),
          SellOut::kStepOff)
      .OnComplete([r] { BackOff(r); });
}

void TurnRound(const RunPtr& r) {
  r->Lead(r->tweens()
              .LocalRotate(r->body.get(), sy::Vec3(0, 180, 0), SellOut::kTurn)
              .SetEase(sy::Ease::Linear),
          SellOut::kTurn)
      .OnComplete([r] { StepOff(r); });
}

void Drive(const RunPtr& r) {
  sy::TweenEngine& tw = r->tweens();
  tw.LocalMoveZ(r->body.get(), SellOut::kBodyZ, SellOut::kDrive);
  // The root's move leads, and the body's runs beside it for the same time.
  r->Lead(tw.MoveZ(r->root.get(), SellOut::kRootZ, SellOut::kDrive), SellOut::kDrive)
      .OnComplete([r] { TurnRound(r); });
}

void Straighten(const RunPtr& r) {
  // Stays hidden through the drive and the turn; StepOff shows it again.
  SetChild0Shown(r->model.get(), false);
  r->Lead(r->tweens()
              .LocalRotate(r->body.get(), sy::Vec3(0), SellOut::kStraighten)
              .SetEase(sy::Ease::Linear),
          SellOut::kStraighten)
      .OnComplete([r] { Drive(r); });
}

void Board(const RunPtr& r) {
  sy::Node* model = r->model.get();
  sy::Node* seat = r->seat.get();
  sy::TweenEngine& tw = r->tweens();
  tw.Scale(model, r->scale * SellOut::kBoardScale, SellOut::kBoard).SetEase(sy::Ease::Linear);
  sy::Tween move;
  // The seat's position is read once, as boarding begins. Without a seat, the tween stays inactive
  // and Lead waits kBoard instead.
  if (seat) move = tw.Move(model, seat->position(), SellOut::kBoard).SetEase(sy::Ease::Linear);
  r->Lead(move, SellOut::kBoard).OnComplete([r] { Straighten(r); });
}

}  // namespace

void SellOut::Start(RunnerPlayerMove& runner) {
  runner.back = true;
  runner.runnerMove = false;
  auto r = std::make_shared<Run>();
  sy::World& w = runner.world();
  r->world = &w;
  r->runner = &runner;
  r->root = &runner.node();
  r->model = runner.Model();
  r->scale = runner.oriScale;
  r->rig = runner.node().parent();
  r->carTrans = runner.carTrans.get();
  sy::Node* car = runner.carTrans ? runner.carTrans->parent() : nullptr;
  r->body = Child(car, 0);
  r->seat = Child(r->body.get(), 2);
  // A missing piece is logged but does not end the sell-out, since Arrive must still run to change
  // the mode.
  if (!r->rig)
    w.log().Log("SellOut: the player root has no rig node; the player does not back off");
  if (!r->seat)
    w.log().Log(
        "SellOut: the selling car needs its body at child 0 of the car node and the seat "
        "at child 2 of the body; the player does not board");
  w.tweens().Delay(kWait).OnComplete([r] { Board(r); });
}

}  // namespace game
