// Archive forms of the map's records: patches and their texturing, the map record with its layers,
// water and distance factors, the path grid, and the map's texts. Older class versions are read and
// upgraded; writers always write the current version.
#include "GameComponents/GameMap/MapSerial.h"

#include <algorithm>
#include <cstring>

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/library_version_type.hpp>
#include <boost/serialization/list.hpp>
#include <boost/serialization/map.hpp>

#include "Engine/render/MeshArchive.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Foundation/common/DualMapArchive.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/geometry/MeshArchive.h"
#include "Foundation/math/MathArchive.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/GridMap.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameMap/MapRecords.h"
#include "GameComponents/GameMap/ReliefPatch.h"
#include "GameComponents/GameMap/WaterDesc.h"


namespace map {

using boost::serialization::make_nvp;

// Throws the serialization library's own exception type, so a refused record unwinds just like a
// truncated archive: a catch placed around the archive, as in LoadPatchObject, handles both.
void RefuseRecord(const char* reason) {
  throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error, reason);
}

namespace {

// The slots' vertical extents of the map record ("QuadTree", class version 0: "Boxes").
struct PatchBoxes {
  // One entry per slot, in the order of the map's leaves: the height of the box's centre, then its
  // half height. A slot that spans heights 10 to 30 is stored as (20, 10).
  std::vector<math::vec2> Boxes;

  template <class Archive>
  void serialize(Archive& archive, const unsigned int version) {
    common::CheckClassVersion(version, 0, "quadtree::QuadTree");
    archive& make_nvp("Boxes", Boxes);
  }
};

// A map of the terrain map as a texture record: c x c texels of `bytes` each, row by row.
render::TexturePtr MapTexture(const std::uint8_t* texels, int side, int bytes, int format) {
  const render::TextureDesc desc(render::TexturePlain, render::UsageDynamic, side, side, 0, 1, format);
  render::TexturePtr texture(new render::Texture(desc));
  auto* data = dynamic_cast<render::_DynamicTextureData*>(texture->GetData().get());
  // The surface must hold exactly `bytes` per texel, because the copy below computes its row
  // length from that argument and not from the format: 1 for the layer map, 4 for the colour map.
  if (!data || data->Levels.empty() || data->Levels[0].Surfaces.empty() || data->Levels[0].BPP != bytes) {
    throw common::failure(COMMON_HERE, L"Pixel format %d cannot hold a terrain map") % format;
  }
  render::TextureMipLevelData& level = data->Levels[0];
  std::vector<std::uint8_t>& surface = level.Surfaces[0].Data;
  // Length of a tightly packed source row. The surface steps by its own Pitch, which may be
  // longer, so the rows are copied one by one; a single block copy would shift every row after the
  // first.
  const std::size_t row = static_cast<std::size_t>(side) * static_cast<std::size_t>(bytes);
  for (int z = 0; z < side; ++z) {
    std::memcpy(surface.data() + static_cast<std::size_t>(z) * static_cast<std::size_t>(level.Pitch),
                texels + static_cast<std::size_t>(z) * row, row);
  }
  return texture;
}

// The texels of a stored map: c x c texels of `bytes` each, or the record is damaged.
std::vector<std::uint8_t> MapTexels(const render::TexturePtr& texture, int side, int bytes) {
  // A null pointer is a valid value in an archive, so a record can read without error and still
  // bring no texture.
  if (!texture) RefuseRecord("terrain map without a texture");
  const auto* data = dynamic_cast<const render::_DynamicTextureData*>(texture->GetData().get());
  if (!data || data->Levels.empty() || data->Levels[0].Surfaces.empty()) {
    RefuseRecord("terrain map not stored with its texels");
  }
  const render::TextureMipLevelData& level = data->Levels[0];
  // Checked before any copy, since the sizes below come from the map's parameters and not from the
  // record. A map stored with 64 texels a side is refused when the parameters say 128.
  if (level.Width != side || level.Height != side || level.BPP != bytes) {
    RefuseRecord("terrain map does not fit the map's parameters");
  }
  // The texture's reader checked that every row of Pitch bytes is there.
  const std::vector<std::uint8_t>& surface = level.Surfaces[0].Data;
  const std::size_t row = static_cast<std::size_t>(side) * static_cast<std::size_t>(bytes);
  // The result is packed without the Pitch's padding, so it holds exactly side * side * bytes; the
  // loader of TerrainMap relies on that count when it indexes the texels.
  std::vector<std::uint8_t> texels(row * static_cast<std::size_t>(side));
  for (int z = 0; z < side; ++z) {
    std::memcpy(texels.data() + static_cast<std::size_t>(z) * row,
                surface.data() + static_cast<std::size_t>(z) * static_cast<std::size_t>(level.Pitch), row);
  }
  return texels;
}

// Joins each four bytes into one 32-bit colour by copying, which needs no alignment and keeps the
// machine's byte order, so it undoes the byte view that saving takes of Colors. A remainder of
// fewer than four bytes would be dropped; texels read with 4 bytes each leave none.
std::vector<std::uint32_t> ToColors(const std::vector<std::uint8_t>& texels) {
  std::vector<std::uint32_t> colors(texels.size() / 4);
  std::memcpy(colors.data(), texels.data(), colors.size() * 4);
  return colors;
}

}  // namespace

