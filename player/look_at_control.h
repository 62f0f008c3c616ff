#pragma once
// The three area showcases, each once per installation: showcase 0 is armed
// by `needObj`[0] becoming active, 1 by `sec` (a desk's finished goods), 2 by
// `thi` (the first return from the selling road). An armed showcase queues
// its area in the idle controller's showcase list (PlayerMove::cTarTrans),
// opens the area's wall and stores "CameraLookAt<i>". The third first shows
// the special worker whose death it sets off, then the area.
//
// Entries for a player without the idle controller (runner mode) wait here
// until it is back.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/prefs.h"
#include "engine/type_registry.h"

namespace game {

class PlayerMove;

class LookAtControl : public sy::Component {
 public:
  static constexpr int kShowcases = 3;
  static constexpr const char* kKeyPrefix = "CameraLookAt";
  static constexpr float kThirdKeyDelay = 1;   // from arming to the second value of key 2
  static constexpr float kThirdWallDelay = 4;  // from queueing the worker to wall 2

  static inline sy::Ref<LookAtControl> ins;

  std::vector<sy::Ref<sy::Node>> lookTrans;  // the areas, index 0..2
  std::vector<sy::Ref<sy::Node>> needObj;    // entry 0 arms showcase 0 when active
  bool sec = false;                          // arms showcase 1
  bool thi = false;                          // arms showcase 2

  // "CameraLookAt" followed by the showcase index.
  static std::string KeyFor(int i);
  // Showcase `i` has been used (its key exists).
  bool CheckUse(int i) const;

  void Awake() override;
  void Update() override;
  // One pass over the waiting showcases; a frame tick.
  void Check();

  // Targets waiting for the idle controller.
  const std::vector<sy::Ref<sy::Node>>& waiting() const { return waiting_; }

  static void Describe(sy::TypeBuilder<LookAtControl>& t);

 private:
  sy::Node* Area(int i) const;
  void Store(int i, int value);
  // Into the idle controller's list when there is one, else into waiting_.
  void Queue(sy::Node* target);
  void Flush(PlayerMove& move);
  void OpenWall(int i);
  void StartThird();
  void ShowThird();

  std::string key = kKeyPrefix;
  std::array<std::string, kShowcases> keys_;
  // Reads the marks again after a change of the store; out of line, so the every-frame
  // question in Check needs no set-up.
  [[gnu::noinline]] void ReadUsed(const sy::PrefStore& prefs) const;
  // Which showcases the store marks as used, read once per change of the store (asked every
  // frame).
  mutable std::array<bool, kShowcases> used_{};
  mutable const sy::PrefStore* usedStore_ = nullptr;
  mutable std::uint64_t usedChanges_ = 0;
  std::vector<sy::Ref<sy::Node>> waiting_;
};

}  // namespace game
