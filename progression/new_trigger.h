#pragma once
// An unlock point: a patch on the ground with a price display. While the
// player stands on it with the joystick released, coins flow from the purse
// into it (whatever the player can afford, over about one second) until its
// price is paid; it then reveals what it guards, activates the points that
// follow it and tells every point to re-check its prerequisites. The coins
// still owed live in the preference store under "<buildType><typeNum>"
// (a missing key starts at the full price; 0 or less means paid) and are
// written together with the purse on every coin, so one autosave always holds
// both sides of every payment. Paid points replay their unlocking at every
// launch, before the first frame tick.
//
// Layout: child 0 the price display (its child 0 holds the progress image at
// child 1), child 1 the guarded content, inactive at start; a trigger on the
// root. A `sit` point lies three levels below the work desk whose seat it opens.
#include <string>
#include <vector>

#include "core/once_per_step.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/multicast.h"
#include "engine/type_registry.h"
#include "engine/ui_graphics.h"
#include "engine/world.h"
#include "progression/unlock_build_type.h"

namespace game {

class WorkDeskControl;

using Checked = sy::Event<>;

class NewTrigger : public sy::Component {
 public:
  static constexpr int kMaxCoinsPerTick = 100;
  static constexpr float kEnterScale = 1.2f;
  static constexpr float kScaleTime = 0.3f;
  static constexpr float kPopTime = 0.5f;
  static constexpr int kDeskLevelsUp = 3;
  static constexpr const char* kPlayerName = "PlayerRoot";

  std::vector<sy::Ref<NewTrigger>> topNeed;     // prerequisites of the price display
  std::vector<sy::Ref<NewTrigger>> nextUnlock;  // activated when this one unlocks
  BuildType buildType = BuildType::build;
  int typeNum = 0;
  int needMaxNum = 1;  // full price in coins
  sy::Ref<sy::Text> numText;

  // Raised after every unlock; every point re-checks its prerequisites.
  static inline sy::WorldLocal<Checked> check;

  // Seconds per coin during the current visit.
  float GetOneNeedTime() const;
  // Stores the coins still needed; unlocks once nothing more is needed.
  void GetCoin();
  void Unlocked();
  void CheckNeed();
  // Paid, by the preference store (a missing key is created at full price).
  bool IsUnlock();

  std::string Key() const { return UnlockKey(buildType, typeNum); }
  int stillNeeded() const { return needMoney; }
  int paidThisVisit() const { return thisTimesGetNum; }
  // The work desk a `sit` point opens a seat at, or none.
  WorkDeskControl* SeatDesk() const;

  void Awake() override;
  void Start() override;
  void OnTriggerEnter(sy::Collider& other) override;
  void OnTriggerStay(sy::Collider& other) override;
  void OnTriggerExit(sy::Collider& other) override;

  static void Describe(sy::TypeBuilder<NewTrigger>& t);

 private:
  sy::Node* PriceDisplay() const;
  sy::Node* Content() const;
  bool PaymentPossible(const sy::Collider& other);
  void ShowProgress();

  int needMoney = 0;
  sy::Vec3 oriSacle{1, 1, 1};
  sy::Ref<sy::Image> filledImg;
  float stayTime = 0;
  int thisTimesGetNum = 0;
  float usedTime = 0;
  bool add = false;
  OncePerStep stay_;
};

}  // namespace game
