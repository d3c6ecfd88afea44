/*
 * Stores one map as a folder of archive files, all opened relative to the folder context kept in
 * the writer. WriteMap drives the other methods for a built map: description, map record, the
 * patches held by its leaves, then the grid. Decals are the caller's own step through WriteDecals.
 * No call changes the writer, so the single writes do not depend on each other's order.
 */
#include "GameComponents/GameMap/MapWriter.h"

#include "Foundation/common/Serialization.h"
#include "GameComponents/Decal/Decal.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/GridMap.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameMap/MapSerial.h"

namespace map {

MapWriter::MapWriter(const poly::PolyContext& folder) : folder_(folder) {
  for (const wchar_t* sub : {L"Patches", L"Temp", L"Heights", L"MiniMap"}) folder_.GetSubContext(sub, true);
}

void MapWriter::WriteDescription(const MapDescription& description) const {
  common::SaveArchive<common::XmlOArchiveFile>(description, "Description", L"Params.dat", folder_);
}

void MapWriter::WriteMapRecord(const GameMap& map) const {
  common::BinaryOArchiveFile file(L"Map.dat", folder_);
  const MapInfo parameters;
  common::SaveItem(file, "Parameters", parameters);
  common::SaveItem(file, "Map", map);
  file.Close();
}

void MapWriter::WritePatch(int index, BasePatch& patch, int source, bool heights) const {
  // An empty name means that the source has no patch file; the check throws before anything is
  // written.
  const std::wstring name = GameMap::PatchFileName(index, source);
  if (name.empty()) throw common::failure(COMMON_HERE, L"Patch %i has no file for source %i") % index % source;
  SavePatchObject(patch, "Patch", name, folder_);
  if (heights) patch.SaveHeights(folder_, GameMap::HeightsFileName(index, source));
}

void MapWriter::WriteGrid(const GridMap& grid) const {
  common::SaveArchive<common::BinaryOArchiveFile>(grid, "GridMap", L"Paths.dat", folder_);
}

void MapWriter::WriteDecals(const std::vector<std::pair<std::wstring, const Decal*>>& decals) const {
  common::BinaryOArchiveFile file(L"Decals.dat", folder_);
  // Stored at a fixed 32-bit width ahead of the pairs, so a reader knows how many follow. Every
  // decal pointer must be non-null, as each is dereferenced below.
  const auto count = static_cast<std::int32_t>(decals.size());
  common::SaveItem(file, "Count", count);
  for (const auto& [desc, decal] : decals) {
    common::SaveItem(file, "Desc", desc);
    common::SaveItem(file, "Decal", *decal);
  }
  file.Close();
}

void MapWriter::WriteMap(const GameMap& map, const MapDescription& description) const {
  WriteDescription(description);
  WriteMapRecord(map);
  const PatchTree& tree = map.GetPatchTree();
  for (int index = 0; index < tree.GetLeafCount(); ++index) {
    const MapLeaf& slot = tree.GetLeaf(index);
    // The leaf index becomes the file number, so a skipped leaf leaves a gap and does not renumber
    // later patches.
    if (slot.Patch && slot.LoadFrom == LoadPatches) WritePatch(index, *slot.Patch, LoadPatches, true);
  }
  if (map.GetGridMap().HasCells()) WriteGrid(map.GetGridMap());
}

}  // namespace map
