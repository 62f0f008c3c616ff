#pragma once
// A roadside buyer on the selling road. It wants one finished good at a price
// (a multiple of 10). The runner touching it while the hand holds that kind
// sells it the lowest such item: the buyer pays one money bundle per 10 coins
// into the runner's car, leaves an inactive copy of itself for the next run,
// cheers with the item over its head and is gone 3.1 s later. A runner who
// cannot serve it makes it step 2 units aside, away from the runner's side.
// Layout: child 0 holds the body models (each with an Animator and its
// "Happy" bool), child 1 is the sign (its child 0 holds the price label as
// child 2 and the picture of the wanted kind as child 3); a trigger collider
// on the root.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/render_components.h"
#include "engine/tween.h"
#include "engine/type_registry.h"
#include "items/item_type.h"

namespace game {

class RunnerPlayerMove;

class AIBuyItem : public sy::Component {
 public:
  static constexpr int kKinds = 3;  // fin1, fin2, fin3
  static constexpr int kBundleValue = 10;
  static constexpr int kFallbackPrice = 300;  // a first price that came out 0
  static constexpr float kStepAside = 2;
  static constexpr float kStepTime = 1;
  static constexpr float kItemRise = 6.5f;
  static constexpr float kItemBack = 0.5f;
  static constexpr float kItemHop = 0.3f;
  static constexpr float kLifeAfterSale = 3.1f;

  // Pictures of the wanted kinds by `needItem`: fin1, fin2, fin3.
  std::vector<std::string> itemSprite;

  // The hand holds the wanted kind.
  bool CheckType() const;
  // Half the time, takes the kind on top of the hand as the new wish, at a new
  // price of 10 to 490; a raw item on top, or an empty hand, keeps the wish.
  void ChangeNeed();

  // Sets the wish and price directly (tools and tests); a raw kind is refused.
  void SetNeed(ItemType _type, int _payMoney);

  ItemType wanted() const { return type; }
  int price() const { return payMoney; }
  bool sold() const { return sold_; }

  void Start() override;
  void OnTriggerEnter(sy::Collider& other) override;

  static void Describe(sy::TypeBuilder<AIBuyItem>& t);

 private:
  void Sell(RunnerPlayerMove& runner);
  void StepAside(const sy::Collider& other);
  // Shows `payMoney` on the label and the wanted kind's picture.
  void ShowNeed();
  // Schedules `bundles` money bundles into the runner's car.
  void Pay(RunnerPlayerMove& runner, int bundles);

  int modNum = 0;
  sy::Ref<sy::Animator> anm;
  int needItem = 0;
  ItemType type = ItemType::fin1;
  int payMoney = 0;
  sy::Ref<RunnerPlayerMove> player;

  bool sold_ = false;  // one sale, even for two contacts in one physics step
  sy::Tween step_;     // the step aside under way
  sy::Vec3 stepTarget_{0};
};

}  // namespace game
