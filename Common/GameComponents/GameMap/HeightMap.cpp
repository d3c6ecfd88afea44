/*
 * Stores a patch's relief as a square grid of 16-bit height codes with a border ring, and answers
 * heights, normals, ranges, corners and edges by decoding them. Water flags, split flags and
 * variance lie in parallel arrays beside the codes. The grid's side, border and spacing come from
 * the shared MapInfoData at each call, so the arrays must have been sized for the values it holds
 * now; Resample converts them to new ones. Edits pass a height function over the samples and write
 * through SetCode, which updates the water flag too. Loading checks that the arrays' sizes agree.
 */
#include "GameComponents/GameMap/HeightMap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "Foundation/common/Serialization.h"
#include "Foundation/geometry/Box.h"
#include "GameComponents/GameMap/BinaryText.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameMap/MapSerial.h"

namespace map {

namespace {

const MapInfoData& Params() { return MapInfoData::Instance(); }

// trunc(v) as a sample number; values no grid reaches (not-a-number too) are outside every grid.
int SampleNumber(float v) {
  if (!(std::fabs(v) < 1.0e8f)) throw std::out_of_range("sample position outside the patch");
  return static_cast<int>(v);
}

}  // namespace

// Sample numbers start at the first inner sample, so the border has negative ones. With a border
// of 1 and a side of 35, both numbers run from -1 to 33; (-1, -1) is index 0 and (0, 0) is index
// 36. The check is needed because an i too large would otherwise land silently in the next row.
std::size_t HeightMap::SampleIndex(int i, int j) const {
  const int b = Params().SampleBorder;
  const int side = Params().SamplesPerSide;
  if (i < -b || j < -b || i >= side - b || j >= side - b) throw std::out_of_range("invalid vector<T> subscript");
  return static_cast<std::size_t>(j + b) * static_cast<std::size_t>(side) + static_cast<std::size_t>(i + b);
}

// ReliefVariance has no border, so its rows are shorter than those of the heights: with a side of
// 35 and a border of 1 they hold 33 entries, and (0, 1) is index 33. An index from SampleIndex
// must not be used on it.
std::size_t HeightMap::InnerIndex(int i, int j) const {
  const int n = Params().SamplesPerSide - 2 * Params().SampleBorder;
  if (i < 0 || j < 0 || i >= n || j >= n) throw std::out_of_range("invalid vector<T> subscript");
  return static_cast<std::size_t>(j) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i);
}

// Takes the parameters as an argument so that Resample can size the arrays for values other than
// the current ones. Everything is zeroed, so heights still needed must be copied first.
void HeightMap::Allocate(const MapInfoData& p) {
  const std::size_t samples = static_cast<std::size_t>(p.SamplesPerSide) * static_cast<std::size_t>(p.SamplesPerSide);
  const std::size_t inner = static_cast<std::size_t>(p.SamplesPerSide - 2 * p.SampleBorder);
  Data.assign(samples, 0);
  ReliefVariance.assign(inner * inner, 0);
  Water.WaterMap.assign(samples, 0);
  Water.WaterSplitInfo.assign(Water.WaterMap.size(), 0);
}

// Two checks apply: SampleIndex tests the numbers against the current parameters, and at() tests
// the index against the real array, which catches a grid that was never allocated.
std::uint16_t HeightMap::GetCode(int i, int j) const { return Data.at(SampleIndex(i, j)); }

float HeightMap::GetSample(int i, int j) const { return Params().DecodeHeight(GetCode(i, j)); }

bool HeightMap::IsWater(int i, int j) const { return Water.WaterMap.at(SampleIndex(i, j)) != 0; }

// The x and z are relative to sample (0, 0) of this patch; no world origin is added.
math::vec3 HeightMap::GetSamplePoint(int i, int j) const {
  const float detail = Params().ReliefDetail;
  return {static_cast<float>(i) * detail, GetSample(i, j), static_cast<float>(j) * detail};
}

