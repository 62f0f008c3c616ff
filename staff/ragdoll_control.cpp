/*
 * Registers the ragdoll component with its weights and mode as named fields; the blend itself is
 * inline in the header.
 */
#include "staff/ragdoll_control.h"

namespace game {

SY_COMPONENT(RagdollControl);

void RagdollControl::Describe(sy::TypeBuilder<RagdollControl>& t) {
  t.Field("mappingWeight", &RagdollControl::mappingWeight)
      .Field("pinWeight", &RagdollControl::pinWeight)
      .Field("muscleWeight", &RagdollControl::muscleWeight)
      .Field("mode", &RagdollControl::mode);
}

}  // namespace game
