// The record of "Game.dat" and the game-folder loader.
#include <string>
#include <vector>

#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/BinaryIArchive.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/common/SerializeIntrusivePtr.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Game/Base/ErrorMessage.h"
#include "Game/Base/Shell.h"
#include "Game/Session/Game.h"
#include "Game/Session/MissionNames.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GroupManager/GroupManager.h"
#include "GameComponents/ObjectManager/ObjectContainer.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/WayPointManager/WayPointManager.h"
#include "Platform/Debug/Sinks.h"
#include "Platform/Text/QuotedText.h"

using boost::serialization::make_nvp;

template <class Archive>
void MainLight::serialize(Archive& archive, unsigned /*version*/) {
  archive& make_nvp("Light", static_cast<render::Light&>(*this));
  archive& make_nvp("Camera", static_cast<render::Camera&>(*this));
  // The light shines along its stored camera (a zero direction stays zero).
  if (Archive::is_loading::value) SetDirection(dir);
}

namespace {

// The object manager's part of the record: the id counters, the players, the current player (none for
// the neutral one).
template <class Archive>
void SaveObjectManagerRecord(Archive& archive) {
  const managers::ObjectManager& manager = managers::ObjectManager::Instance();
  std::int32_t objects = manager.GetObjectIds();
  std::int32_t players = manager.GetPlayerIds();
  std::int32_t alliances = manager.GetAllianceIds();
  std::int32_t objectives = manager.GetObjectiveIds();
  archive << make_nvp("OIDs", objects) << make_nvp("PIDs", players) << make_nvp("AIDs", alliances)
          << make_nvp("MIDs", objectives);
  const std::vector<objects::PlayerPtr> list = manager.GetPlayers();
  archive << make_nvp("Players", list);
  objects::PlayerPtr current = manager.GetCurrentPlayer();
  if (current == manager.GetNullPlayer()) current = nullptr;
  archive << make_nvp("CurrentPlayer", current);
}

template <class Archive>
void LoadObjectManagerRecord(Archive& archive) {
  std::int32_t objects = 0;
  std::int32_t players = 0;
  std::int32_t alliances = 0;
  std::int32_t objectives = 0;
  archive >> make_nvp("OIDs", objects) >> make_nvp("PIDs", players) >> make_nvp("AIDs", alliances) >>
      make_nvp("MIDs", objectives);
  std::vector<objects::PlayerPtr> list;
  archive >> make_nvp("Players", list);
  objects::PlayerPtr current;
  archive >> make_nvp("CurrentPlayer", current);
  // Taken over only once the whole record was read: a damaged file leaves the manager as it was.
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  manager.Clear();
  manager.SetIds(objects, players, alliances, objectives);
  for (const objects::PlayerPtr& player : list) {
    if (player) manager.AddPlayer(player);
  }
  manager.SetCurrentPlayer(current ? current : manager.GetNullPlayer());
}

// "Mission.dat": the map's zones, the script groups and the waypoints, three roots of one archive.
void LoadMissionData(const poly::PolyContext& folder) {
  common::BinaryIArchiveFile file(L"Mission.dat", folder);
  common::LoadItem(file, "Zones", map::GameMap::Instance().GetZones());
  try {
    file.ExpectItem("Groups");
    managers::GroupManager::Instance().Load(file.archive);
  } catch (...) {
    common::RethrowArchiveError(file.Path());
  }
  common::LoadItem(file, "WayPoints", managers::WayPointManager::Instance());
}

// "Objects.xml" (XML files) or "Objects.dat": every object read and set up, then handed to the map.
// Objects whose set-up failed are left out; their count is returned.
std::int32_t LoadObjectContainer(const poly::PolyContext& folder, bool xml) {
  managers::ObjectContainer container;
  if (xml) {
    common::LoadArchive<common::XmlIArchiveFile>(container, "Objects", L"Objects.xml", folder);
  } else {
    common::LoadArchive<common::BinaryIArchiveFile>(container, "Objects", L"Objects.dat", folder);
  }
  map::GameMap::Instance().ReinsertObjects(container.Objects);
  return container.Errors;
}

std::wstring FileErrorText(const common::io_error& error) {
  return L"Error with file \"" + platform::QuoteText(error.path(), platform::BoxQuoteLength) + L"\" (" + error.reason() + L")";
}

}  // namespace

template <class Archive>
void Game::save(Archive& archive, unsigned /*version*/) const {
  archive << make_nvp("MapName", mapName_);
  archive << make_nvp("MainCamera", camera_);
  archive << make_nvp("MainLight", mainLight_);
  archive << make_nvp("FogParameters", fog_);
  SaveObjectManagerRecord(archive);
}

template <class Archive>
void Game::load(Archive& archive, unsigned version) {
  std::wstring mapName;
  archive >> make_nvp("MapName", mapName);
  archive >> make_nvp("MainCamera", camera_);
  archive >> make_nvp("MainLight", mainLight_);
  archive >> make_nvp("FogParameters", fog_);
  LoadObjectManagerRecord(archive);
  if (version == 0) {
    std::int32_t renderMode = 0;
    std::wstring script;
    archive >> make_nvp("LabelRender", renderMode);
    archive >> make_nvp("LuaScript", script);
  }
  mapName_ = mapName;
}