// ---- Patches ------------------------------------------------------------------------------------------

template <class Archive>
void BasePatch::serialize(Archive&, const unsigned int version) {
  // The base stores no fields, but its versioned part still stands in the record of each leaf
  // class and has to be read in its place.
  common::CheckClassVersion(version, 0, "map::BasePatch");
}

// An ocean patch adds nothing to its base: the class name in the file is all that tells it from a
// relief patch.
template <class Archive>
void OceanPatch::serialize(Archive& archive, const unsigned int version) {
  common::CheckClassVersion(version, 0, "map::OceanPatch");
  // Besides storing the base part, base_object registers the relation between the two classes with
  // the library, which reading and writing through a BasePatch pointer depends on.
  archive& make_nvp("BasePatch", boost::serialization::base_object<BasePatch>(*this));
}

// The conditions must follow the items of each version in their stored order, since a binary
// archive carries no names by which a reader could find its place again. Version 2 holds
// BasePatch, HeightMap, TerrainMap, HasOcean and Modifiers; version 5 holds BasePatch, Relief,
// Water, TerrainMap, HasOcean, Modifiers and HM. A field that a version lacks keeps the value the
// object already had.
template <class Archive>
void ReliefPatch::serialize(Archive& archive, const unsigned int version) {
  common::CheckClassVersion(version, 5, "map::ReliefPatch");
  constexpr bool loading = Archive::is_loading::value;
  archive& make_nvp("BasePatch", boost::serialization::base_object<BasePatch>(*this));
  if (version <= 3) archive& make_nvp("HeightMap", Heights);
  if (version >= 4) {
    archive& make_nvp("Relief", Relief);
    archive& make_nvp("Water", Water);
  }
  archive& make_nvp("TerrainMap", Terrain);
  if (version >= 1) archive& make_nvp("HasOcean", HasOcean);
  if (version >= 2) archive& make_nvp("Modifiers", Modifiers);
  if (version >= 3) archive& make_nvp("HM", PrecomputedHeights);
  // Versions 3 and 4 carry one more byte array. Its content is not kept, but it must be read so
  // that the archive stands at the next item.
  if (version == 3 || version == 4) {
    std::vector<std::uint8_t> dropped;
    archive& make_nvp("TM", dropped);
  }
  if constexpr (loading) {
    // The sizes are compared with the shared map parameters, so those must be set before any patch
    // is read. An empty height map is accepted; any other must have exactly SamplesPerPatch
    // values.
    if (version <= 3 && !Heights.Empty() &&
        Heights.Data.size() != static_cast<std::size_t>(MapInfoData::Instance().SamplesPerPatch)) {
      RefuseRecord("heights do not fit the map's parameters");
    }
    // Water without vertices gets an empty buffer of the current format. The old format is noted
    // before Create replaces it, and the patch counts as changed only if the two differ, so
    // loading an up-to-date patch does not mark it for saving.
    if (version >= 4 && (Water.vertices.Data().empty() || Water.vertices.Count() == 0)) {
      const std::uint32_t before = Water.vertices.Fvf();
      Water.vertices.Create(WaterFormat, 0);
      if (before != WaterFormat) Changed = 1;
    }
    const auto side = static_cast<std::size_t>(MapInfoData::Instance().HeightTableSide);
    // A table of the wrong size is dropped and not refused, unlike the heights above: the patch
    // still loads without it. With a table side of 33, only 1089 entries are kept.
    if (version >= 3 && !PrecomputedHeights.empty() && PrecomputedHeights.size() != side * side) {
      PrecomputedHeights.clear();
      debug::LogLine(L"Precomputed info cleared");
    }
    // The trees of the oldest records are rebuilt once the map links the patches; their analysis
    // is made here.
    if (version == 0) UpdateVariance();
  }
}

