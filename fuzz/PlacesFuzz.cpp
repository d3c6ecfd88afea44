// The named places of a saved game: zones, waypoints and splines read from XML or binary archives.
// The first byte chooses the archive kind (even: XML, odd: binary), the second the record (0 zones,
// 1 waypoints, 2 splines); the rest is the file. Any bytes give the record or an error; nothing leaks
// or crashes, and a loaded zone container answers its lookups.
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

#include "Foundation/common/Serialization.h"
#include "GameComponents/GameMap/GameSpline.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameMap/Zone.h"
#include "GameComponents/WayPointManager/WayPointManager.h"

namespace {

template <class File>
void Read(std::stringbuf& bytes, int record) {
  File file(bytes, L"fuzz.sav");
  if (record == 0) {
    map::ZoneContainer zones;
    common::LoadItem(file, "Zones", zones);
    for (const map::Zone& zone : zones.Zones) {
      zones.FindByName(zone.Name);
      for (const std::int32_t leaf : zone.Leaves) zones.FindByLeaf(leaf);
    }
  } else if (record == 1) {
    common::LoadItem(file, "WayPoints", managers::WayPointManager::Instance());
  } else {
    map::GameSplineContainer splines;
    common::LoadItem(file, "Splines", splines);
  }
  file.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  map::MapInfoData::Instance().MapSize = 1024.0f;
  std::stringbuf bytes(std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
  const int record = data[1] % 3;
  try {
    if (data[0] % 2 == 0) {
      Read<common::XmlIArchiveFile>(bytes, record);
    } else {
      Read<common::BinaryIArchiveFile>(bytes, record);
    }
  } catch (const std::exception&) {
  }
  managers::WayPointManager::Instance().Clear();
  return 0;
}
