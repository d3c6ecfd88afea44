#pragma once
// Writes a map folder with the engine's own records, as the map tools store a map: "Params.dat",
// "Map.dat" (the process's map parameters and the map record), the files of every patch, "Paths.dat"
// and "Decals.dat". The sample-data tool writes its maps with it and the tests their fixtures; the
// game itself writes only edited patches (GameMap::SavePatch). Every write replaces its file only once
// the new one is complete; a failure raises the archive's or the file system's error.
#include <string>
#include <utility>
#include <vector>

#include "Foundation/poly/PolyContext.h"
#include "GameComponents/GameMap/BasePatch.h"
#include "GameComponents/GameMap/MapRecords.h"

namespace map {

class Decal;
class GameMap;
class GridMap;

class MapWriter {
 public:
  // The map folder (made when missing) with its "Patches/", "Heights/", "Temp/" and "MiniMap".
  explicit MapWriter(const poly::PolyContext& folder);

  void WriteDescription(const MapDescription& description) const;
  // "Map.dat": "Parameters" from MapInfoData, then "Map", the map's record.
  void WriteMapRecord(const GameMap& map) const;
  // "patch%05d.dat" of the source's folder ("Patches/" or "Temp/"), and the heights file beside it
  // when asked (patches without heights write none).
  void WritePatch(int index, BasePatch& patch, int source, bool heights) const;
  void WriteGrid(const GridMap& grid) const;
  // "Decals.dat": the count, then each decal under its descriptor's name.
  void WriteDecals(const std::vector<std::pair<std::wstring, const Decal*>>& decals) const;
  // The whole folder of a built map: description, map record, every patch of a slot whose source is
  // "Patches/" with its heights, the grid when it has cells, and no decals.
  void WriteMap(const GameMap& map, const MapDescription& description) const;

  const poly::PolyContext& Folder() const { return folder_; }

 private:
  poly::PolyContext folder_;
};

}  // namespace map