// ---- Texturing --------------------------------------------------------------------------------------

template <class Archive>
void TerrainLayer::serialize(Archive& archive, const unsigned int version) {
  common::CheckClassVersion(version, 1, "map::TerrainLayer");
  archive& make_nvp("LayerId", LayerId);
  archive& make_nvp("Name", Name);
  if (version == 0) {
    // Version 0 had a visibility flag; it is read into a local to pass over it and then forgotten.
    bool visible = true;
    archive& make_nvp("Visible", visible);
  }
  archive& make_nvp("DetailTexture", DetailTexture);
  archive& make_nvp("Scale", Scale);
  archive& make_nvp("Rotation", Rotation);
  archive& make_nvp("TerrainId", TerrainId);
  // The matrix is not part of the record, so it is made anew once all the fields have been read.
  if constexpr (Archive::is_loading::value) UpdateTextureMatrix();
}

template <class Archive>
void TerrainLayerContainer::serialize(Archive& archive, const unsigned int version) {
  common::CheckClassVersion(version, 0, "map::TerrainLayerContainer");
  archive& make_nvp("Layers", Layers);
  archive& make_nvp("MaxLayerId", MaxLayerId);
  // The index is not stored either; it has to be rebuilt after Layers is replaced, or lookups
  // would still answer for the old layers.
  if constexpr (Archive::is_loading::value) RebuildIndex();
}

// Only the two numbers are stored, not the noise texture itself. The width is checked on loading
// alone and may be 1 to 4096 inclusive, so 0 or 4097 refuses the record.
template <class Archive>
void TerrainMap::BlendParams::serialize(Archive& archive, const unsigned int version) {
  common::CheckClassVersion(version, 0, "map::TerrainMap::BlendParams");
  archive& make_nvp("Radius", Radius);
  archive& make_nvp("Width", Width);
  // The side of a texture made at load: a damaged value must not ask for gigabytes.
  if (Archive::is_loading::value && (Width < 1 || Width > 4096)) RefuseRecord("blend noise width out of range");
}

// In memory the layer indices and colours are plain arrays, but the record holds them as textures:
// saving packs them with MapTexture and loading unpacks them with MapTexels. Older records are
// then brought up to date step by step, each step expecting the result of the one before, so their
// order must stay.
template <class Archive>
void TerrainMap::serialize(Archive& archive, const unsigned int version) {
  common::CheckClassVersion(version, 4, "map::TerrainMap");
  const int side = MapInfoData::Instance().TexelsPerPatch;
  const std::size_t texels = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
  if constexpr (!Archive::is_loading::value) {
    // MapTexture gets bare pointers and copies side * side texels, so an array that is too short
    // has to be caught here, before it is read past its end.
    if (LayerBytes.size() != texels || Colors.size() != texels) {
      throw common::failure(COMMON_HERE, L"A terrain map of %d texels does not fit %d by %d") % LayerBytes.size() %
          side % side;
    }
    render::TexturePtr layerMap = MapTexture(LayerBytes.data(), side, 1, LayerMapFormat);
    render::TexturePtr colorMap =
        MapTexture(reinterpret_cast<const std::uint8_t*>(Colors.data()), side, 4, ColorMapFormat);
    archive& make_nvp("TerrainMap", layerMap);
    archive& make_nvp("ColorMap", colorMap);
    archive& make_nvp("Layers", Layers);
  } else {
    render::TexturePtr layerMap;
    render::TexturePtr colorMap;
    archive& make_nvp("TerrainMap", layerMap);
    // Version 0 has no colour map. The pointer then stays null, and the branch for that version
    // below does not touch it.
    if (version >= 1) archive& make_nvp("ColorMap", colorMap);
    if (version >= 4) {
      archive& make_nvp("Layers", Layers);
    } else {
      // Before version 4 the layers were stored as a plain map. The pairs are read into a local
      // and put in one at a time through Insert, after Clear has removed what the object held
      // before.
      std::map<std::int32_t, std::uint8_t> pairs;
      archive& make_nvp("Layers", pairs);
      Layers.Clear();
      for (const auto& pair : pairs) Layers.Insert(pair.first, pair.second);
    }
    if (version == 0) {
      // One 32-bit map whose alpha byte was the layer index; the tint was white.
      const std::vector<std::uint32_t> old = ToColors(MapTexels(layerMap, side, 4));
      LayerBytes.resize(texels);
      // The top byte is the index: a texel of 0x03FFFFFF gives layer byte 3.
      for (std::size_t i = 0; i < texels; ++i) LayerBytes[i] = static_cast<std::uint8_t>(old[i] >> 24);
      // White in the scale of version 0; the two steps below still apply to it and turn 0xFFFFFFFF
      // first into 0x3FFFFFFF and then into 0x3F7F7F7F.
      Colors.assign(texels, 0xFFFFFFFFu);
    } else {
      LayerBytes = MapTexels(layerMap, side, 1);
      Colors = ToColors(MapTexels(colorMap, side, 4));
    }
    // Versions 0 and 1 kept the top byte on a scale four times as large, so it is divided by four
    // and the other bytes stay: 0x80 becomes 0x20.
    if (version < 2) {
      for (std::uint32_t& color : Colors) color = (color & 0x00FFFFFFu) | (((color >> 24) >> 2) << 24);
    }
    // Halves the three lower bytes in one shift and leaves the top byte alone. The mask clears
    // each byte's lowest bit first; without it, a 0x01 in the second byte would slide down and add
    // 0x80 to the first.
    if (version < 3) {
      for (std::uint32_t& color : Colors) color = (color & 0xFF000000u) | ((color & 0x00FEFEFEu) >> 1);
    }
    // Comes last, when the layers, their bytes and the colours all have their upgraded values.
    RebuildInstances();
  }
}

