// Loading a map folder and the files of its patches: the map-wide files, the ground part of every
// patch, the decal file and the path grid; the edited copies the game writes into "Temp/".
#include <cstdio>

#include "Engine/render/ColoringEffect.h"
#include "Engine/render/Renderer.h"
#include "Engine/render/Texture.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/common/TextConversion.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameMap/MapSerial.h"
#include "GameComponents/GameMap/ReliefPatch.h"

namespace map {

namespace {

// The index is padded to five digits, so stem "patch" in "Temp/" with index 7 gives
// "Temp/patch00007.dat". A longer index takes more digits, and sixteen characters hold any 32-bit
// int with its sign and terminator.
std::wstring Numbered(const wchar_t* folder, const wchar_t* stem, int index) {
  wchar_t number[16];
  std::swprintf(number, sizeof number / sizeof number[0], L"%05d", index);
  return std::wstring(folder) + stem + number + L".dat";
}

// The message of whatever a patch's read raised.
std::wstring MessageOf(const std::exception& e) {
  // The two library types carry wide text of their own, so they are tried before falling back to
  // what(), which has to be widened.
  if (const auto* own = dynamic_cast<const common::exception*>(&e)) return own->message();
  if (const auto* archive = dynamic_cast<const common::archive_error*>(&e)) return archive->message();
  return common::NarrowToWide(e.what());
}

}  // namespace

// ---- Patch files ------------------------------------------------------------------------------------

std::wstring GameMap::PatchFileName(int index, int source) {
  // LoadDefault has no file, so it falls to the empty name, as does any unknown source.
  switch (source) {
    case LoadTemp: return Numbered(L"Temp/", L"patch", index);
    case LoadPatches: return Numbered(L"Patches/", L"patch", index);
    default: return std::wstring();
  }
}

// An edited copy keeps its heights beside the patch in "Temp/", while the map's own heights have a
// folder apart from "Patches/". The index ties the two files together.
std::wstring GameMap::HeightsFileName(int index, int source) {
  switch (source) {
    case LoadTemp: return Numbered(L"Temp/", L"hm", index);
    case LoadPatches: return Numbered(L"Heights/", L"hm", index);
    default: return std::wstring();
  }
}

// The layer and the colouring instance apply to relief only; an ocean patch returns before them.
// Bounds are not set here, so a caller that needs them sets them from the slot's box.
PatchPtr GameMap::MakeDefaultPatch(int layerId) const {
  const MapInfoData& p = MapInfoData::Instance();
  if (p.InitialPatchType == InitialOcean) return PatchPtr(new OceanPatch);
  PatchPtr relief(new ReliefPatch(p));
  relief->InitFlat(p.DefGroundLevel, layerId);
  relief->SetEffectInstance(coloringInstance_.get());
  return relief;
}

// The patch object must be read first, as the heights are loaded into it. Bounds come from the
// slot, not from the file, and failures pass to the caller, which decides between a default patch
// and an error.
PatchPtr GameMap::ReadPatch(int index, int source, bool heights, const poly::PolyContext& folder) const {
  PatchPtr patch;
  LoadPatchObject(patch, "Patch", PatchFileName(index, source), folder);
  // The flag matters for "Patches/" alone: an edited copy is read with its heights whatever the
  // caller asks.
  if (source == LoadTemp || heights) patch->LoadHeights(folder, HeightsFileName(index, source));
  patch->SetBounds(patches_.GetLeaf(index).Box);
  patch->SetEffectInstance(coloringInstance_.get());
  if (source == LoadTemp) patch->Changed = 1;
  return patch;
}

// Reads the patch whole, heights included. A failure is logged and answered with a default patch,
// so the caller gets usable ground where StreamPatch would raise.
PatchPtr GameMap::LoadPatch(int index) {
  const int source = patches_.GetLeaf(index).LoadFrom;
  try {
    if (source == LoadDefault) return MakeDefaultPatch(FirstLayerId());
    if (source != LoadTemp && source != LoadPatches) {
      // Raised inside the try, so a bad source also ends in the log and the default patch below.
      throw common::failure(COMMON_HERE, L"Invalid patch LoadFrom value for patch %i") % index;
    }
    return ReadPatch(index, source, true, mapFolder_);
  } catch (const std::exception& e) {
    debug::LogLine(MessageOf(e));
  }
  PatchPtr patch = MakeDefaultPatch(FirstLayerId());
  patch->SetBounds(patches_.GetLeaf(index).Box);
  return patch;
}

namespace {

// Puts the patch number around whatever the read raised, since the inner message need not name it:
// a failure on patch 12 reads "Error Loading Patch 12 (...)". The reader is passed in because Load
// reads from a folder that is not yet the map's current one.
PatchPtr StreamPatchFrom(const GameMap& map, int index, int source,
                         const std::function<PatchPtr()>& read) {
  (void)map;
  try {
    // LoadDefault is refused here as well, since it has no file name to read from.
    if (source != LoadTemp && source != LoadPatches) {
      throw common::failure(COMMON_HERE, L"Invalid patch LoadFrom value");
    }
    return read();
  } catch (const std::exception& e) {
    throw common::failure(COMMON_HERE, L"Error Loading Patch %i (%s)") % index % MessageOf(e);
  }
}

}  // namespace

// For a "Patches/" source the heights stay in their file, which SavePatch has to allow for when it
// meets a relief patch with empty heights.
PatchPtr GameMap::StreamPatch(int index) {
  const int source = patches_.GetLeaf(index).LoadFrom;
  return StreamPatchFrom(*this, index, source, [&] { return ReadPatch(index, source, false, mapFolder_); });
}

// Writes the patch object, then its heights, leaving the slot's own fields alone. TrySavePatch
// relies on this to keep the old source when either write fails.
void GameMap::SavePatch(MapLeaf& slot, int source) {
  const int index = GetPatchIndex(slot);
  if (!slot.Patch) throw common::failure(COMMON_HERE, L"Patch %i has no ground to save") % index;
  SavePatchObject(*slot.Patch, "Patch", PatchFileName(index, source), saveFolder_);
  auto* relief = dynamic_cast<ReliefPatch*>(slot.Patch.get());
  if (relief && relief->Heights.Empty()) {
    // The game reads a patch without its heights, which stay in their file: the copy takes them
    // from there (so that it reads back whole), and the ground in memory stays as it was read.
    if (slot.LoadFrom != source) {
      // LoadFrom still names the old source here. Saving patch 12 from LoadPatches to LoadTemp
      // copies "Heights/hm00012.dat" to "Temp/hm00012.dat"; when both sources are the same there
      // is nothing to copy.
      HeightMap heights;
      common::LoadArchive<common::BinaryIArchiveFile>(heights, "HeightMap", HeightsFileName(index, slot.LoadFrom),
                                                      mapFolder_);
      common::SaveArchive<common::BinaryOArchiveFile>(heights, "HeightMap", HeightsFileName(index, source),
                                                      saveFolder_);
    }
  } else {
    slot.Patch->SaveHeights(saveFolder_, HeightsFileName(index, source));
  }
}

// Only the two library exception types become a false result; others pass through.
bool GameMap::TrySavePatch(MapLeaf& slot, int source) {
  try {
    SavePatch(slot, source);
  } catch (const common::exception& e) {
    debug::LogLine(e.message());
    return false;
  } catch (const common::archive_error& e) {
    debug::LogLine(e.message());
    return false;
  }
  // Reached only once both files are written, so a failed save leaves the slot pointing at files
  // it could be read from before.
  slot.LoadFrom = static_cast<std::uint8_t>(source);
  slot.State = static_cast<std::uint8_t>(source);
  slot.Temporary = 0;
  return true;
}

void GameMap::EmptyTemp(const poly::PolyContext& folder) {
  if (!folder.GetPointer()) return;
  try {
    const poly::PolyContext temp = folder.GetSubContext(L"Temp");
    // Names are gathered before anything is removed, so the folder does not change while it is
    // being enumerated. Subfolders are left in place.
    std::vector<std::wstring> files;
    for (const poly::PolyContext::EnumValue& entry : temp) {
      if (!entry.isDirectory) files.push_back(entry.name);
    }
    for (const std::wstring& name : files) {
      // Each removal has its own try, so one file that cannot be removed does not keep the rest.
      try {
        temp->RemoveFile(poly::PolyPath().Append(name));
      } catch (const common::io_error& e) {
        debug::LogLine(e.message());
      }
    }
  } catch (const common::exception& e) {
    debug::LogLine(e.message());
  }
}

// ---- The map folder -----------------------------------------------------------------------------------

render::TexturePtr GameMap::LoadMiniMapTexture() const {
  // Null means that no map folder is set; a picture that fails to load still gives a texture
  // object, just without its image.
  if (!mapFolder_.GetPointer()) return render::TexturePtr();
  render::TexturePtr texture(new render::Texture());
  try {
    texture->LoadEx(L"MiniMap.dds", mapFolder_.GetSubContext(L"MiniMap"));
  } catch (const common::exception& error) {
    // A map without its picture still plays: the minimap draws no texture.
    debug::LogLine(L"MiniMap.dds: " + error.message());
  }
  return texture;
}

// The old map is unloaded before the new one is read, so a failure later on does not bring it
// back; the exception reaches the caller.
void GameMap::Load(const std::wstring& name) {
  // A name from a game folder or a saved game: refused before the old map goes.
  for (const std::wstring& component : poly::PolyPath(name)) {
    // Whole components are compared, so a folder named "a..b" is not refused by this test.
    if (component == L"..") throw common::access_violation_error(name);
  }
  Unload();
  const poly::PolyContext folder = poly::PolyContext().Confined().GetSubContext(L"MapsRoot/" + name);
  for (const wchar_t* sub : {L"Patches", L"Temp", L"Heights", L"MiniMap"}) folder.GetSubContext(sub, true);

  // Held in a local and moved into the member only after everything else has been read.
  MapDescription description;
  common::LoadArchive<common::XmlIArchiveFile>(description, "Description", L"Params.dat", folder);

  // The parameters are the process's: a map that fails to load leaves those of before.
  MapInfoData& parameters = MapInfoData::Instance();
  // Reading "Parameters" writes straight into the process-wide instance, so the copy has to be
  // taken before the file is opened.
  const MapInfoData before = parameters;
  try {
    common::BinaryIArchiveFile file(L"Map.dat", folder);
    MapInfo info;
    // The parameters come before the "Map" record and the patches, so code run while reading those
    // sees the new map's values.
    common::LoadItem(file, "Parameters", info);
    MapBuilder builder(*this);
    // The patches are given the colouring instance as they are read.
    if (render::GetRenderer() != nullptr) {
      coloringInstance_ = std::make_unique<render::ColoringEffectInstance>();
      coloringInstance_->Params = render::ColorValue(2.0f, 1.0f, 1.0f, 0.0f);
    }
    common::LoadItem(file, "Map", *this);
    file.Close();
    builder.SetPatchHeights(recordBoxes_);
    recordBoxes_.clear();
    // The ground of every patch, read once in patch order, as the game reads a patch.
    for (int index = 0; index < builder.GetPatchCount(); ++index) {
      const std::uint8_t source = patches_.GetLeaf(index).LoadFrom;
      // One unreadable patch ends the whole load, with no default put in its place. The local
      // folder is used because mapFolder_ is assigned only at the end.
      builder.SetPatch(index, StreamPatchFrom(*this, index, source,
                                              [&] { return ReadPatch(index, source, false, folder); }),
                       source);
    }
    decals_.Load(L"Decals.dat", folder, [this](Decal* decal) { RegisterDecal(decal); });
    builder.Finish();
    blendParameters_.CreateNoiseTexture(parameters.PatchSize, parameters.TexelsPerPatch);
    water_.Init(waterDesc_);
    if (render::GetRenderer() != nullptr) {
      blendInstance_ = std::make_unique<LayerBlendEffectInstance>();
      shadowGenInstance_ = std::make_unique<TerrainShadowGenInstance>();
    }
  } catch (...) {
    // Puts back stored and derived values together, whatever was thrown, then lets the error go
    // on.
    parameters = before;
    throw;
  }
  description_ = std::move(description);
  // Streaming makes the drawn parts of what the views show.
  for (MapLeaf& slot : patches_.Leaves()) slot.Patch->ReleaseDrawn();
  // Both folders are the same, so edited copies land in the "Temp/" of the map they came from.
  mapFolder_ = folder;
  saveFolder_ = folder;
}

// Every failure, a missing map included, reaches the caller as the one "not fully prepared"
// message; the first cause is neither passed on nor logged. The grid is cleared so that no
// half-read paths remain.
void GameMap::LoadGridMap() {
  try {
    if (!mapFolder_.GetPointer()) throw common::failure(COMMON_HERE, L"No map is loaded");
    common::LoadArchive<common::BinaryIArchiveFile>(grid_, "GridMap", L"Paths.dat", mapFolder_);
  } catch (...) {
    grid_.Clear();
    throw common::failure(COMMON_HERE,
                          L"Map is not fully prepared to game (no paths).\nPlease run the map editor and Prepare Map");
  }
}

}  // namespace map
