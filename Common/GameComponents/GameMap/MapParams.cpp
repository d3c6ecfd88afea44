/*
 * Checks, derives and stores the map's parameters, and turns heights into codes and points into
 * table cells. Reading a MapInfo record fills the process-wide instance, tests it with IsSound and
 * only then runs UpdateDerived, whose divisions and integer conversions count on sound values.
 * Code that changes a stored field has to run UpdateDerived itself, or the coding and sizes stay
 * those of the old value.
 */
#include "GameComponents/GameMap/MapParams.h"

#include <algorithm>
#include <cmath>

#include "Foundation/common/Serialization.h"
#include "Foundation/common/Singleton.h"
#include "GameComponents/GameMap/MapSerial.h"

namespace map {

namespace {

// 1/65535 as the single-precision value the height step is built from.
constexpr float kInverseCodeRange = 1.5259022e-05f;

// trunc(v) for a table of `side` entries, with anything beyond the table's ends (not-a-number too)
// reduced to one step outside it, so the conversion never overflows.
int TruncateForTable(float v, int side) {
  // Written as a negated comparison so that not-a-number takes this branch too.
  if (!(v > -1.0f)) return -1;
  if (v >= static_cast<float>(side)) return side;
  return static_cast<int>(v);
}

}  // namespace

MapInfoData& MapInfoData::Instance() { return common::Singleton<MapInfoData>::Instance(); }

MapInfoData::MapInfoData() { UpdateDerived(); }

bool MapInfoData::IsSound() const {
  const auto finite = [](float v) { return std::isfinite(v); };
  if (!finite(MinHeight) || !finite(MaxHeight) || !finite(MapSize) || !finite(PatchSize) || !finite(ReliefDetail) ||
      !finite(TerrainDetail) || !finite(SeaLevel) || !finite(DefGroundLevel)) {
    return false;
  }
  // With 128-unit patches the map may measure from 128 to 65536 units a side.
  if (!(MaxHeight > MinHeight) || !(PatchSize >= 1.0f) || PatchSize > MaxPatchSize || MapSize < PatchSize ||
      MapSize > PatchSize * MaxPatchesPerSide) {
    return false;
  }
  if (!(ReliefDetail > 0.0f) || PatchSize / ReliefDetail > MaxSamplesPerSide) return false;
  // At least three texels are needed because TexCoordScale is built from the count less two: with
  // two it would be zero and its inverse infinite.
  const float texels = PatchSize / TerrainDetail;
  if (!(TerrainDetail > 0.0f) || texels < 3.0f || texels > MaxTexelsPerPatch) return false;
  return InitialPatchType == InitialRelief || InitialPatchType == InitialOcean;
}

void MapInfoData::UpdateDerived() {
  const float half = MapSize * 0.5f;
  MapBox = math::box::FromCorners(math::vec3(-half, MinHeight, -half), math::vec3(half, MaxHeight, half));
  UpdateHeightCoding(1);
  TexelsPerPatch = static_cast<int>(PatchSize / TerrainDetail);
  InvTexelsPerPatch = 1.0f / static_cast<float>(TexelsPerPatch);
  // Two texels of the width are left out of the span: the defaults give 126 / (128 * 128), so a
  // patch covers 126 of its 128 texels.
  TexCoordScale = static_cast<float>(TexelsPerPatch - 2) / (PatchSize * static_cast<float>(TexelsPerPatch));
  InvTexCoordScale = 1.0f / TexCoordScale;
  // The two halves add up to InvTexCoordScale * InvTexelsPerPatch, about 1.016 world units with
  // the defaults.
  TexelSize = InvTexCoordScale * InvTexelsPerPatch * 0.5f - InvTexCoordScale * InvTexelsPerPatch * -0.5f;
  // One entry per world unit with both edges counted: 129 for a 128-unit patch.
  HeightTableSide = static_cast<int>(PatchSize) + 1;
}

void MapInfoData::UpdateHeightCoding(int border) {
  InvReliefDetail = 1.0f / ReliefDetail;
  HeightCodeStep = (MaxHeight - MinHeight) * kInverseCodeRange;
  // The border is added on both sides and the closing edge once: 128 / 4 + 2 * 1 + 1 = 35 samples
  // a side, 1225 a patch.
  SamplesPerSide = static_cast<int>(PatchSize / ReliefDetail) + 2 * border + 1;
  SamplesPerPatch = SamplesPerSide * SamplesPerSide;
  SampleBorder = border;
  HeightCodeScale = 65535.0f / (MaxHeight - MinHeight);
  // A sea above the whole range makes every code water; one below it leaves only code 0 as water.
  if (MaxHeight < SeaLevel) {
    SeaLevelCode = 0xFFFF;
  } else if (MinHeight > SeaLevel) {
    SeaLevelCode = 0;
  } else {
    // EncodeHeight uses the scale and the step, so both must be set by now. The default sea level
    // 0 in -100 to 100 codes as 32767, since 32768 decodes slightly above 0.
    SeaLevelCode = EncodeHeight(SeaLevel);
  }
}

std::uint16_t MapInfoData::EncodeHeight(float height) const {
  if (height > MaxHeight) return 0xFFFF;
  if (!(height >= MinHeight)) return 0;
  int code = static_cast<int>(std::min((height - MinHeight) * HeightCodeScale, 65535.0f));
  // The product rounds to either side of a whole number: the code is the largest whose height does
  // not exceed the given one, so that a decoded height encodes to its own code again.
  while (code > 0 && DecodeHeight(static_cast<std::uint16_t>(code)) > height) --code;
  while (code < 0xFFFF && DecodeHeight(static_cast<std::uint16_t>(code + 1)) <= height) ++code;
  return static_cast<std::uint16_t>(code);
}

MapInfoData::HeightTableCell MapInfoData::GetHeightTableCell(float x, float z) const {
  const int side = HeightTableSide;
  const int tx = TruncateForTable(x, side);
  const int tz = TruncateForTable(z, side);
  HeightTableCell cell;
  // Beyond the table both neighbours clamp to the same edge entry and the fraction becomes 0. With
  // 129 entries, x = 10.25 gives entries 10 and 11 with 0.25, while x = 128 gives entry 128 twice.
  cell.x0 = std::clamp(tx, 0, side - 1);
  cell.x1 = std::clamp(tx + 1, 0, side - 1);
  cell.z0 = std::clamp(tz, 0, side - 1);
  cell.z1 = std::clamp(tz + 1, 0, side - 1);
  cell.fx = cell.x0 == cell.x1 ? 0.0f : x - static_cast<float>(cell.x0);
  cell.fz = cell.z0 == cell.z1 ? 0.0f : z - static_cast<float>(cell.z0);
  return cell;
}

template <class Archive>
void MapInfoData::serialize(Archive& archive, const unsigned int version) {
  // Derived values are not stored, and a binary archive has no names to match, so the order of
  // these fields is the file format.
  common::CheckClassVersion(version, 0, "map::MapInfoData");
  archive& boost::serialization::make_nvp("MinHeight", MinHeight);
  archive& boost::serialization::make_nvp("MaxHeight", MaxHeight);
  archive& boost::serialization::make_nvp("MapSize", MapSize);
  archive& boost::serialization::make_nvp("PatchSize", PatchSize);
  archive& boost::serialization::make_nvp("ReliefDetail", ReliefDetail);
  archive& boost::serialization::make_nvp("TerrainDetail", TerrainDetail);
  archive& boost::serialization::make_nvp("SeaLevel", SeaLevel);
  archive& boost::serialization::make_nvp("DefGroundLevel", DefGroundLevel);
  archive& boost::serialization::make_nvp("InitialPatchType", InitialPatchType);
}

template <class Archive>
void MapInfo::serialize(Archive& archive, const unsigned int version) {
  common::CheckClassVersion(version, 0, "map::MapInfo");
  archive& boost::serialization::make_nvp("MapInfoData", MapInfoData::Instance());
  if constexpr (Archive::is_loading::value) {
    // The instance already holds the refused values at this point; GameMap::Load puts the earlier
    // ones back.
    if (!MapInfoData::Instance().IsSound()) RefuseRecord("map parameters out of range");
    MapInfoData::Instance().UpdateDerived();
  }
}

// The template bodies live in this source file, so each archive type must be instantiated here or
// its users will not link.
#define MAP_PARAMS_ARCHIVE(Archive)                                        \
  template void MapInfoData::serialize(Archive&, const unsigned int);    \
  template void MapInfo::serialize(Archive&, const unsigned int);

MAP_PARAMS_ARCHIVE(boost::archive::xml_woarchive)
MAP_PARAMS_ARCHIVE(common::xml_wiarchive)
MAP_PARAMS_ARCHIVE(boost::archive::binary_oarchive)
MAP_PARAMS_ARCHIVE(common::binary_iarchive)

}  // namespace map