// ---- Map-wide records -----------------------------------------------------------------------------

template <class Archive>
void MapDescription::serialize(Archive& archive, const unsigned int version) {
  common::CheckClassVersion(version, 0, "map::MapDescription");
  archive& make_nvp("Description", Description);
  archive& make_nvp("Parameters", Parameters);
}

// The number of factors is not compared with the map's grid here; Sample answers 0 for a grid that
// is empty or too small.
template <class Archive>
void DistanceModifier::serialize(Archive& archive, const unsigned int version) {
  common::CheckClassVersion(version, 0, "map::DistanceModifier");
  archive& make_nvp("Data", Data);
}

// Writes the newest form alone, so the version argument goes unused. The items must keep the order
// in which load reads them. The patches are not part of this record: only the vertical extents of
// their slots are.
template <class Archive>
void GameMap::save(Archive& archive, const unsigned int) const {
  archive& make_nvp("BlendParameters", blendParameters_);
  archive& make_nvp("TerrainLOD", terrainLOD_);
  archive& make_nvp("Layers", layers_);
  PatchBoxes boxes;
  for (const MapLeaf& slot : patches_.Leaves()) boxes.Boxes.emplace_back(slot.Box.centre.y, slot.Box.half.y);
  archive& make_nvp("QuadTree", boxes);
  archive& make_nvp("WaterDesc", waterDesc_);
  // Turned into a bool first, because the item is read back as a bool.
  const bool prepared = prepared_ != 0;
  archive& make_nvp("Prepared", prepared);
  archive& make_nvp("Distance", distance_);
}

// Reads the record into the map without touching the patch tree. Each item that came with a later
// version is first set to its default, so that loading an old record over a used map leaves
// nothing of the earlier one.
template <class Archive>
void GameMap::load(Archive& archive, const unsigned int version) {
  common::CheckClassVersion(version, 3, "map::GameMap");
  archive& make_nvp("BlendParameters", blendParameters_);
  archive& make_nvp("TerrainLOD", terrainLOD_);
  archive& make_nvp("Layers", layers_);
  PatchBoxes boxes;
  archive& make_nvp("QuadTree", boxes);
  // Only set aside here, in the order of the leaves that save wrote; the slots' boxes themselves
  // do not change in this method.
  recordBoxes_ = std::move(boxes.Boxes);
  waterDesc_ = render::WaterDesc();
  if (version >= 1) archive& make_nvp("WaterDesc", waterDesc_);
  // Records of versions 0 and 1 do not say whether the map was prepared and count as not prepared.
  bool prepared = false;
  if (version >= 2) archive& make_nvp("Prepared", prepared);
  prepared_ = prepared ? 1 : 0;
  distance_ = DistanceModifier();
  if (version >= 3) archive& make_nvp("Distance", distance_);
}

// ---- Path grid --------------------------------------------------------------------------------------

