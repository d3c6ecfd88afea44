// The session record of game folders ("Game.dat"): any bytes read as the record give a session or an
// error, and a cleared session afterwards holds no players; nothing leaks or crashes.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>

#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/BinaryIArchive.h"
#include "Foundation/common/Serialization.h"
#include "Game/Session/Game.h"
#include "GameComponents/ObjectManager/ObjectManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::stringbuf bytes(std::string(reinterpret_cast<const char*>(data), size));
  Game& game = Game::Instance();
  try {
    common::BinaryIArchiveFile file(bytes, L"Game.dat");
    common::LoadItem(file, "Game", game);
  } catch (const std::exception&) {
  }
  game.Clear();
  if (!managers::ObjectManager::Instance().GetPlayers().empty()) std::abort();
  return 0;
}