// Blends the four samples around a patch-relative position, first along x and then along z. With
// 10 and 14 on the near row, 20 and 24 on the far row, u 0.5 and v 0.25, the rows give 12 and 22
// and the result is 14.5. The cell's far samples are read even when u or v is 0, so a position on
// the last stored row or column throws.
float HeightMap::GetHeight(float x, float z) const {
  const MapInfoData& p = Params();
  const int e = SampleNumber(x * p.InvReliefDetail);
  const int f = SampleNumber(z * p.InvReliefDetail);
  const float u = (x - static_cast<float>(e) * p.ReliefDetail) / p.ReliefDetail;
  const float v = (z - static_cast<float>(f) * p.ReliefDetail) / p.ReliefDetail;
  const float h00 = GetSample(e, f);
  const float h10 = GetSample(e + 1, f);
  const float h01 = GetSample(e, f + 1);
  const float h11 = GetSample(e + 1, f + 1);
  const float a = h00 + (h10 - h00) * u;
  const float c = h01 + (h11 - h01) * u;
  return a + (c - a) * v;
}

// Sums the cross products of neighbouring directions around the sample and normalises the sum. All
// eight neighbours must exist, which is why samples on the patch's edge need the border ring and
// samples in the ring itself throw.
math::vec3 HeightMap::GetNormal(int i, int j) const {
  // The offsets go round the sample in one direction, so each pair is adjacent and flat ground
  // gives a normal along positive y. Reversing the order would turn the normals downwards.
  static const int kOffsets[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}};
  const float detail = Params().ReliefDetail;
  const float centre = GetSample(i, j);
  math::vec3 around[8];
  for (int k = 0; k < 8; ++k) {
    const int di = kOffsets[k][0];
    const int dj = kOffsets[k][1];
    math::vec3 v(static_cast<float>(di) * detail, GetSample(i + di, j + dj) - centre, static_cast<float>(dj) * detail);
    const float length = v.Length();
    around[k] = length <= math::Epsilon ? math::vec3() : v / length;
  }
  math::vec3 sum;
  for (int k = 0; k < 8; ++k) sum += math::Cross(around[k], around[(k + 1) % 8]);
  const float length = sum.Length();
  return length <= math::Epsilon ? math::vec3() : sum / length;
}

// The range covers the border samples too, and its top is at least 5 above the sea. With the sea
// at 10 and samples from 3 to 8, it is 3 to 15.
void HeightMap::GetRange(float& minHeight, float& maxHeight) const {
  const MapInfoData& p = Params();
  if (Data.empty()) {
    minHeight = p.SeaLevel;
    maxHeight = p.SeaLevel + 5.0f;
    return;
  }
  // The extremes are sought among the codes and decoded afterwards, which requires that a larger
  // code never means a lower height.
  const auto [low, high] = std::minmax_element(Data.begin(), Data.end());
  minHeight = p.DecodeHeight(*low);
  maxHeight = std::max(p.SeaLevel, p.DecodeHeight(*high)) + 5.0f;
}