template <class Archive>
void Cell::serialize(Archive& archive, const unsigned int version) {
  common::CheckClassVersion(version, 3, "map::Cell");
  archive& make_nvp("X", X);
  archive& make_nvp("Y", Y);
  archive& make_nvp("MinHeight", MinHeight);
  archive& make_nvp("MaxHeight", MaxHeight);
  archive& make_nvp("WaterDepth", WaterDepth);
  // Version 2 stores both this cosine and the normal; the value computed from the normal further
  // down then replaces the one read here.
  if (version <= 2) archive& make_nvp("InclineCosine", InclineCosine);
  archive& make_nvp("Transparency", Transparency);
  archive& make_nvp("Passability", Passability);
  if (version >= 1) {
    archive& make_nvp("HumanPassability", HumanPassability);
  } else if constexpr (Archive::is_loading::value) {
    // Version 0 knew a single passability, which now serves for humans as well.
    HumanPassability = Passability;
  }
  if (version >= 2) {
    archive& make_nvp("Normal", Normal);
    // The cosine of the slope is the normal's part along the vertical axis: a unit normal of (0,
    // 0.8, 0.6) gives 0.8, and level ground gives 1.
    if constexpr (Archive::is_loading::value) InclineCosine = math::Dot(Normal, math::AxisY);
  } else if constexpr (Archive::is_loading::value) {
    // Versions 0 and 1 have no normal, so it points straight up, while the cosine read above keeps
    // its stored value.
    Normal = math::AxisY;
  }
  archive& make_nvp("TerrainType", TerrainType);
}

template <class Archive>
void GridMap::Grid::save(Archive& archive, const unsigned int) const {
  archive& make_nvp("Cells", cells_);
  archive& make_nvp("PatchCount", patchCount_);
  archive& make_nvp("PatchSize", patchSize_);
  archive& make_nvp("Dimension", dimension_);
  archive& make_nvp("CellSize", cellSize_);
}

// The values are read into locals and adopted through SetCells and SetCellSize, so a record passes
// the same checks as a grid built in the game. A failure of those checks becomes the library's
// exception, which lets the file's reader report it as a damaged file.
template <class Archive>
void GridMap::Grid::load(Archive& archive, const unsigned int version) {
  common::CheckClassVersion(version, 1, "map::GridMap::Grid");
  Clear();
  std::vector<std::vector<Cell>> cells;
  std::int32_t patchCount = 0;
  std::int32_t patchSize = 0;
  archive& make_nvp("Cells", cells);
  if (version >= 1) {
    archive& make_nvp("PatchCount", patchCount);
    archive& make_nvp("PatchSize", patchSize);
  } else {
    // Version 0 lacks the patch count and size that SetCells needs, so its cells are read only to
    // get past them and the grid ends up without any.
    cells.clear();
  }
  std::int32_t dimension = 0;
  std::int32_t cellSize = 0;
  archive& make_nvp("Dimension", dimension);
  archive& make_nvp("CellSize", cellSize);
  try {
    SetCells(std::move(cells), patchCount, patchSize);
    SetCellSize(cellSize);
  } catch (const common::failure& e) {
    // SetCells may already have succeeded when SetCellSize fails, so the grid is emptied and no
    // half-adopted state remains.
    Clear();
    throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error,
                                            e.what());
  }
  dimension_ = dimension;
}

template <class Archive>
void GridMap::save(Archive& archive, const unsigned int) const {
  archive& make_nvp("MapSize", mapSize_);
  archive& make_nvp("MaxCellSize", maxCellSize_);
  archive& make_nvp("Grid", grid_);
}

// The map is cleared before reading and again if the grid fails, after which the same exception
// goes on to the caller. Both sizes are set only once the grid has been read, so a failed load
// leaves a cleared map.
template <class Archive>
void GridMap::load(Archive& archive, const unsigned int version) {
  common::CheckClassVersion(version, 0, "map::GridMap");
  Clear();
  std::int32_t mapSize = 0;
  std::int32_t maxCellSize = 0;
  archive& make_nvp("MapSize", mapSize);
  archive& make_nvp("MaxCellSize", maxCellSize);
  try {
    archive& make_nvp("Grid", grid_);
  } catch (...) {
    Clear();
    throw;
  }
  SetMapSize(mapSize);
  SetMaxCellSize(maxCellSize);
}

// ---- Patch files --------------------------------------------------------------------------------------

