/*
 * Passes worker requests on to the station behind `aiGit`, so callers need only the `ins`
 * singleton. Without a station, the queries report no worker and a removal does nothing.
 */
#include "staff/ai_manager.h"

#include <string>

#include "items/item_get_and_put.h"
#include "staff/ai_worker.h"

namespace game {

SY_COMPONENT(AIManager);

void AIManager::Describe(sy::TypeBuilder<AIManager>& t) {
  t.Field("aiGit", &AIManager::aiGit)
      .Order(kExecutionOrder)
      .Requires("aiGit is the staff waiting station (an ItemGetAndPut with isAI)",
                [](const sy::Node& n) -> std::string {
                  const AIManager* m = n.GetComponent<AIManager>();
                  if (!m) return "";
                  const ItemGetAndPut* station = m->aiGit.get();
                  if (!station) return "aiGit is not set";
                  if (!station->isAI)
                    return "aiGit (\"" + station->node().name() + "\") is not a staff station";
                  return "";
                });
}

void AIManager::Awake() {
  ins = this;
}

bool AIManager::HaveWorker() {
  ItemGetAndPut* station = aiGit.get();
  return station && station->HaveAIWorker();
}

AIWorker* AIManager::GetAIWorker() {
  ItemGetAndPut* station = aiGit.get();
  // Null covers three cases: no station, nobody waiting, or a waiting agent that is not an
  // AIWorker. Callers have to test the result.
  return station ? dynamic_cast<AIWorker*>(station->GetAIWorker()) : nullptr;
}

void AIManager::SpecilWorkerRemove(AIWorker* worker) {
  if (ItemGetAndPut* station = aiGit.get()) station->SpecilRemoveWorker(worker);
}

}  // namespace game
