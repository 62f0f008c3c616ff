/*
 * Lets the C key hand out coins through MCoin, but only while the world's developer-key option is
 * on.
 */
#include "core/get_input.h"

#include "core/m_coin.h"
#include "engine/input.h"
#include "engine/world.h"

namespace game {

SY_COMPONENT(GetInput);

void GetInput::UpdateInput() {
  sy::World* w = sy::World::Current();
  if (w && w->options().devKeys && w->input().GetKeyDown("C")) MCoin::GetCoin(kCheatCoins);
}

}  // namespace game