void LoadPatchObject(PatchPtr& patch, const char* root, const std::wstring& fileName, const poly::PolyContext& folder) {
  common::BinaryIArchiveFile file(fileName, folder);
  // Reading into a local leaves the caller's patch as it was whenever something below throws.
  PatchPtr loaded;
  try {
    common::LoadPointer(file.archive, root, loaded, common::PointerOwnership::Owned);
  } catch (...) {
    common::RethrowArchiveError(file.Path());
  }
  file.Close();
  // A stored null pointer reads without an error, so it needs a check of its own.
  if (!loaded) {
    throw common::archive_error(file.Path(), boost::archive::archive_exception::input_stream_error,
                                "the file holds no patch");
  }
  patch = std::move(loaded);
}

void SavePatchObject(const BasePatch& patch, const char* root, const std::wstring& fileName,
                     const poly::PolyContext& folder) {
  common::BinaryOArchiveFile file(fileName, folder);
  // Writing through a pointer to the base makes the library store the exported name of the actual
  // class; writing the object by value would store it as a plain BasePatch.
  const BasePatch* const raw = &patch;
  try {
    file.archive << make_nvp(root, raw);
  } catch (...) {
    common::RethrowArchiveError(file.Path());
  }
  // Reached only after a complete write. An exception above skips it, and the old file stays in
  // place.
  file.Close();
}

// The template bodies are in this source alone, so other sources can link only against the forms
// instantiated here. A new record class needs a line in this list, and a new archive type needs
// one more use of the macro; classes with separate save and load go into the second macro.
#define MAP_SERIAL_ARCHIVE(Archive)                                                   \
  template void BasePatch::serialize(Archive&, const unsigned int);                 \
  template void OceanPatch::serialize(Archive&, const unsigned int);                \
  template void ReliefPatch::serialize(Archive&, const unsigned int);               \
  template void TerrainLayer::serialize(Archive&, const unsigned int);              \
  template void TerrainLayerContainer::serialize(Archive&, const unsigned int);     \
  template void TerrainMap::BlendParams::serialize(Archive&, const unsigned int);   \
  template void TerrainMap::serialize(Archive&, const unsigned int);                \
  template void MapDescription::serialize(Archive&, const unsigned int);            \
  template void DistanceModifier::serialize(Archive&, const unsigned int);          \
  template void Cell::serialize(Archive&, const unsigned int);

MAP_SERIAL_ARCHIVE(boost::archive::xml_woarchive)
MAP_SERIAL_ARCHIVE(common::xml_wiarchive)
MAP_SERIAL_ARCHIVE(boost::archive::binary_oarchive)
MAP_SERIAL_ARCHIVE(common::binary_iarchive)

#define MAP_SPLIT_ARCHIVES(T)                                                    \
  template void T::save(boost::archive::xml_woarchive&, const unsigned int) const; \
  template void T::save(boost::archive::binary_oarchive&, const unsigned int) const; \
  template void T::load(common::xml_wiarchive&, const unsigned int);             \
  template void T::load(common::binary_iarchive&, const unsigned int);

MAP_SPLIT_ARCHIVES(GameMap)
MAP_SPLIT_ARCHIVES(GridMap)
MAP_SPLIT_ARCHIVES(GridMap::Grid)

}  // namespace map

namespace render {

// The textures and the bump settings of the water, stored inside the map record from its version 1
// on.
template <class Archive>
void WaterDesc::serialize(Archive& archive, const unsigned int version) {
  common::CheckClassVersion(version, 0, "render::WaterDesc");
  archive& boost::serialization::make_nvp("Gradient", Gradient);
  archive& boost::serialization::make_nvp("Bump", Bump);
  archive& boost::serialization::make_nvp("Reflection", Reflection);
  archive& boost::serialization::make_nvp("BumpSpeeds", BumpSpeeds);
  archive& boost::serialization::make_nvp("BumpScales", BumpScales);
}

// Written out by hand, since the macros above name classes of namespace map and are used inside
// it, while an explicit instantiation has to stand in a namespace enclosing its class.
template void WaterDesc::serialize(boost::archive::xml_woarchive&, const unsigned int);
template void WaterDesc::serialize(common::xml_wiarchive&, const unsigned int);
template void WaterDesc::serialize(boost::archive::binary_oarchive&, const unsigned int);
template void WaterDesc::serialize(common::binary_iarchive&, const unsigned int);

}  // namespace render

// Ties the keys declared in MapSerial.h to the classes for the archive types included above, so
// that a name read from a file creates the right patch. This half of the export must stand in one
// source only, at global scope.
BOOST_CLASS_EXPORT_IMPLEMENT(map::ReliefPatch)
BOOST_CLASS_EXPORT_IMPLEMENT(map::OceanPatch)
