#pragma once
// Named, coloured areas of the map made of whole leaves of the map's object quadtree (32 x 32 units),
// so a zone boundary never cuts a leaf. Missions, units and scripts ask which zone a point lies in
// (GameMap::GetZoneAt) and which objects a zone holds. The map keeps one container, stored with the
// game record under "Zones"; its name and leaf indices are rebuilt after every load. Main thread only.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Engine/render/RenderTypes.h"

namespace map {

struct Zone {
  std::int32_t Id = 0;
  std::wstring Name;
  std::vector<std::int32_t> Leaves;  // object-quadtree leaf indices
  render::ColorValue Color;

  bool operator<(const Zone& other) const { return Id < other.Id; }

  // "Id", "Name", "Color" ("R", "G", "B", "A"), "Leaves".
  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

class ZoneContainer {
 public:
  using ZoneSet = std::set<Zone>;

  // The zone whose Id the leaf holds; null for none, a leaf outside the table or an Id not in the set.
  const Zone* FindByLeaf(std::int32_t leaf) const;
  const Zone* FindById(std::int32_t id) const;
  // The first zone (by Id) of that name, null for none.
  const Zone* FindByName(const std::wstring& name) const;

  // Adds a zone unless its Id is taken (indices not rebuilt); whether it was added.
  bool Insert(const Zone& zone) { return Zones.insert(zone).second; }
  // Name to Id, the zone of lower Id winning a shared name.
  void RebuildNameIndex();
  // One entry per object leaf ((mapSize / 32)^2), -1 or the Id of the zone of largest Id listing it.
  void RebuildLeafIndex(float mapSize);
  // No zones, no indices, NextFreeId 0.
  void Clear();

  // "NextFreeId", then "Zones" (the count, then each zone). Loading replaces the zones (of two of one
  // Id the first read is kept) and rebuilds both indices for the current map size.
  template <class Archive>
  void save(Archive& ar, unsigned version) const;
  template <class Archive>
  void load(Archive& ar, unsigned version);
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  std::int32_t NextFreeId = 0;
  ZoneSet Zones;

 private:
  std::map<std::wstring, std::int32_t> nameIndex_;
  std::vector<std::int32_t> leafIndex_;
};

}  // namespace map
