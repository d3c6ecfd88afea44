/*
 * Writes the whole running game into one in-memory archive and reads it back into the process-wide
 * managers and the map. The write and read templates mirror each other item by item, so a change
 * of name or order in one needs the same change in the other. Loading drops the running game
 * first, then fills the managers in archive order, and drops everything again if a step throws.
 * The XML and binary forms share both templates, which take the archive file's type as their
 * parameter.
 */
#include "support/SavedGame.h"

#include <sstream>
#include <vector>

#include "Foundation/common/Serialization.h"
#include "Foundation/managers/TimeManager.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObjectExport.h"
#include "GameComponents/GroupManager/GroupManager.h"
#include "GameComponents/ObjectManager/ObjectContainer.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/WayPointManager/WayPointManager.h"

using boost::serialization::make_nvp;

namespace objects::testing {

namespace {

// The session's own record has no place in this library's saved games.
struct EmptyGameRecord {
  template <class Archive>
  void serialize(Archive& /*archive*/, unsigned /*version*/) {}
};

template <class File>
void WriteGame(File& file) {
  auto& archive = file.archive;
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  map::GameMap& gameMap = map::GameMap::Instance();
  const EmptyGameRecord game;
  archive << make_nvp("Game", game);
  archive << make_nvp("TimeManager", static_cast<const managers::TimeManager&>(managers::TimeManager::Instance()));
  const std::int32_t ids[4] = {manager.GetObjectIds(), manager.GetPlayerIds(), manager.GetAllianceIds(),
                               manager.GetObjectiveIds()};
  archive << make_nvp("OIDs", ids[0]) << make_nvp("PIDs", ids[1]) << make_nvp("AIDs", ids[2])
          << make_nvp("MIDs", ids[3]);
  archive << make_nvp("Players", manager.GetPlayers());
  PlayerPtr current = manager.GetCurrentPlayer();
  // The manager's null player is saved as a null pointer, so the archive holds no copy of it;
  // ReadGame turns the null back into the null player of the manager it loads into.
  if (current == manager.GetNullPlayer()) current = nullptr;
  archive << make_nvp("CurrentPlayer", current);
  const managers::ObjectContainer objects(
      std::vector<GameObjectPtr>(gameMap.GetObjects().begin(), gameMap.GetObjects().end()));
  archive << make_nvp("Objects", objects);
  archive << make_nvp("Zones", static_cast<const map::ZoneContainer&>(gameMap.GetZones()));
  managers::GroupManager::Instance().Save(archive);
  archive << make_nvp("WayPoints", static_cast<const managers::WayPointManager&>(managers::WayPointManager::Instance()));
  archive << make_nvp("Splines", static_cast<const map::GameSplineContainer&>(gameMap.GetSplines()));
}

// Runs before a load and again after a failed one, so it has to cope with a game that is only
// partly there. The time manager is not touched here.
void DropGame() {
  managers::GroupManager::Instance().Clear();
  // As an unloaded map's objects do: two units ordered against each other, or an object and its
  // script, would otherwise hold each other for ever.
  const std::vector<GameObjectPtr> leaving(map::GameMap::Instance().GetObjects().begin(),
                                           map::GameMap::Instance().GetObjects().end());
  // The copied list holds a reference to each object, so none is destroyed while these loops run,
  // even if another object lets go of it. Links are released on all objects before the first one
  // leaves the map.
  for (const GameObjectPtr& object : leaving) object->ReleaseLinks();
  for (const GameObjectPtr& object : leaving) object->LeaveUnloadedMap();
  map::GameMap::Instance().ReinsertObjects({});
  map::GameMap::Instance().GetZones().Clear();
  map::GameMap::Instance().GetSplines().Clear();
  managers::WayPointManager::Instance().Clear();
  managers::ObjectManager::Instance().Clear();
}

template <class File>
std::int32_t ReadGame(File& file) {
  auto& archive = file.archive;
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  map::GameMap& gameMap = map::GameMap::Instance();
  EmptyGameRecord game;
  common::LoadItem(file, "Game", game);
  common::LoadItem(file, "TimeManager", managers::TimeManager::Instance());
  std::int32_t ids[4] = {};
  common::LoadItem(file, "OIDs", ids[0]);
  common::LoadItem(file, "PIDs", ids[1]);
  common::LoadItem(file, "AIDs", ids[2]);
  common::LoadItem(file, "MIDs", ids[3]);
  std::vector<PlayerPtr> players;
  common::LoadItem(file, "Players", players);
  PlayerPtr current;
  common::LoadItem(file, "CurrentPlayer", current);
  // The counters are set after Clear and before the players are added. Players and current player
  // were read into locals first, so an error in those items is raised before this point.
  manager.Clear();
  manager.SetIds(ids[0], ids[1], ids[2], ids[3]);
  for (const PlayerPtr& player : players) {
    if (player) manager.AddPlayer(player);
  }
  manager.SetCurrentPlayer(current ? current : manager.GetNullPlayer());

  managers::ObjectContainer objects;
  common::LoadItem(file, "Objects", objects);
  gameMap.ReinsertObjects(objects.Objects);
  common::LoadItem(file, "Zones", gameMap.GetZones());
  try {
    // The group manager reads straight from the archive and not through LoadItem, so the name of
    // its first item is announced here, and the catch passes a failure on with the file's path as
    // LoadItem's callers expect.
    file.ExpectItem("Count");
    managers::GroupManager::Instance().Load(archive);
  } catch (...) {
    common::RethrowArchiveError(file.Path());
  }
  common::LoadItem(file, "WayPoints", managers::WayPointManager::Instance());
  common::LoadItem(file, "Splines", gameMap.GetSplines());
  file.Close();
  // Objects that failed their set-up do not make the load throw; their number is the result.
  return objects.Errors;
}

}  // namespace

std::string SaveGame(bool xml) {
  std::stringbuf bytes;
  if (xml) {
    common::XmlOArchiveFile file(bytes, L"Saved.xml");
    WriteGame(file);
    // The archive is closed before bytes.str() copies the buffer, so its ending is part of the
    // result.
    file.Close();
  } else {
    common::BinaryOArchiveFile file(bytes, L"Saved.dat");
    WriteGame(file);
    file.Close();
  }
  return bytes.str();
}

// The flag must match the form the bytes were saved in, since it alone picks the reader; the name
// serves only to label the archive.
std::int32_t LoadGame(const std::string& bytes, bool xml, const std::wstring& name) {
  DropGame();
  std::stringbuf buffer(bytes);
  try {
    if (xml) {
      common::XmlIArchiveFile file(buffer, name);
      return ReadGame(file);
    }
    common::BinaryIArchiveFile file(buffer, name);
    return ReadGame(file);
  } catch (...) {
    // By now the archive file and ReadGame's locals are gone, but managers and map may hold part
    // of the game. The bare throw passes on the original exception.
    DropGame();
    throw;
  }
}

}  // namespace objects::testing
