/*
 * Scales a buyer's sign by its distance to the runner, switches the body models by the same
 * distance, and colours the sign by whether the hand can serve the buyer. Update does the three in
 * that order and saves work by remembering the placement stamps and the last colour state.
 */
#include "runner/far_scale.h"

#include <glm/geometric.hpp>

#include "core/extend.h"
#include "engine/sinks.h"
#include "engine/world.h"
#include "runner/ai_buy_item.h"
#include "runner/runner_player_move.h"

namespace game {

SY_COMPONENT(FarScale);

namespace {

constexpr sy::Color kCanServe{0, 1, 0, 1};
constexpr sy::Color kCannotServe{1, 0, 0, 1};

}  // namespace

void FarScale::Describe(sy::TypeBuilder<FarScale>& t) {
  t.Field("tmp", &FarScale::tmp)
      .Field("sprites", &FarScale::sprites)
      .Field("bgImg", &FarScale::bgImg)
      .Field("buyWorker", &FarScale::buyWorker);
}

void FarScale::Start() {
  if (RunnerPlayerMove* r = RunnerPlayerMove::ins.get()) player = &r->node();
  if (buyWorker) return;
  const sy::Node* parent = node().parent();
  aiBuy = parent ? parent->GetComponent<AIBuyItem>() : nullptr;
  if (!aiBuy)
    world().log().Log("FarScale on \"" + node().name() +
                      "\": its parent carries no AIBuyItem; the sign keeps its colours");
}

void FarScale::Update() {
  // The runner may not exist yet at Start, so it is looked for again until found.
  if (!player) {
    RunnerPlayerMove* r = RunnerPlayerMove::ins.get();
    if (!r) return;
    player = &r->node();
  }
  // The size follows the distance alone: worked out again only when the sign or the runner
  // moved (both were settled when their stamps were taken, so a parent's move shows too).
  const sy::Node& runner = *player;
  if (player.id() != measuredPlayer_ || node().placementStamp() != ownStamp_ ||
      runner.placementStamp() != playerStamp_) {
    distance = glm::distance(node().position(), runner.position());
    // Falls evenly from 1 at 20 units to 0 at 120: at 70 it is (120 - 70) / 100 = 0.5. The two
    // tests below clamp it outside that range.
    float f = (kGoneFar - distance) / (kGoneFar - kFullNear);
    if (distance < kFullNear) f = 1;
    if (distance > kGoneFar) f = 0;
    node().SetLocalScale(sy::Vec3(f));
    (void)node().position();
    // Stamps are taken after the scaling, so the sign's own change of size does not count as a
    // move in the next frame.
    measuredPlayer_ = player.id();
    ownStamp_ = node().placementStamp();
    playerStamp_ = runner.placementStamp();
  }
  if (sy::Node* parent = node().parent())
    if (sy::Node* bodies = sy::ChildOrNull(*parent, 0))
      Extend::SetActive(bodies, distance < kBodyFar);

  const AIBuyItem* buyer = aiBuy.get();
  if (buyWorker || !buyer) return;
  const int serve = buyer->CheckType() ? 1 : 0;
  // shownServe_ starts at -1, so the first pass with a buyer sets the colours whatever the answer.
  if (serve == shownServe_) return;
  shownServe_ = serve;
  if (sy::Text* label = tmp.get()) label->color = serve ? kCanServe : kCannotServe;
  const size_t pick = serve ? 0 : 1;
  if (sy::Image* bg = bgImg.get(); bg && pick < sprites.size()) bg->sprite = sprites[pick];
}

}  // namespace game
