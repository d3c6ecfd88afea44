#pragma once
// Game folders for the session's tests, written by the session's own record writer: the state the
// session holds, saved as "Game.dat" of a folder under "Games/", with no objects ("Objects.xml").
#include <functional>
#include <string>

#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Serialization.h"
#include "Game/Session/Game.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/ObjectManager/ObjectContainer.h"
#include "GameComponents/ObjectManager/ObjectManager.h"

// A folder's objects: none, as the XML files of a "Common.ini" that does not say otherwise.
inline void WriteNoObjects(const poly::PolyContext& folder) {
  common::SaveArchive<common::XmlOArchiveFile>(managers::ObjectContainer(), "Objects", L"Objects.xml", folder);
}

// The session's state as a mission of two players on the map, written as the folder `name`; `shape`,
// when given, gives the players more (a camera, objectives) before the record is written.
inline void WriteGameFolder(const std::wstring& name, const std::wstring& mapName,
                            const std::function<void(managers::ObjectManager&)>& shape = {}) {
  Game& game = Game::Instance();
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  manager.Clear();
  for (const wchar_t* playerName : {L"Player", L"Enemy"}) {
    const objects::PlayerPtr player(new objects::Player(playerName));
    player->Id = manager.NewPlayerId();
    manager.AddPlayer(player);
  }
  if (shape) shape(manager);
  manager.SetIds(41, 2, 3, 4);
  try {
    game.SetMapName(mapName);
  } catch (const common::exception&) {
    // A folder naming a missing map is written all the same.
  }
  game.GetFog().Density = 0.25f;
  game.GetFog().Color = render::ColorValue(0.5f, 0.6f, 0.7f, 0.0f);
  game.GetFog().Enable = true;
  game.SetGameFolder(name, true);
  common::SaveArchive<common::BinaryOArchiveFile>(game, "Game", L"Game.dat", game.GetGameFolder());
  WriteNoObjects(game.GetGameFolder());
  game.Reset();
  manager.Clear();
  map::GameMap::Instance().Unload();
}