// Corners are numbered with the far z side first: 0 and 1 lie at the last j, 2 and 3 at j 0. The
// final value is the depth below the sea, positive under water and negative on land.
HeightMap::CornerSample HeightMap::GetCorner(int k) const {
  const int last = Params().SamplesPerSide - 2 * Params().SampleBorder - 1;
  static const int kCorners[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  if (k < 0 || k > 3) throw std::out_of_range("corner number");
  const int i = kCorners[k][0] * last;
  const int j = kCorners[k][1] * last;
  const float height = GetSample(i, j);
  return {i, height, j, IsWater(i, j), Params().SeaLevel - height};
}

// Height code and water flag change together here, so that IsWater keeps agreeing with the code.
void HeightMap::SetCode(std::size_t index, std::uint16_t code) {
  Data.at(index) = code;
  Water.WaterMap.at(index) = Params().IsWaterCode(code) ? 1 : 0;
}

void HeightMap::Fill(float height) {
  if (Data.empty()) Allocate(Params());
  const std::uint16_t code = Params().EncodeHeight(height);
  std::fill(Data.begin(), Data.end(), code);
  Water.WaterMap.assign(Data.size(), Params().IsWaterCode(code) ? 1 : 0);
}

// The function works on decoded heights at world positions. Its result is compared as a code, so a
// change too small to reach another code counts as none, unless the function asks for unchanged
// samples to be written as well. The result tells whether a write took place.
bool HeightMap::SetSample(const math::vec3& origin, int i, int j, HeightFunction& function) {
  const MapInfoData& p = Params();
  const std::size_t index = SampleIndex(i, j);
  const std::uint16_t old = Data.at(index);
  const float x = static_cast<float>(i) * p.ReliefDetail + origin.x;
  const float z = static_cast<float>(j) * p.ReliefDetail + origin.z;
  const std::uint16_t code = p.EncodeHeight(function.Apply(p.DecodeHeight(old), x, z));
  if (code == old && !function.WriteUnchanged()) return false;
  SetCode(index, code);
  return true;
}

// Turns the world area into half-open sample ranges. With samples 2 apart, the origin at 0, a
// centre of 10 and a half size of 3, the edges 7 and 13 become 3.5 and 6.5, so samples 3 to 6 are
// visited.
bool HeightMap::Edit(const math::vec3& origin, const math::box& area, HeightFunction& function) {
  const MapInfoData& p = Params();
  const int b = p.SampleBorder;
  const int side = p.SamplesPerSide;
  // Clamped in floats first: an area far outside the patch must not overflow the conversion.
  auto number = [&](float v) { return SampleNumber(std::clamp(v * p.InvReliefDetail, -2.0f * side, 2.0f * side)); };
  // The upper limit is one past the last border sample, as the ranges exclude their end.
  auto limit = [&](int n) { return std::clamp(n, -b, side - b); };
  const int i0 = limit(number(area.centre.x - area.half.x - origin.x));
  const int i1 = limit(number(area.centre.x + area.half.x - origin.x) + 1);
  const int j0 = limit(number(area.centre.z - area.half.z - origin.z));
  const int j1 = limit(number(area.centre.z + area.half.z - origin.z) + 1);
  // An area off the patch in both directions ends here. One that misses in a single direction
  // passes, but its empty range keeps the loops from touching a sample.
  if (i0 == i1 && j0 == j1) return false;
  bool changed = false;
  for (int i = i0; i < i1; ++i) {
    // The operator does not short-circuit, so SetSample still runs after the first change. A
    // logical or with the flag first would leave the remaining samples unedited.
    for (int j = j0; j < j1; ++j) changed |= SetSample(origin, i, j, function);
  }
  return changed;
}

// Reads the old layout from the shared parameters, so it has to run while those still describe the
// present data.
void HeightMap::Resample(const MapInfoData& next) {
  const MapInfoData& present = Params();
  // Allocate zeroes Data, so the interpolation below needs its own copy.
  const std::vector<std::uint16_t> old = Data;
  const int b = present.SampleBorder;
  const int side = present.SamplesPerSide;
  // Checked before Allocate, so a grid of the wrong size throws with its heights still in place.
  if (old.size() != static_cast<std::size_t>(side) * static_cast<std::size_t>(side))
    throw std::out_of_range("invalid vector<T> subscript");
  auto oldSample = [&](int i, int j) {
    return present.DecodeHeight(old[static_cast<std::size_t>(j + b) * side + static_cast<std::size_t>(i + b)]);
  };
  Allocate(next);
  const int nb = next.SampleBorder;
  const int nside = next.SamplesPerSide;
  for (int j = -nb; j < nside - nb; ++j) {
    for (int i = -nb; i < nside - nb; ++i) {
      const float x = static_cast<float>(i) * next.ReliefDetail;
      const float z = static_cast<float>(j) * next.ReliefDetail;
      // Positions beyond the old grid's last cell (a coarser spacing reaches farther out) take the
      // nearest cell's values instead of reading outside it.
      const int e = std::clamp(SampleNumber(x * present.InvReliefDetail), -b, side - b - 2);
      // The upper bound is one short of the last sample because sample f + 1 is read as well.
      const int f = std::clamp(SampleNumber(z * present.InvReliefDetail), -b, side - b - 2);
      // Once e has been clamped the raw fraction can exceed 1 and would extrapolate. With an old
      // side of 35, border 1 and spacing 1, x at 40 gives e 32 and a fraction of 8; clamped to 1
      // it takes sample 33, the last one.
      const float u = std::clamp((x - static_cast<float>(e) * present.ReliefDetail) / present.ReliefDetail, 0.0f, 1.0f);
      const float v = std::clamp((z - static_cast<float>(f) * present.ReliefDetail) / present.ReliefDetail, 0.0f, 1.0f);
      const float a = oldSample(e, f) + (oldSample(e + 1, f) - oldSample(e, f)) * u;
      const float c = oldSample(e, f + 1) + (oldSample(e + 1, f + 1) - oldSample(e, f + 1)) * u;
      const std::uint16_t code = present.EncodeHeight(a + (c - a) * v);
      const std::size_t index = static_cast<std::size_t>(j + nb) * nside + static_cast<std::size_t>(i + nb);
      Data[index] = code;
      Water.WaterMap[index] = next.IsWaterCode(code) ? 1 : 0;
    }
  }
}

namespace {

// The sample of step k along an edge.
void EdgeSample(int direction, int k, int last, int& i, int& j) {
  // Steps run towards larger x on the z edges and towards larger z on the x edges. Opposite edges
  // therefore list their samples in the same order, and one patch's edge can be handed to its
  // neighbour without reversing it.
  switch (direction) {
    case EdgePlusZ: i = k, j = last; break;
    case EdgePlusX: i = last, j = k; break;
    case EdgeMinusZ: i = k, j = 0; break;
    default: i = 0, j = k; break;
  }
}

}  // namespace

// Values are appended, so the caller clears the list if it holds anything. A direction outside 0
// to 3 adds nothing.
void HeightMap::GetEdge(int direction, std::vector<float>& heights) const {
  if (direction < 0 || direction > 3) return;
  const int last = Params().SamplesPerSide - 2 * Params().SampleBorder - 1;
  for (int k = 0; k <= last; ++k) {
    int i, j;
    EdgeSample(direction, k, last, i, j);
    heights.push_back(GetSample(i, j));
  }
}

void HeightMap::SetEdge(int direction, const std::vector<float>& heights) {
  if (direction < 0 || direction > 3) return;
  const int last = Params().SamplesPerSide - 2 * Params().SampleBorder - 1;
  // A list shorter than the edge sets only its first samples, and surplus heights are ignored.
  for (int k = 0; k <= last && k < static_cast<int>(heights.size()); ++k) {
    int i, j;
    EdgeSample(direction, k, last, i, j);
    Data.at(SampleIndex(i, j)) = Params().EncodeHeight(heights[static_cast<std::size_t>(k)]);
  }
}

void HeightMap::ExportText(std::string& text) const {
  text = WriteBinaryText([&](common::BinaryOArchiveFile& file) { common::SaveItem(file, "Heights", Data); });
}

// Reads into a local list first, so an exception while reading leaves the present heights as they
// were. The text holds codes only, so the water flags are worked out again from them.
void HeightMap::ImportText(const std::string& text) {
  std::vector<std::uint16_t> codes;
  ReadBinaryText(text, L"Heights", [&](common::BinaryIArchiveFile& file) { common::LoadItem(file, "Heights", codes); });
  Data = std::move(codes);
  Water.WaterMap.resize(Data.size());
  for (std::size_t k = 0; k < Data.size(); ++k) Water.WaterMap[k] = Params().IsWaterCode(Data[k]) ? 1 : 0;
}

void HeightMap::ResetAnalysis() {
  std::fill(ReliefVariance.begin(), ReliefVariance.end(), 0);
  // Assigning by the water map's size also creates the split flags after loading a version 0
  // record, which leaves them empty; until then WaterSplitFlag would throw.
  Water.WaterSplitInfo.assign(Water.WaterMap.size(), 0);
}

// The stored value only grows: with 5 stored, 3 returns 5 and 9 returns 9. ResetAnalysis starts it
// again from 0.
std::uint8_t HeightMap::RaiseVariance(int i, int j, std::uint8_t value) {
  std::uint8_t& stored = ReliefVariance.at(InnerIndex(i, j));
  stored = std::max(stored, value);
  return stored;
}

std::uint8_t HeightMap::GetVariance(int i, int j) const { return ReliefVariance.at(InnerIndex(i, j)); }

// A value of 0 is a question and anything else a write. Passing 4 stores and returns 4; passing 0
// afterwards returns 1, not 4.
std::uint8_t HeightMap::WaterSplitFlag(int i, int j, std::uint8_t value) {
  std::uint8_t& stored = Water.WaterSplitInfo.at(SampleIndex(i, j));
  if (value != 0) {
    stored = value;
    return value;
  }
  return stored != 0 ? 1 : 0;
}

template <class Archive>
void HeightMap::WaterVariance::serialize(Archive& archive, const unsigned int version) {
  common::CheckClassVersion(version, 1, "map::HeightMap::WaterVariance");
  archive& boost::serialization::make_nvp("WaterMap", WaterMap);
  if (version >= 1) {
    archive& boost::serialization::make_nvp("WaterSplitInfo", WaterSplitInfo);
  } else if constexpr (Archive::is_loading::value) {
    // Version 0 records carry no split flags, so those from before the load are dropped rather
    // than kept beside a new water map.
    WaterSplitInfo.clear();
  }
}

// The order of the fields is part of the format: binary archives store no names, so reordering
// them would misread existing data.
template <class Archive>
void HeightMap::serialize(Archive& archive, const unsigned int version) {
  common::CheckClassVersion(version, 1, "map::HeightMap");
  archive& boost::serialization::make_nvp("Data", Data);
  archive& boost::serialization::make_nvp("Water", Water);
  if (version >= 1) archive& boost::serialization::make_nvp("ReliefVariance", ReliefVariance);
  if constexpr (Archive::is_loading::value) {
    // One square grid with its border ring: the side, and the inner side two samples less.
    const std::size_t count = Data.size();
    // The root is truncated, so squaring it again exposes a count that is not a square: 1224 gives
    // 34, and 34 times 34 is only 1156.
    const auto side = static_cast<std::size_t>(std::sqrt(static_cast<double>(count)));
    if (count == 0) {
      if (!Water.WaterMap.empty() || !Water.WaterSplitInfo.empty() || !ReliefVariance.empty())
        RefuseRecord("height arrays without heights");
      return;
    }
    // A side below 3 leaves no inner sample, and the unsigned side - 2 used below would wrap for a
    // side of 1.
    if (side * side != count || side < 3) RefuseRecord("heights are not a square grid");
    if (Water.WaterMap.size() != count) RefuseRecord("water flags do not match the heights");
    if (!Water.WaterSplitInfo.empty() && Water.WaterSplitInfo.size() != count)
      RefuseRecord("water split flags do not match the heights");
    // Version 0 has no variance, so zeros of the right size are supplied before the size check
    // that follows.
    if (version == 0) ReliefVariance.assign((side - 2) * (side - 2), 0);
    if (ReliefVariance.size() != (side - 2) * (side - 2)) RefuseRecord("variance does not match the heights");
  }
}

// The serialize templates are defined in this source file, so other files can link to them only
// for the archive types instantiated here. A new archive type needs its own line below.
#define MAP_HEIGHT_ARCHIVE(Archive)                                                  \
  template void HeightMap::serialize(Archive&, const unsigned int);                \
  template void HeightMap::WaterVariance::serialize(Archive&, const unsigned int);

MAP_HEIGHT_ARCHIVE(boost::archive::xml_woarchive)
MAP_HEIGHT_ARCHIVE(common::xml_wiarchive)
MAP_HEIGHT_ARCHIVE(boost::archive::binary_oarchive)
MAP_HEIGHT_ARCHIVE(common::binary_iarchive)

}  // namespace map
