/*
 * Checks how terrain heights become 16-bit codes, lie in a bordered grid, and are edited,
 * resampled and stored. The parameter tests change the one shared MapInfoData instance and call
 * UpdateDerived, since sample counts and code scales are computed from the basic values. The grid
 * tests build patches from a height function and compare samples with it inside a small tolerance.
 * The record tests write to memory and read back, or damage the bytes and expect an error that
 * carries the file's path.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "Foundation/common/Serialization.h"
#include "RecordTestSupport.h"
#include "TerrainFixture.h"

namespace {

using map::HeightMap;
using map::MapInfoData;
using terraintest::TerrainTest;

class MapParams : public TerrainTest {};

TEST_F(MapParams, DefaultsAndTheirDerivedValues) {
  const MapInfoData& p = MapInfoData::Instance();
  // A patch of 128 with a sample every 4 has 32 steps, so 33 samples, and one border sample on
  // either side makes 35; 35 squared is 1225.
  EXPECT_EQ(p.SamplesPerSide, 35);
  EXPECT_EQ(p.SamplesPerPatch, 1225);
  EXPECT_EQ(p.SampleBorder, 1);
  EXPECT_FLOAT_EQ(p.InvReliefDetail, 0.25f);
  // The codes spread 65535 steps over the heights from -100 to 100: 65535 / 200 = 327.675 codes
  // per unit, and the step below is its inverse. Sea level 0 gives 100 * 327.675 = 32767.5, which
  // is cut to 32767.
  EXPECT_FLOAT_EQ(p.HeightCodeScale, 327.675f);
  EXPECT_NEAR(p.HeightCodeStep, 0.0030518f, 1e-7f);
  EXPECT_EQ(p.SeaLevelCode, 32767);
  EXPECT_EQ(p.TexelsPerPatch, 128);
  EXPECT_FLOAT_EQ(p.InvTexelsPerPatch, 0.0078125f);
  EXPECT_NEAR(p.TexCoordScale, 0.0076904f, 1e-7f);
  EXPECT_NEAR(p.InvTexCoordScale, 130.03175f, 1e-3f);
  // 128 / 126 = 1.0158731, and 128 of these texels span the 130.03175 checked above.
  EXPECT_NEAR(p.TexelSize, 1.0158731f, 1e-6f);
  EXPECT_EQ(p.HeightTableSide, 129);
  EXPECT_EQ(p.MapBox.centre, math::vec3(0, 0, 0));
  EXPECT_EQ(p.MapBox.half, math::vec3(512, 100, 512));
}

TEST_F(MapParams, HeightCodingAtTheLimits) {
  MapInfoData& p = MapInfoData::Instance();
  EXPECT_FLOAT_EQ(p.DecodeHeight(0), -100.0f);
  EXPECT_FLOAT_EQ(p.DecodeHeight(0xFFFF), 100.0f);
  // Encoding cuts the fraction and clamps: 99.999 gives 65534.67 and so 65534, and anything beyond
  // the limits takes the nearest end. NaN has to be caught before the conversion to an integer,
  // which C++ leaves undefined for it, and becomes 0.
  const struct {
    float height;
    std::uint16_t code;
  } cases[] = {{0.0f, 32767}, {100.0f, 0xFFFF}, {100.5f, 0xFFFF}, {99.999f, 65534}, {-100.0f, 0}, {-250.0f, 0},
               {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 0xFFFF}};
  for (const auto& c : cases) EXPECT_EQ(p.EncodeHeight(c.height), c.code) << c.height;
  // Every decoded height encodes back to its own code.
  for (int code = 0; code <= 0xFFFF; ++code)
    ASSERT_EQ(p.EncodeHeight(p.DecodeHeight(static_cast<std::uint16_t>(code))), code);
  // The comparison includes the sea level code itself: 32767 is water and 32768 is land.
  EXPECT_TRUE(p.IsWaterCode(32767));
  EXPECT_FALSE(p.IsWaterCode(32768));

  p.SeaLevel = 150.0f;
  p.UpdateDerived();
  EXPECT_EQ(p.SeaLevelCode, 0xFFFF);  // every sample is water
  p.SeaLevel = -150.0f;
  p.UpdateDerived();
  EXPECT_EQ(p.SeaLevelCode, 0);
  EXPECT_FALSE(p.IsWaterCode(1));
}

TEST_F(MapParams, PatchSizeNotAMultipleOfTheDetailTruncates) {
  MapInfoData& p = MapInfoData::Instance();
  p.PatchSize = 130.0f;
  p.UpdateDerived();
  // 130 / 4 = 32.5 is cut to 32 steps, which gives the same 35 samples as a patch of 128. The
  // height table has a spacing of 1 and grows to 130 + 1.
  EXPECT_EQ(p.SamplesPerSide, 35);  // the last samples stop short of the patch edge
  EXPECT_EQ(p.HeightTableSide, 131);
}

TEST_F(MapParams, HeightTableCells) {
  const MapInfoData& p = MapInfoData::Instance();
  // Coordinates are cut toward zero and then clamped to 0..128. So -0.5 keeps cell 0 with a
  // fraction of -0.5, while -1.5 is cut to -1, lies outside and gets fraction 0. At and beyond the
  // far edge both indices are 128, so no entry past the table is read.
  const struct {
    float x, z;
    int x0, x1, z0, z1;
    float fx, fz;
  } cases[] = {
      {3.25f, 7.5f, 3, 4, 7, 8, 0.25f, 0.5f},
      {128.0f, 0.0f, 128, 128, 0, 1, 0.0f, 0.0f},  // the far edge without interpolation
      {-1.5f, 127.5f, 0, 0, 127, 128, 0.0f, 0.5f},
      {-0.5f, 1e30f, 0, 1, 128, 128, -0.5f, 0.0f},
      {std::numeric_limits<float>::quiet_NaN(), -1e30f, 0, 0, 0, 0, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    const auto cell = p.GetHeightTableCell(c.x, c.z);
    EXPECT_EQ(cell.x0, c.x0);
    EXPECT_EQ(cell.x1, c.x1);
    EXPECT_EQ(cell.z0, c.z0);
    EXPECT_EQ(cell.z1, c.z1);
    EXPECT_FLOAT_EQ(cell.fx, c.fx);
    EXPECT_FLOAT_EQ(cell.fz, c.fz);
  }
}

using terraintest::RoundTrip;

TEST_F(MapParams, RecordLoadsIntoTheParametersWithTheirDerivedValues) {
  MapInfoData& p = MapInfoData::Instance();
  // UpdateDerived is not called here: the derived values checked at the end must come from the
  // load.
  p.PatchSize = 64.0f;
  p.ReliefDetail = 2.0f;
  p.SeaLevel = 5.0f;
  p.InitialPatchType = map::InitialOcean;
  std::stringbuf bytes;
  {
    common::BinaryOArchiveFile file(bytes, L"Map.dat");
    common::SaveItem(file, "Parameters", map::MapInfo());
    file.Close();
  }
  // MapInfo carries no values of its own; saving and loading it go through the shared instance.
  // Without this reset the checks would pass on the values set above.
  p.Reset();
  const std::string data = bytes.str();
  std::stringbuf in(data);
  common::BinaryIArchiveFile file(in, L"Map.dat");
  map::MapInfo info;
  common::LoadItem(file, "Parameters", info);
  EXPECT_EQ(p.PatchSize, 64.0f);
  EXPECT_EQ(p.InitialPatchType, map::InitialOcean);
  EXPECT_EQ(p.SamplesPerSide, 35);
  EXPECT_EQ(p.HeightTableSide, 65);
  // Sea level 5 lies 105 above the lowest height, so the code is 105 * 327.675 cut to 34405.
  EXPECT_EQ(p.SeaLevelCode, static_cast<std::uint16_t>(105.0f * p.HeightCodeScale));
}

class HeightMaps : public TerrainTest {};

TEST_F(HeightMaps, SamplesHeightsAndNormals) {
  auto patch = terraintest::MakeRelief(1, 0, terraintest::Slope);
  const HeightMap& h = patch->Heights;
  EXPECT_EQ(h.Data.size(), 1225u);
  // The variance covers only the patch's own 33 by 33 samples, without the border: 1089.
  EXPECT_EQ(h.ReliefVariance.size(), 1089u);
  // Sample (2, 3) of the patch at x 128: world (136, 12).
  EXPECT_NEAR(h.GetSample(2, 3), terraintest::Slope(136, 12), 0.002f);
  EXPECT_EQ(h.GetSamplePoint(-1, 33).x, -4.0f);
  EXPECT_NEAR(h.GetHeight(10.5f, 21.25f), terraintest::Slope(138.5f, 21.25f), 0.003f);
  // The slope rises 0.05 per unit of x and 0.1 per unit of z, so its upward normal is (-0.05, 1,
  // -0.1) before scaling to length 1.
  const math::vec3 up = math::Normalize(math::vec3(-0.05f, 1.0f, -0.1f));
  const math::vec3 normal = h.GetNormal(5, 5);
  EXPECT_NEAR(normal.x, up.x, 1e-3f);
  EXPECT_NEAR(normal.y, up.y, 1e-3f);
  EXPECT_NEAR(normal.z, up.z, 1e-3f);
  float low, high;
  h.GetRange(low, high);
  // The range includes the border ring: x runs from 128 - 4 = 124 to 256 + 4 = 260 and z from -4
  // to 132. The upper bound gets a margin of 5, the lower one none.
  EXPECT_NEAR(low, terraintest::Slope(124, -4), 0.003f);
  EXPECT_NEAR(high, terraintest::Slope(260, 132) + 5.0f, 0.003f);
}

TEST_F(HeightMaps, IndicesOutsideTheGridRaise) {
  auto patch = terraintest::MakeRelief(0, 0, terraintest::Flat);
  HeightMap& h = patch->Heights;
  // Valid sample indices run from -1 to 33, so these are the first ones outside on each side.
  for (auto [i, j] : {std::pair{-2, 0}, {0, -2}, {34, 0}, {0, 34}}) {
    EXPECT_THROW(h.GetSample(i, j), std::out_of_range) << i << "," << j;
    EXPECT_THROW(h.WaterSplitFlag(i, j, 1), std::out_of_range);
  }
  // Normals and variance stop at 32, one short of the samples.
  EXPECT_THROW(h.GetNormal(33, 0), std::out_of_range);
  EXPECT_THROW(h.RaiseVariance(33, 0, 1), std::out_of_range);
  // A coordinate this large does not fit an integer index, so it must be refused before it is
  // converted. 132.5 lies just past the last border sample, 33 * 4 = 132.
  EXPECT_THROW(h.GetHeight(1e20f, 0.0f), std::out_of_range);
  EXPECT_THROW(h.GetHeight(132.5f, 0.0f), std::out_of_range);
  h.Data.resize(100);  // fewer codes than the grid: still no read outside
  EXPECT_THROW(h.GetSample(10, 10), std::out_of_range);
}

TEST_F(HeightMaps, FillSetsTheWaterFlags) {
  const MapInfoData& p = MapInfoData::Instance();
  HeightMap h;
  h.Fill(p.SeaLevel);
  EXPECT_EQ(h.Data.size(), 1225u);
  EXPECT_EQ(std::count(h.Water.WaterMap.begin(), h.Water.WaterMap.end(), 1), 1225);
  // Two code steps above sea level stay dry even after encoding cuts the fraction.
  h.Fill(p.SeaLevel + 2.0f * p.HeightCodeStep);
  EXPECT_EQ(std::count(h.Water.WaterMap.begin(), h.Water.WaterMap.end(), 0), 1225);
  float low, high;
  h.Fill(-50.0f);
  h.GetRange(low, high);
  // For ground below the sea the upper bound is taken from the water surface, plus the margin of
  // 5, so the range also encloses the water.
  EXPECT_FLOAT_EQ(high, p.SeaLevel + 5.0f);
}

// An edit that adds a fixed amount wherever it is applied. It counts its calls, so a test can tell
// an empty range from one where the heights merely stayed the same.
struct Raise : map::HeightFunction {
  float by = 0.0f;
  bool writeUnchanged = false;
  int calls = 0;
  float Apply(float height, float, float) override {
    ++calls;
    return height + by;
  }
  bool WriteUnchanged() override { return writeUnchanged; }
};

TEST_F(HeightMaps, EditClampsToTheBorderRing) {
  auto patch = terraintest::MakeRelief(0, 0, terraintest::Flat);
  HeightMap& h = patch->Heights;
  Raise raise;
  raise.by = 1.0f;
  // Left of the patch: clamps onto the border column i = -1 only.
  EXPECT_TRUE(h.Edit(patch->Origin, math::box(math::vec3(-7, 0, 50), math::vec3(1, 0, 4)), raise));
  // The box covers x -8 to -6 and z 46 to 54. No sample lies there in x, so the border column at x
  // -4 is taken; in z the samples 12 and 13, at 48 and 52, are inside and sample 10, at 40, is
  // not.
  EXPECT_NEAR(h.GetSample(-1, 12), 4.0f, 0.01f);
  EXPECT_NEAR(h.GetSample(0, 12), 3.0f, 0.01f);
  EXPECT_NEAR(h.GetSample(-1, 10), 3.0f, 0.01f);
  // Far outside on both axes: an empty range.
  raise.calls = 0;
  EXPECT_FALSE(h.Edit(patch->Origin, math::box(math::vec3(-500, 0, -500), math::vec3(1, 0, 1)), raise));
  EXPECT_EQ(raise.calls, 0);
  // Heights kept: nothing changes unless unchanged codes are to be written.
  raise.by = 0.0f;
  // Edit returns whether it wrote anything, so adding 0 gives false, and true once the function
  // asks for unchanged codes to be written.
  EXPECT_FALSE(h.Edit(patch->Origin, math::box(math::vec3(64, 0, 64), math::vec3(8, 0, 8)), raise));
  raise.writeUnchanged = true;
  EXPECT_TRUE(h.Edit(patch->Origin, math::box(math::vec3(64, 0, 64), math::vec3(8, 0, 8)), raise));
}

TEST_F(HeightMaps, EdgesReadAndWriteInOrder) {
  auto patch = terraintest::MakeRelief(0, 0, terraintest::Slope);
  HeightMap& h = patch->Heights;
  std::vector<float> edge;
  h.GetEdge(map::EdgePlusX, edge);
  // An edge runs along the patch's own 33 samples, border left out. Entry 4 lies at z 4 * 4 = 16
  // on the side x = 128.
  ASSERT_EQ(edge.size(), 33u);
  EXPECT_NEAR(edge[4], terraintest::Slope(128, 16), 0.003f);
  const std::uint16_t untouched = h.GetCode(32, 3);
  // A list shorter than the edge writes its leading samples only. The fourth sample is compared by
  // its code, which shows a change of even a single step.
  h.SetEdge(map::EdgePlusX, {50.0f, 51.0f, 52.0f});
  EXPECT_NEAR(h.GetSample(32, 0), 50.0f, 0.003f);
  EXPECT_NEAR(h.GetSample(32, 2), 52.0f, 0.003f);
  EXPECT_EQ(h.GetCode(32, 3), untouched);
}

TEST_F(HeightMaps, ResampleKeepsTheSurfaceAtEverySpacing) {
  for (float detail : {2.0f, 8.0f}) {
    SCOPED_TRACE(detail);
    auto patch = terraintest::MakeRelief(0, 0, terraintest::Slope);
    // The new parameters are a copy: the shared instance keeps the old spacing, which Resample
    // needs to read the present grid. Spacing 2 gives 64 + 3 = 67 samples per side, spacing 8
    // gives 16 + 3 = 19.
    MapInfoData next = MapInfoData::Instance();
    next.ReliefDetail = detail;
    next.UpdateDerived();
    patch->Resample(next);
    EXPECT_EQ(patch->Heights.Data.size(), static_cast<std::size_t>(next.SamplesPerPatch));
    EXPECT_TRUE(patch->DirtyBits & map::ReliefPatch::HeightsDirty);
    EXPECT_TRUE(patch->Changed);
    const std::size_t side = static_cast<std::size_t>(next.SamplesPerSide);
    // Inside the old grid the slope is reproduced; beyond it the nearest cell's edge holds.
    const float x = 10.0f * detail;
    const float z = 5.0f * detail;
    // Codes lie row by row along x, and both indices are shifted by 1 for the border, so this is
    // sample (10, 5) in the new grid.
    const std::uint16_t code = patch->Heights.Data[(5 + 1) * side + 10 + 1];
    EXPECT_NEAR(MapInfoData::Instance().DecodeHeight(code), terraintest::Slope(x, z), 0.01f);
  }
}

TEST_F(HeightMaps, TextCopiesAndRecords) {
  auto patch = terraintest::MakeRelief(0, 0, terraintest::Coast);
  std::string text;
  patch->Heights.ExportText(text);
  HeightMap copy;
  copy.ImportText(text);
  EXPECT_EQ(copy.Data, patch->Heights.Data);
  EXPECT_EQ(copy.Water.WaterMap, patch->Heights.Water.WaterMap);
  EXPECT_THROW(copy.ImportText(text.substr(0, text.size() / 2)), common::archive_error);

  // Variance and split flags are computed first, so the comparisons below cover them in a computed
  // state.
  patch->UpdateVariance();
  HeightMap binary, xml;
  RoundTrip<boost::archive::binary_oarchive, common::binary_iarchive>(patch->Heights, binary, "HeightMap");
  RoundTrip<boost::archive::xml_woarchive, common::xml_wiarchive>(patch->Heights, xml, "HeightMap");
  for (const HeightMap* loaded : {&binary, &xml}) {
    EXPECT_EQ(loaded->Data, patch->Heights.Data);
    EXPECT_EQ(loaded->ReliefVariance, patch->Heights.ReliefVariance);
    EXPECT_EQ(loaded->Water.WaterMap, patch->Heights.Water.WaterMap);
    EXPECT_EQ(loaded->Water.WaterSplitInfo, patch->Heights.Water.WaterSplitInfo);
  }
}

// The layout of version 0: no split flags, no variance.
struct WaterV0 {
  std::vector<std::uint8_t> WaterMap;
  template <class A>
  void serialize(A& a, unsigned) {
    a& boost::serialization::make_nvp("WaterMap", WaterMap);
  }
};
// The member names and their order must match what HeightMap reads for this version. Boost gives a
// class without a declared version the number 0, which makes HeightMap take its old path when it
// loads this record.
struct HeightMapV0 {
  std::vector<std::uint16_t> Data;
  WaterV0 Water;
  template <class A>
  void serialize(A& a, unsigned) {
    a& boost::serialization::make_nvp("Data", Data);
    a& boost::serialization::make_nvp("Water", Water);
  }
};

TEST_F(HeightMaps, VersionZeroGetsAZeroVariance) {
  HeightMapV0 old;
  old.Data.assign(1225, 40000);
  old.Water.WaterMap.assign(1225, 0);
  HeightMap loaded;
  RoundTrip<boost::archive::binary_oarchive, common::binary_iarchive>(old, loaded, "HeightMap");
  EXPECT_EQ(loaded.Data, old.Data);
  // A missing variance is filled to its full size of 33 * 33 zeros, while the split flags are left
  // empty.
  EXPECT_EQ(loaded.ReliefVariance, std::vector<std::uint8_t>(1089, 0));
  EXPECT_TRUE(loaded.Water.WaterSplitInfo.empty());
}

// Saving does not check the sizes, so the tests can write a record whose parts do not fit
// together.
std::string SaveHeights(const HeightMap& h) {
  std::stringbuf bytes;
  common::BinaryOArchiveFile file(bytes, L"memory");
  common::SaveItem(file, "HeightMap", h);
  file.Close();
  return bytes.str();
}

// The archive is opened inside the try block because a record cut in its header already fails
// there. An exception of another type is not caught and fails the test.
void ExpectRefused(const std::string& data, const char* what) {
  std::stringbuf in(data);
  try {
    common::BinaryIArchiveFile file(in, L"Heights/hm00007.dat");
    HeightMap loaded;
    common::LoadItem(file, "HeightMap", loaded);
    ADD_FAILURE() << what << " loaded";
  } catch (const common::archive_error& e) {
    EXPECT_EQ(e.path(), L"Heights/hm00007.dat") << what;
  }
}

TEST_F(HeightMaps, DamagedRecordsNameTheFile) {
  HeightMap h;
  h.Fill(3.0f);
  const std::string data = SaveHeights(h);
  // Steps of 37 bytes, beginning with an empty file, place the cuts in many parts of the record
  // without trying every length.
  for (std::size_t length = 0; length < data.size(); length += 37) ExpectRefused(data.substr(0, length), "a cut record");
  HeightMap torn = h;
  torn.Data.resize(1224);
  ExpectRefused(SaveHeights(torn), "heights that are not a square");
  torn = h;
  torn.Water.WaterMap.resize(5);
  ExpectRefused(SaveHeights(torn), "water flags of another size");
  torn = h;
  torn.ReliefVariance.resize(1090);
  ExpectRefused(SaveHeights(torn), "a variance of another size");
  // The count of the codes raised beyond the file.
  std::string huge = data;
  // These four bytes are 1225 with the lowest byte first. The length is passed explicitly because
  // the text contains zero bytes, at which a plain C string would end.
  const std::size_t count = huge.find(std::string("\xc9\x04\x00\x00", 4));
  ASSERT_NE(count, std::string::npos);
  // Setting the third byte to 0x40 makes the count 0x4004C9, about 4.2 million codes, far more
  // than the record holds.
  huge[count + 2] = '\x40';
  ExpectRefused(huge, "a count beyond the file");
}

}  // namespace
