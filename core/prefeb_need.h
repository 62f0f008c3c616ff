#pragma once
// Template objects that several components copy.
#include "engine/component.h"
#include "engine/fields.h"
#include "engine/type_registry.h"

namespace game {

class PrefebNeed : public sy::Component {
 public:
  // The money bundle the roadside buyers pay with; it must carry a
  // MoneyControl (the buyers refuse anything else, with one log line).
  sy::TemplateRef coinPF;
  sy::TemplateRef money;  // a money bundle, dropped when the player loses money

  void Init() {}

  static void Describe(sy::TypeBuilder<PrefebNeed>& t) {
    t.Field("coinPF", &PrefebNeed::coinPF).Field("money", &PrefebNeed::money);
  }
};

}  // namespace game