template void MainLight::serialize(boost::archive::binary_oarchive&, unsigned);
template void MainLight::serialize(common::binary_iarchive&, unsigned);
template void Game::save(boost::archive::binary_oarchive&, unsigned) const;
template void Game::load(common::binary_iarchive&, unsigned);
// The XML form: the record as text, for tools that edit it (tools/sweep).
template void MainLight::serialize(boost::archive::xml_woarchive&, unsigned);
template void MainLight::serialize(common::xml_wiarchive&, unsigned);
template void Game::save(boost::archive::xml_woarchive&, unsigned) const;
template void Game::load(common::xml_wiarchive&, unsigned);

void Game::SetMapName(const std::wstring& name) {
  mapName_ = name;
  try {
    map::GameMap::Instance().Load(mapName_);
  } catch (const common::exception& error) {
    ReportLoadError(L"Unable to load map (" + ErrorMessage(error) + L")");
    throw;
  }
  RegisterMapView();
}

void Game::ReportLoadError(const std::wstring& text) const {
  if (messageBoxes_) {
    platform::MessageBox(nullptr, text, std::wstring(), platform::MB_OK | platform::MB_ICONINFORMATION);
  } else {
    debug::LogLine(text);
  }
}

bool Game::LoadGameFolder() {
  try {
    ResetForLoad();
    {
      common::BinaryIArchiveFile file(L"Game.dat", folder_);
      common::LoadItem(file, "Game", *this);
    }
    ApplyNetworkRules();
    LoadMissionScript();
    SetMapName(mapName_);
    // The loaded camera starts at rest, no zoom anchored yet, its zoom range refitted from the first
    // frame on.
    camera_.ResetSpeed();
    cameraMoved_ = true;
    camera_.SetZoomFactor(-1.0f);
    camera_.ApplyZoom(0.0f);
    const std::int32_t objectErrors = LoadObjectContainer(folder_, xmlFiles_);
    if (objectErrors > 0) {
      ReportLoadError((common::format(L"%d errors while loading: see log for details") % objectErrors).str());
    }
    ChooseLocalPlayer();
    StartAtPlayerCamera();
    if (folder_->IsFile(poly::PolyPath(L"Mission.dat"))) LoadMissionData(folder_);
    map::GameMap& gameMap = map::GameMap::Instance();
    if (folder_->IsFile(poly::PolyPath(L"Splines.dat"))) {
      common::BinaryIArchiveFile file(L"Splines.dat", folder_);
      common::LoadItem(file, "Splines", gameMap.GetSplines());
    }
    // The rail cars find their lines when the mission starts.
    gameMap.GetRails().FillFromSplines(gameMap.GetSplines());
    return true;
  } catch (const common::failure& error) {
    ReportLoadError(ErrorMessage(error));
  } catch (const common::io_error& error) {
    ReportLoadError(FileErrorText(error));
  } catch (const common::archive_error& error) {
    // A damaged file: named with its folder, as the other file errors are.
    ReportLoadError(L"Error with file \"" + platform::QuoteText(L"Games/" + name_ + L"/" + error.path(), platform::BoxQuoteLength) + L"\" (" +
                    error.message() + L")");
  } catch (const std::exception& error) {
    ReportLoadError(L"Unknown exception (" + ErrorMessage(error) + L")");
  }
  Clear();
  return false;
}

bool Game::LoadSavedGame(const std::wstring& name) {
  // Where the mission's name is set, for a box that found no mission.
  const std::wstring iniFile = shell_ != nullptr ? shell_->GetIniFileName() : std::wstring(L"VRK.ini");
  if (name.empty()) {
    ReportLoadError(L"No mission to load: none is named. " + NoMissionNamedHint(iniFile));
    Clear();
    return false;
  }
  // What the load reads, up to the mission's start, is the mission's data (GetDataDigest).
  poly::ReadJournal::Open();
  missionFiles_.clear();
  missionFilesComplete_ = true;
  dataDigest_.reset();
  try {
    SetGameFolder(name, false);
  } catch (const common::io_error& error) {
    // The box says what the file system says, which mission was looked for and where it is named; the
    // log says where it was looked for.
    const std::wstring folder = L"Games/" + name;
    const std::wstring native = poly::NativePathOf(folder);
    debug::LogFormat(common::format(L"Mission \"%s\" not loaded: its folder %s%s cannot be opened") % name % folder %
                     (native.empty() ? std::wstring() : L" (" + native + L")"));
    ReportLoadError(FileErrorText(error) + L": no mission \"" + platform::QuoteText(name, platform::BoxQuoteLength) + L"\" here. " +
                    MissionNameHint(iniFile));
    Clear();
    return false;
  }
  return LoadGameFolder();
}
