#pragma once
// The staff registry: desks take workers waiting at the staff waiting station
// (`aiGit`) through it. Runs ahead of ordinary components, so `ins` is set
// before any staff member's creation set-up.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/type_registry.h"

namespace game {

class AIWorker;
class ItemGetAndPut;

class AIManager : public sy::Component {
 public:
  static constexpr int kExecutionOrder = -9;

  static inline sy::Ref<AIManager> ins;

  sy::Ref<ItemGetAndPut> aiGit;  // the staff waiting station

  // At least one worker waits at the station.
  bool HaveWorker();
  // The worker that arrived most recently, taken off the waiting list; none
  // when nobody waits.
  AIWorker* GetAIWorker();
  void SpecilWorkerRemove(AIWorker* worker);

  void Awake() override;

  static void Describe(sy::TypeBuilder<AIManager>& t);
};

}  // namespace game
