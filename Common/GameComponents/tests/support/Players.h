#pragma once
// Players for tests and benchmarks of the units: made, numbered and listed by the object manager as a
// loaded mission makes them, in an alliance of the caller's choosing.
#include <cstdint>
#include <string>

#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"

namespace objects::testing {

inline PlayerPtr AddPlayer(const std::wstring& name, std::int32_t alliance) {
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  const PlayerPtr player(new Player(name));
  player->Id = manager.NewPlayerId();
  player->AllianceId = alliance;
  manager.AddPlayer(player);
  return player;
}

}  // namespace objects::testing
