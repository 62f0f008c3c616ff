/*
 * Keeps a car's load label in step by polling: Start resolves the car and the text once, and each
 * FixedUpdate compares the car's count and capacity with the last pair shown. Start switches the
 * node off when either is missing or the car is the selling one.
 */
#include "items/car_num_ui.h"

#include <string>

#include "engine/node.h"
#include "engine/sinks.h"
#include "engine/world.h"
#include "items/car_control.h"

namespace game {

SY_COMPONENT(CarNumUI);

namespace {

CarControl* CarAbove(const sy::Node& n) {
  const sy::Node* parent = n.parent();
  const sy::Node* grand = parent ? parent->parent() : nullptr;
  return grand ? grand->GetComponent<CarControl>() : nullptr;
}

std::string CheckLabelLayout(const sy::Node& n) {
  if (!n.GetComponent<sy::Text>()) return "needs a Text on its own node";
  if (!CarAbove(n)) return "its grandparent carries no CarControl";
  return "";
}

}  // namespace

void CarNumUI::Describe(sy::TypeBuilder<CarNumUI>& t) {
  t.Requires("a Text on the node; the CarControl two levels up", CheckLabelLayout);
}

void CarNumUI::Start() {
  car = CarAbove(node());
  text = node().GetComponent<sy::Text>();
  const CarControl* c = car.get();
  if (!c || !text) {
    world().log().Log("CarNumUI on \"" + node().name() +
                      "\": needs a Text and a CarControl two levels up; the label is switched off");
    node().SetActive(false);
    return;
  }
  if (c->isSell) node().SetActive(false);
}

void CarNumUI::FixedUpdate() {
  const CarControl* c = car.get();
  sy::Text* label = text.get();
  if (!c || !label) return;
  const int count = c->Count();
  const int max = c->MaxCount();
  // Both shown values start at -1, which a count never is, so the first tick writes even "0/8" for
  // an empty car. Capacity is compared too, since an upgrade can change it without any loading.
  if (count == shownCount_ && max == shownMax_) return;
  shownCount_ = count;
  shownMax_ = max;
  label->text = std::to_string(count) + "/" + std::to_string(max);
}

}  // namespace game
