/*
 * Gives a roadside buyer a random body, wish and price, then waits for the runner's collider. A
 * contact on the selling road ends in Sell when CheckType finds the wanted kind in the hand,
 * otherwise in StepAside, which leaves the buyer open to later contacts. Sell leaves a copy
 * behind, takes the item, passes the price to Pay and removes the node after a delay. `needItem`
 * and `type` hold the same wish and must change together, followed by ShowNeed so the sign agrees.
 */
#include "runner/ai_buy_item.h"

#include <string>

#include "core/main_control.h"
#include "core/prefeb_need.h"
#include "core/road_type.h"
#include "engine/colliders.h"
#include "engine/random.h"
#include "engine/sinks.h"
#include "engine/template_store.h"
#include "engine/ui_graphics.h"
#include "engine/world.h"
#include "items/item_control.h"
#include "items/money_control.h"
#include "items/player_hand.h"
#include "runner/runner_player_move.h"

namespace game {

SY_COMPONENT(AIBuyItem);

namespace {

// Null when the sign or its first child is missing. OnSignChild passes that on, so its callers
// need a single null test.
sy::Node* SignPanel(const sy::Node& buyer) {
  const sy::Node* sign = sy::ChildOrNull(buyer, 1);
  return sign ? sy::ChildOrNull(*sign, 0) : nullptr;
}

template <class T>
T* OnSignChild(const sy::Node& buyer, int index) {
  const sy::Node* panel = SignPanel(buyer);
  const sy::Node* n = panel ? sy::ChildOrNull(*panel, index) : nullptr;
  return n ? n->GetComponent<T>() : nullptr;
}

// An empty string means the layout is good; otherwise the first broken rule is returned. Start,
// ShowNeed and Sell use the same child numbers, so they have to change together.
std::string CheckBuyerLayout(const sy::Node& n) {
  if (!sy::ChildOrNull(n, 0)) return "needs child 0 holding the body models";
  if (!OnSignChild<sy::Text>(n, 2)) return "child 0 of the sign (child 1) has no Text at child 2";
  if (!OnSignChild<sy::Image>(n, 3)) return "child 0 of the sign (child 1) has no Image at child 3";
  if (!n.GetComponent<sy::Collider>()) return "needs a trigger collider on its own node";
  return "";
}

// Bad coin data says so once per world, not at every sale.
sy::WorldLocal<bool> coinWarned;

// The template the buyers pay with: it must be a money bundle.
sy::Node* CoinTemplate(sy::World& w) {
  const MainControl* mc = MainControl::main.get();
  const PrefebNeed* pf = mc ? mc->prefeb.get() : nullptr;
  std::string problem;
  sy::Node* templ = nullptr;
  if (!pf) {
    problem = "no PrefebNeed (MainControl.prefeb) is there";
  } else if (pf->coinPF.empty()) {
    problem = "PrefebNeed.coinPF is empty";
  } else if (templ = w.templates().Get(pf->coinPF.name, &problem); templ) {
    if (templ->GetComponent<MoneyControl>()) return templ;
    problem = "PrefebNeed.coinPF: template \"" + pf->coinPF.name + "\" has no MoneyControl";
  } else {
    // `problem` was handed to Get for its reason, so only the field's name is put in front here.
    problem = "PrefebNeed.coinPF: " + problem;
  }
  if (!*coinWarned) {
    *coinWarned = true;
    w.log().Log("AIBuyItem: " + problem + "; buyers pay nothing");
  }
  return nullptr;
}

}  // namespace

void AIBuyItem::Describe(sy::TypeBuilder<AIBuyItem>& t) {
  t.Field("itemSprite", &AIBuyItem::itemSprite)
      .Requires(
          "child 0 the body models; child 1 the sign, its child 0 with the price Text at child 2 "
          "and the picture Image at child 3; a trigger collider on the root",
          CheckBuyerLayout);
}

void AIBuyItem::Start() {
  sy::Random& rnd = world().random();
  const sy::Node* bodies = sy::ChildOrNull(node(), 0);
  const int models = bodies ? bodies->childCount() : 0;
  // The upper bound is not drawn, so with 4 models modNum is 0 to 3. Only the chosen model stays
  // active, and its Animator is the one Sell makes cheer.
  modNum = rnd.Range(0, models);
  for (int i = 0; i < models; ++i) bodies->GetChild(i)->SetActive(i == modNum);
  const sy::Node* shown = bodies ? sy::ChildOrNull(*bodies, modNum) : nullptr;
  anm = shown ? shown->GetComponent<sy::Animator>() : nullptr;

  const int a = rnd.Range(0, kKinds);
  needItem = a;
  // Kinds count from 1, pictures from 0: a draw of 2 gives needItem 2 and kind 3.
  type = static_cast<ItemType>(a + 1);
  const int v = rnd.Range(0, 10);
  const int w = rnd.Range(0, 3);
  // w is 0 to 2 and v is 0 to 9, so w = 2 and v = 7 make 270, and the highest draw is 290. Both at
  // 0 would make the goods free, hence the fallback.
  payMoney = 100 * w + 10 * v;
  if (payMoney == 0) payMoney = kFallbackPrice;
  ShowNeed();
}

void AIBuyItem::ShowNeed() {
  if (sy::Text* label = OnSignChild<sy::Text>(node(), 2)) label->text = std::to_string(payMoney);
  sy::Image* picture = OnSignChild<sy::Image>(node(), 3);
  // With too few pictures in itemSprite the image keeps the one it has.
  if (picture && needItem >= 0 && needItem < static_cast<int>(itemSprite.size()))
    picture->sprite = itemSprite[static_cast<size_t>(needItem)];
}

bool AIBuyItem::CheckType() const {
  const PlayerHand* hand = PlayerHand::ins.get();
  return hand && hand->CheckItemType(type);
}

void AIBuyItem::ChangeNeed() {
  const PlayerHand* hand = PlayerHand::ins.get();
  if (!hand) return;
  const ItemType t = hand->GetLastType();
  if (t == ItemType::ori) return;
  sy::Random& rnd = world().random();
  if (rnd.Range(0, 2) != 0) return;
  needItem = static_cast<int>(t) - 1;
  type = t;
  // `a` starts at 1, so the price cannot come out 0 and needs no fallback: 10 at least, 100 * 4 +
  // 10 * 9 = 490 at most.
  const int a = rnd.Range(1, 10);
  const int b = rnd.Range(0, 5);
  payMoney = 100 * b + 10 * a;
  ShowNeed();
}

void AIBuyItem::SetNeed(ItemType _type, int _payMoney) {
  if (_type == ItemType::ori || !IsItemType(static_cast<int>(_type))) return;
  type = _type;
  needItem = static_cast<int>(_type) - 1;
  payMoney = _payMoney;
  ShowNeed();
}

void AIBuyItem::OnTriggerEnter(sy::Collider& other) {
  if (sold_ || !other.node().CompareTag("Player")) return;
  // Only the runner running on the selling road; nothing during the sell-out.
  RunnerPlayerMove* runner = other.node().GetComponent<RunnerPlayerMove>();
  if (!runner || !runner->TakesRoadContact(RoadIndex(RoadType::selling))) return;
  if (CheckType()) {
    player = runner;
    Sell(*runner);
  } else {
    StepAside(other);
  }
}

void AIBuyItem::Sell(RunnerPlayerMove& runner) {
  sold_ = true;
  // Copied before the steps below strip the colliders, hide the sign and unparent the node, so the
  // next run gets a whole buyer in the same place.
  sy::World& w = world();
  // The buyer for the next run: back when its segment refreshes.
  sy::Node* copy = w.Instantiate(node(), node().position(), node().rotation(), node().parent());
  copy->SetActive(false);

  // PlayerHand::ins is used unchecked because CheckType has just returned true, which it cannot do
  // without a hand.
  ItemControl* item = PlayerHand::ins->SellItem(type);  // may start the sell-out right now
  if (item) item->node().SetParent(&node(), true);
  // Skipping prices under one bundle also keeps Pay from dividing by zero. A price of 270 gives 27
  // bundles.
  if (payMoney >= kBundleValue) Pay(runner, payMoney / kBundleValue);

  for (sy::Collider* c : node().GetComponents<sy::Collider>()) {
    c->SetEnabled(false);  // gone for the rest of this step as well
    w.Destroy(c);
  }
  if (sy::Node* sign = sy::ChildOrNull(node(), 1)) sign->SetActive(false);
  node().SetParent(nullptr, true);
  if (sy::Animator* a = anm.get()) a->SetBool("Happy", true);
  if (item)
    item->JumpPos(node().position() + sy::kUp * kItemRise - sy::kForward * kItemBack, kItemHop,
                  false);
  w.Destroy(&node(), kLifeAfterSale);
}

void AIBuyItem::Pay(RunnerPlayerMove& runner, int bundles) {
  // One shared delay: 1 s for a single bundle, none for more, so the bundles
  // of a sale come together.
  const float delay = static_cast<float>(1 / bundles);
  // The callback runs later, when the runner or the buyer may be gone, so it holds handles and
  // looks both up again. Without the runner nothing is paid; without the buyer the coins start
  // from `at`.
  const sy::Ref<RunnerPlayerMove> to(&runner);
  const sy::Ref<sy::Node> self(&node());
  sy::World* w = &world();
  const sy::Vec3 at = node().position();
  w->tweens().Delay(delay).OnComplete([w, to, self, at, bundles] {
    sy::Node* templ = CoinTemplate(*w);
    RunnerPlayerMove* r = to.get();
    if (!templ || !r) return;
    const sy::Node* buyer = self.get();
    const sy::Vec3 from = buyer ? buyer->position() : at;
    for (int i = 0; i < bundles; ++i) {
      sy::Node* coin = w->Instantiate(*templ, from, templ->rotation());
      r->CarGetMoney(coin->GetComponent<MoneyControl>());
    }
  });
}

void AIBuyItem::StepAside(const sy::Collider& other) {
  // With the runner at x = 1 and the buyer at 0, s is -1 and the target is x = -2. Equal x sends
  // the buyer to the positive side.
  const float s = other.node().position().x > node().position().x ? -1.f : 1.f;
  // A step still under way counts as done, so repeated steps add up.
  const sy::Vec3 from = step_.IsActive() ? stepTarget_ : node().position();
  // Killed only after IsActive was read above; the other way round the unfinished step would be
  // lost from the sum.
  step_.Kill(false);
  stepTarget_ = from + sy::kRight * (kStepAside * s);
  step_ = world().tweens().Move(&node(), stepTarget_, kStepTime);
}

}  // namespace game
