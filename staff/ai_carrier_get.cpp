#include "staff/ai_carrier_get.h"

#include <algorithm>

#include "engine/node.h"
#include "items/item_control.h"
#include "items/only_put.h"
#include "staff/ai_carrier.h"

namespace game {

SY_COMPONENT(AICarrierGet);

void AICarrierGet::Describe(sy::TypeBuilder<AICarrierGet>& t) {
  t.Order(kExecutionOrder)
      .Requires("child 0 is the pile carriers fetch from", [](const sy::Node& n) -> std::string {
        return n.childCount() > 0 ? "" : "has no children";
      });
}

void AICarrierGet::Awake() {
  ins = this;
  // Raw-item drop-off points announce themselves on their first frame tick,
  // so desks unlocked later join too.
  const sy::Ref<AICarrierGet> self(this);
  OnlyPut::rawPutReady->Add(
      [self](OnlyPut& put) {
        if (AICarrierGet* d = self.get()) d->AddPut(&put);
      },
      this);
}

int AICarrierGet::ItemNum() const {
  const sy::Node* pile = sy::ChildOrNull(node(), 0);
  return pile ? pile->childCount() : 0;
}

void AICarrierGet::AddCarrier(AICarrier* ai) {
  if (!ai) return;
  if (std::none_of(carrierList.begin(), carrierList.end(),
                   [ai](const sy::Ref<AICarrier>& c) { return c.get() == ai; }))
    carrierList.emplace_back(ai);
}

void AICarrierGet::AddPut(OnlyPut* put) {
  if (!put) return;
  if (std::none_of(putList.begin(), putList.end(),
                   [put](const sy::Ref<OnlyPut>& p) { return p.get() == put; }))
    putList.emplace_back(put);
}

ItemControl* AICarrierGet::GetItem() const {
  const sy::Node* pile = sy::ChildOrNull(node(), 0);
  if (!pile || pile->childCount() == 0) return nullptr;
  return pile->GetChild(pile->childCount() - 1)->GetComponent<ItemControl>();
}

OnlyPut* AICarrierGet::PutItem() {
  DropGone();
  OnlyPut* best = nullptr;
  for (const sy::Ref<OnlyPut>& ref : putList)
    if (OnlyPut* p = ref.get(); !best || p->ItemNum() < best->ItemNum()) best = p;
  return best;
}

void AICarrierGet::DropGone() {
  std::erase_if(carrierList, [](const sy::Ref<AICarrier>& c) { return !c; });
  std::erase_if(putList, [](const sy::Ref<OnlyPut>& p) { return !p; });
}

int AICarrierGet::carrierCount() {
  DropGone();
  return static_cast<int>(carrierList.size());
}

int AICarrierGet::putCount() {
  DropGone();
  return static_cast<int>(putList.size());
}

void AICarrierGet::Update() {
  std::erase_if(putList, [](const sy::Ref<OnlyPut>& p) { return !p; });
  // Gone carriers wait in the list until a frame with work to hand out (or a count) drops them:
  // nothing else reads it.
  if (ItemNum() == 0 || putList.empty()) return;
  const sy::Vec3 pile = node().position();
  // One pass orders the idle carriers and drops the gone ones (the size is read again after
  // each order, as an order could add a carrier).
  size_t kept = 0;
  for (size_t i = 0; i < carrierList.size(); ++i) {
    AICarrier* c = carrierList[i].get();
    if (!c) continue;
    if (kept != i) carrierList[kept] = carrierList[i];
    ++kept;
    if (c->IsIdle()) c->GetOrder(pile);
  }
  carrierList.resize(kept);
}

}  // namespace game
