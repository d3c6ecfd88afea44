// Map folders: what the writer stores loads back with the same ground, every failure of a load
// leaves no map, names are confined, "Temp/" is emptied, and records of older versions upgrade.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <boost/serialization/library_version_type.hpp>
#include <boost/serialization/list.hpp>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/math/MathArchive.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameMap/MapSerial.h"
#include "GameComponents/GameMap/ReliefPatch.h"
#include "RecordTestSupport.h"
#include "support/MapFolderFixture.h"

namespace {

using map::GameMap;
using map::testing::MapFolders;

// Maps are written to disk, damaged there and loaded back into the one process-wide GameMap, and
// the tests then look at the map, its parameters and the files left behind. A test usually has
// folders_ write "Hills", changes files on disk or values in memory, and calls Load, so what it
// checks must have come through the files. The Old* structs further down write their fields in the
// order of earlier records. ReadOld passes them through a binary archive into the present types,
// where the upgrade happens. As the map and MapInfoData are shared, tests reset them between
// steps.
class MapFolderTest : public ::testing::Test {
 public:
  GameMap& Map() { return GameMap::Instance(); }
  // The ground under a grid of points, as the simulation reads it.
  std::vector<float> Ground() {
    // Samples 38 values of x (-250 to 249.5) by 29 of z (-250 to 233), 1102 heights in a fixed
    // order, so two results can be compared element by element. The uneven steps keep the points
    // from falling at the same place in each patch.
    std::vector<float> heights;
    for (float x = -250.0f; x <= 250.0f; x += 13.5f) {
      for (float z = -250.0f; z <= 250.0f; z += 17.25f) {
        // The call's return value is not looked at, so h starts from an impossible height. A point
        // where nothing is written then shows as -1e9 and not as the height of the point before.
        float h = -1.0e9f;
        Map().GetGroundHeight(math::vec3(x, 0.0f, z), h);
        heights.push_back(h);
      }
    }
    return heights;
  }
  void Corrupt(const std::wstring& file, std::size_t keep) {
    const auto path = folders_.Native(L"Hills/" + file);
    // resize_file would lengthen a file shorter than keep, filling it with zeros. The minimum
    // prevents that: a file of 150 bytes with a keep of 200 stays as it is.
    std::filesystem::resize_file(path, std::min<std::uintmax_t>(keep, std::filesystem::file_size(path)));
  }

  // Public, because the damage functions of the failure test reach it through a MapFolderTest
  // reference. From a test's derived class, a protected member could not be used that way.
  MapFolders folders_;
};

TEST_F(MapFolderTest, LoadsTheFolderTheWriterWroteWithTheSameGround) {
  // Four strings of four letters give the 16 patches checked below. The single 'o' is the ocean
  // patch found at (200, 200); the patch at (-200, 200) is one of the 't' patches.
  const std::vector<std::string> withSea = {"ttto", "tttt", "tttt", "tttt"};
  map::testing::BuildMap(Map(), withSea, map::testing::Hills);
  const std::vector<float> built = Ground();
  // The ground is sampled before the reset, and both the map and MapInfoData are reset before
  // Load. Otherwise the checks could pass on values left in memory by the build.
  Map().Reset();
  folders_.Write(L"Hills", withSea);
  map::MapInfoData::Instance().Reset();

  Map().Load(L"Hills");
  ASSERT_TRUE(Map().IsLoaded());
  EXPECT_EQ(Map().GetDescription().Description, L"A map of Hills");
  EXPECT_EQ(Map().GetDescription().Parameters, L"Players: 2");
  EXPECT_EQ(map::MapInfoData::Instance().MapSize, 512.0f);
  EXPECT_EQ(map::MapInfoData::Instance().DefGroundLevel, 3.0f);
  ASSERT_EQ(Map().GetPatchCount(), 16);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(Map().GetPatchSlot(i).LoadFrom, map::LoadPatches);
    ASSERT_NE(Map().GetPatch(i), nullptr);
  }
  EXPECT_EQ(Map().GetPatch(Map().FindPatchIndex(200.0f, 200.0f))->GetPatchType(), map::OceanPatchType);
  EXPECT_EQ(Map().GetPatch(Map().FindPatchIndex(-200.0f, 200.0f))->GetPatchType(), map::ReliefPatchType);
  ASSERT_EQ(Map().GetLayers().Layers.size(), 1u);
  EXPECT_EQ(Map().GetLayers().Layers.front().Name, L"Grass");
  // Compared without tolerance: the stored heights must give back exactly the same floats at all
  // 1102 points.
  EXPECT_EQ(Ground(), built);
  for (const wchar_t* sub : {L"Patches", L"Temp", L"Heights", L"MiniMap"}) {
    EXPECT_TRUE(std::filesystem::is_directory(folders_.Native(std::wstring(L"Hills/") + sub)));
  }

  // Load does not bring the path grid. It stays empty until LoadGridMap is called, and
  // GetGridHeight is tried only after that.
  EXPECT_FALSE(Map().GetGridMap().HasCells());
  Map().LoadGridMap();
  EXPECT_TRUE(Map().GetGridMap().HasCells());
  float h = 0.0f;
  EXPECT_TRUE(Map().GetGridHeight(math::vec3(10.0f, 0.0f, 20.0f), h));
}

TEST_F(MapFolderTest, AFailedLoadLeavesNoMapAndTheParametersOfBefore) {
  // One kind of damage and the check of the exception it must cause. The damage function gets the
  // fixture as an argument, since the table's lambdas capture nothing.
  struct Case {
    const char* what;
    std::function<void(MapFolderTest&)> damage;
    std::function<void(const std::exception&)> check;
  };
  // Makes a check that the error is one of two loader types and that its message names the file.
  // The file pointer is captured by value because the returned lambda outlives this call.
  const auto names = [](const wchar_t* file) {
    return [file](const std::exception& e) {
      const auto* io = dynamic_cast<const common::io_error*>(&e);
      const auto* archive = dynamic_cast<const common::archive_error*>(&e);
      // Returns from the lambda when neither cast succeeded, so the next line never reads a null
      // pointer.
      ASSERT_TRUE(io || archive) << e.what();
      const std::wstring message = io ? io->message() : archive->message();
      EXPECT_NE(message.find(file), std::wstring::npos) << common::WideToNarrow(message);
    };
  };
  // A failing patch is reported as common::failure with both the patch's number and its file name,
  // whether the file is absent or too short.
  const auto patchError = [](const std::exception& e) {
    const auto* failure = dynamic_cast<const common::failure*>(&e);
    ASSERT_NE(failure, nullptr) << e.what();
    EXPECT_NE(failure->message().find(L"Error Loading Patch 5 ("), std::wstring::npos) << e.what();
    EXPECT_NE(failure->message().find(L"patch00005.dat"), std::wstring::npos) << e.what();
  };
  const Case cases[] = {
      {"no Params.dat", [](MapFolderTest& t) { std::filesystem::remove(t.folders_.Native(L"Hills/Params.dat")); },
       names(L"Params.dat")},
      {"no Map.dat", [](MapFolderTest& t) { std::filesystem::remove(t.folders_.Native(L"Hills/Map.dat")); },
       names(L"Map.dat")},
      {"short Map.dat", [](MapFolderTest& t) { t.Corrupt(L"Map.dat", 120); }, names(L"Map.dat")},
      {"short Params.dat", [](MapFolderTest& t) { t.Corrupt(L"Params.dat", 60); }, names(L"Params.dat")},
      {"parameters that make no map",
       [](MapFolderTest& t) {
         // The map is built while the parameters still work, and ReliefDetail becomes 0 just
         // before the record is written. The reset then takes this map out of memory, so that the
         // checks after Load don't see it.
         map::testing::BuildMap(t.Map(), map::testing::PreparedPicture(), map::testing::Hills);
         map::MapInfoData::Instance().ReliefDetail = 0.0f;
         t.folders_.Writer(L"Hills").WriteMapRecord(t.Map());
         t.Map().Reset();
       },
       names(L"Map.dat")},
      {"no patch", [](MapFolderTest& t) { std::filesystem::remove(t.folders_.Native(L"Hills/Patches/patch00005.dat")); },
       patchError},
      {"short patch", [](MapFolderTest& t) { t.Corrupt(L"Patches/patch00005.dat", 200); }, patchError},
  };
  // Each round writes a whole folder and damages one thing in it, so no case inherits the damage
  // of the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folders_.Write(L"Hills", map::testing::PreparedPicture());
    c.damage(*this);
    // "Hills" has a MapSize of 512, so a failed load that left the folder's parameters in place
    // would show 512 here instead of 2048.
    map::MapInfoData::Instance().MapSize = 2048.0f;  // what the loader must leave as it found it
    try {
      Map().Load(L"Hills");
      ADD_FAILURE() << "loaded";
    } catch (const std::exception& e) {
      // Any standard exception gets this far, so one of the wrong type is reported by the case's
      // own check and does not end the loop.
      c.check(e);
    }
    EXPECT_FALSE(Map().IsLoaded());
    EXPECT_EQ(Map().GetPatchCount(), 0);
    EXPECT_TRUE(Map().GetLayers().Layers.empty());
    EXPECT_EQ(map::MapInfoData::Instance().MapSize, 2048.0f);
    // The folder goes so that the next case starts from nothing, and the small parameters come
    // back because 2048 would otherwise carry over into the next map.
    std::filesystem::remove_all(folders_.Native(L"Hills"));
    map::testing::SetSmallMapParameters();
  }
}

TEST_F(MapFolderTest, AMapNameWithParentStepsIsRefusedBeforeTheOldMapGoes) {
  folders_.Write(L"Hills", map::testing::PreparedPicture());
  Map().Load(L"Hills");
  // A marker: unloading empties the files of Temp, so if this one is still there after the
  // refusals, the old map was never unloaded.
  std::ofstream(folders_.Native(L"Hills/Temp/patch00001.dat")) << "edited";
  // "a/../Hills" would end at a valid map inside the folder and is refused all the same. The rule
  // is about the step itself, not about where the path ends.
  for (const wchar_t* name : {L"../Hills", L"Hills/../../etc", L"..", L"a/../Hills"}) {
    EXPECT_THROW(Map().Load(name), common::access_violation_error) << common::WideToNarrow(name);
  }
  EXPECT_TRUE(Map().IsLoaded());
  EXPECT_TRUE(std::filesystem::exists(folders_.Native(L"Hills/Temp/patch00001.dat")));
  // The names that climb upwards must not have made a Temp folder beside the test's own folder
  // either.
  EXPECT_FALSE(std::filesystem::exists(folders_.Folder().Path().parent_path() / "Temp"));
}

TEST_F(MapFolderTest, UnloadEmptiesTheFilesOfTempButNotItsFolders) {
  folders_.Write(L"Hills", map::testing::PreparedPicture());
  Map().Load(L"Hills");
  std::ofstream(folders_.Native(L"Hills/Temp/patch00001.dat")) << "edited";
  std::ofstream(folders_.Native(L"Hills/Temp/hm00001.dat")) << "edited";
  // A subfolder with a file in it shows that emptying does not descend: files directly in Temp go,
  // Keep and its note stay.
  std::filesystem::create_directories(folders_.Native(L"Hills/Temp/Keep"));
  std::ofstream(folders_.Native(L"Hills/Temp/Keep/note.txt")) << "kept";
  Map().Unload();
  EXPECT_FALSE(std::filesystem::exists(folders_.Native(L"Hills/Temp/patch00001.dat")));
  EXPECT_FALSE(std::filesystem::exists(folders_.Native(L"Hills/Temp/hm00001.dat")));
  EXPECT_TRUE(std::filesystem::exists(folders_.Native(L"Hills/Temp/Keep/note.txt")));
  // The patch of the same name in Patches is the map's own copy and must outlive the edited one.
  EXPECT_TRUE(std::filesystem::exists(folders_.Native(L"Hills/Patches/patch00001.dat")));
}

TEST_F(MapFolderTest, AMissingOrDamagedGridLeavesNoGrid) {
  // Both kinds of damage end in this text. It is searched for within the message, so the error may
  // carry more detail around it.
  const std::wstring message =
      L"Map is not fully prepared to game (no paths).\nPlease run the map editor and Prepare Map";
  folders_.Write(L"Hills", map::testing::PreparedPicture());
  Map().Load(L"Hills");
  Map().LoadGridMap();
  ASSERT_TRUE(Map().GetGridMap().HasCells());
  // The cut comes first because it needs the file that the second round removes. Only the first
  // round starts with cells, so that one shows a failed load dropping the grid already held.
  for (const bool remove : {false, true}) {
    if (remove) {
      std::filesystem::remove(folders_.Native(L"Hills/Paths.dat"));
    } else {
      Corrupt(L"Paths.dat", 300);
    }
    try {
      Map().LoadGridMap();
      ADD_FAILURE() << "loaded";
    } catch (const common::failure& e) {
      EXPECT_NE(e.message().find(message), std::wstring::npos) << e.what();
    }
    EXPECT_FALSE(Map().GetGridMap().HasCells());
  }
}

TEST_F(MapFolderTest, PatchesFromTempComeWithTheirHeightsOrFail) {
  folders_.Write(L"Hills", map::testing::PreparedPicture());
  Map().Load(L"Hills");
  // Edited copies, as the cache pass writes them.
  Map().GetPatch(2)->Changed = 1;
  // Saving to Temp writes the patch and its heights as separate files and points the slot at them.
  // Changed = 1 is the mark that must come back from the file.
  ASSERT_TRUE(Map().TrySavePatch(Map().GetPatchSlot(2), map::LoadTemp));
  EXPECT_EQ(Map().GetPatchSlot(2).LoadFrom, map::LoadTemp);
  // Reads the patch again from the slot's source, so the mark and the heights below are those on
  // disk.
  const map::PatchPtr reread = Map().StreamPatch(2);
  ASSERT_NE(reread, nullptr);
  EXPECT_EQ(reread->Changed, 1);
  EXPECT_FALSE(static_cast<map::ReliefPatch&>(*reread).Heights.Empty());

  // Only the heights file goes. The patch file is still readable, so the error must come from the
  // missing half and name it.
  std::filesystem::remove(folders_.Native(L"Hills/Temp/hm00002.dat"));
  try {
    Map().StreamPatch(2);
    ADD_FAILURE() << "read without heights";
  } catch (const common::failure& e) {
    EXPECT_NE(e.message().find(L"Error Loading Patch 2 ("), std::wstring::npos) << e.what();
    EXPECT_NE(e.message().find(L"Missing heights (Temp/hm00002.dat)"), std::wstring::npos) << e.what();
  }
  // The map tools' reader falls back to a default patch instead.
  const map::PatchPtr fallback = Map().LoadPatch(2);
  ASSERT_NE(fallback, nullptr);
  // Checked before the cast below, which is a static_cast and would not notice a patch of another
  // type.
  ASSERT_TRUE(fallback->IsRelief());
  EXPECT_FALSE(static_cast<map::ReliefPatch&>(*fallback).Heights.Empty());
  // The game reads a source it has no files for as an error.
  Map().GetPatchSlot(3).LoadFrom = map::LoadDefault;
  // The same slot gives two results: StreamPatch throws where LoadPatch still returns a patch.
  // Code that needs the stored ground must not use LoadPatch in its place.
  EXPECT_THROW(Map().StreamPatch(3), common::failure);
  EXPECT_NE(Map().LoadPatch(3), nullptr);
}

TEST_F(MapFolderTest, APrecomputedTableOfTheWrongSizeIsDropped) {
  GameMap& map = Map();
  map::testing::BuildMap(map, map::testing::PreparedPicture(), map::testing::Hills);
  auto& relief = static_cast<map::ReliefPatch&>(*map.GetPatch(6));
  // 17 is not a square number, so it cannot match a table of side times side entries whatever
  // HeightTableSide is.
  relief.PrecomputedHeights.resize(17);
  folders_.Writer(L"Torn").WriteMap(map, map::MapDescription());
  map.Reset();
  map::testing::SetSmallMapParameters();
  map.Load(L"Torn");
  EXPECT_TRUE(static_cast<map::ReliefPatch&>(*map.GetPatch(6)).PrecomputedHeights.empty());
  // Patch 5 took the same way through writer and loader with its table untouched. It shows that
  // tables are normally kept and that only the patch with the wrong size loses its own.
  EXPECT_FALSE(static_cast<map::ReliefPatch&>(*map.GetPatch(5)).PrecomputedHeights.empty());
}

TEST_F(MapFolderTest, DecalsAreReadWhenTheFileIsThere) {
  folders_.Write(L"Hills", map::testing::PreparedPicture());
  Map().Load(L"Hills");
  // The folder was written without decals, and loading it is not an error: the count is simply
  // zero.
  EXPECT_EQ(Map().GetDecals().GetStoredCount(), 0u);

  // A manager apart from the map's own makes the decals. It stays in scope until WriteDecals has
  // used the pointers it handed out.
  map::DecalManager made;
  const map::Decal* crater = made.CreateDecal(L"crater", math::vec3(-200.0f, 10.0f, -200.0f), 4.0f, 0.0f);
  const map::Decal* track = made.CreateDecal(L"track", math::vec3(10.0f, 10.0f, 10.0f), 2.0f, 0.5f);
  folders_.Writer(L"Hills").WriteDecals({{L"crater", crater}, {L"track", track}});
  Map().Load(L"Hills");
  EXPECT_EQ(Map().GetDecals().GetStoredCount(), 2u);
  EXPECT_FALSE(Map().GetDecals().GetPatchDecals(Map().FindPatchIndex(-200.0f, -200.0f)).empty());

  // A file cut short keeps the decals before the cut; the map loads on.
  Corrupt(L"Decals.dat", std::filesystem::file_size(folders_.Native(L"Hills/Decals.dat")) - 4);
  Map().Load(L"Hills");
  EXPECT_TRUE(Map().IsLoaded());
  // Four bytes off the end spoil only the second record, the track. The crater before it has been
  // read in full and is kept.
  EXPECT_EQ(Map().GetDecals().GetStoredCount(), 1u);
}

// ---- Records of older versions ----------------------------------------------------------------------

// A cell as builds of version V wrote it.
template <unsigned V>
struct OldCell {
  // The plain fields all hold different values, so a field read from a neighbour's place shows up
  // in the checks.
  std::int32_t X = 7, Y = 9;
  float MinHeight = 1.0f, MaxHeight = 2.0f, WaterDepth = 0.5f, InclineCosine = 0.25f, Transparency = 0.75f;
  std::int8_t Passability = 3, HumanPassability = 5, TerrainType = 4;
  // A unit normal whose y is 0.6, while InclineCosine holds 0.25. The disagreement lets the test
  // tell which of the two an upgraded cell follows.
  math::vec3 Normal{0.0f, 0.6f, 0.8f};

  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    using boost::serialization::make_nvp;
    // Binary archives do not store the names, so only the order and types of the fields count.
    // Changing either here would make this a record no older build wrote.
    archive& make_nvp("X", X) & make_nvp("Y", Y) & make_nvp("MinHeight", MinHeight) &
        make_nvp("MaxHeight", MaxHeight) & make_nvp("WaterDepth", WaterDepth);
    // V picks the layout, not the version argument. InclineCosine is in versions 0 to 2,
    // HumanPassability from 1 and Normal from 2, so version 2 is the one holding both cosine and
    // normal.
    if (V <= 2) archive& make_nvp("InclineCosine", InclineCosine);
    archive& make_nvp("Transparency", Transparency) & make_nvp("Passability", Passability);
    if (V >= 1) archive& make_nvp("HumanPassability", HumanPassability);
    if (V >= 2) archive& make_nvp("Normal", Normal);
    archive& make_nvp("TerrainType", TerrainType);
  }
};

// A map record of version 0 with a layer of version 0.
struct OldLayer {
  std::int32_t LayerId = 4;
  std::wstring Name = L"Mud";
  bool Visible = false;
  render::TexturePtr DetailTexture;
  float Scale = 0.5f, Rotation = 0.25f;
  std::int32_t TerrainId = 6;
  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    using boost::serialization::make_nvp;
    archive& make_nvp("LayerId", LayerId) & make_nvp("Name", Name) & make_nvp("Visible", Visible) &
        make_nvp("DetailTexture", DetailTexture) & make_nvp("Scale", Scale) & make_nvp("Rotation", Rotation) &
        make_nvp("TerrainId", TerrainId);
  }
};
struct OldLayers {
  // One layer is enough: its id 4 is also the highest id, and the test looks the layer up by that
  // id after reading.
  std::list<OldLayer> Layers{OldLayer()};
  std::int32_t MaxLayerId = 4;
  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    archive& boost::serialization::make_nvp("Layers", Layers) & boost::serialization::make_nvp("MaxLayerId", MaxLayerId);
  }
};
struct OldBoxes {
  std::vector<math::vec2> Boxes{math::vec2(5.0f, 7.0f)};
  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    archive& boost::serialization::make_nvp("Boxes", Boxes);
  }
};
// Neither this type nor OldGrid declares a class version, and Boost then writes 0, which is the
// version these records need.
struct OldMap {
  map::TerrainMap::BlendParams Blend{2.0f, 256, {}, 0.0f};
  std::int32_t TerrainLOD = 0x1234;
  OldLayers Layers;
  OldBoxes Boxes;
  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    using boost::serialization::make_nvp;
    archive& make_nvp("BlendParameters", Blend) & make_nvp("TerrainLOD", TerrainLOD) & make_nvp("Layers", Layers) &
        make_nvp("QuadTree", Boxes);
  }
};
// A grid of version 0: cells of another layout, dropped.
struct OldGrid {
  std::vector<std::vector<OldCell<3>>> Cells{{OldCell<3>()}};
  // Both numbers come after the cells in the record. They read back as 4 and 8 only if the reader
  // passes over the old cells by exactly their length.
  std::int32_t Dimension = 4, CellSize = 8;
  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    using boost::serialization::make_nvp;
    archive& make_nvp("Cells", Cells) & make_nvp("Dimension", Dimension) & make_nvp("CellSize", CellSize);
  }
};

// A relief patch of version 3: heights inline, a table, and the dropped "TM" bytes.
struct NoFields {
  template <class Archive>
  void serialize(Archive&, const unsigned int) {}
};
struct OldRelief3 {
  // Stands where the patch record has its base part and adds no fields of its own.
  NoFields Base;
  // Heights, terrain and modifiers use the present types; only the record around them has the old
  // form.
  map::HeightMap Heights;
  map::TerrainMap Terrain;
  bool HasOcean = true;
  map::ModifierMeshContainer Modifiers;
  std::vector<float> Table;
  std::vector<std::uint8_t> Dropped{1, 2, 3};
  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    using boost::serialization::make_nvp;
    archive& make_nvp("BasePatch", Base) & make_nvp("HeightMap", Heights) & make_nvp("TerrainMap", Terrain) &
        make_nvp("HasOcean", HasOcean) & make_nvp("Modifiers", Modifiers) & make_nvp("HM", Table) &
        make_nvp("TM", Dropped);
  }
};

// Written as the older build wrote it, read by this one.
template <class Old, class T>
void ReadOld(const Old& old, T& into) {
  // Writes with Boost's stock archive and reads with the project's. The two types may differ
  // because the stream holds no field names, only values in order.
  terraintest::RoundTrip<boost::archive::binary_oarchive, common::binary_iarchive>(old, into, "Record");
}

}  // namespace

namespace boost::serialization {
// BOOST_CLASS_VERSION takes one concrete type, so the cell template needs this partial
// specialisation, with version V for OldCell<V>. It must stand before the tests below first
// serialise a cell.
template <unsigned V>
struct version<OldCell<V>> {
  typedef mpl::int_<V> type;
  typedef mpl::integral_c_tag tag;
  BOOST_STATIC_CONSTANT(int, value = V);
};
}  // namespace boost::serialization
// The 0 equals Boost's default and is only spelled out. The 3 below is needed: without it the
// patch would be written as version 0.
BOOST_CLASS_VERSION(OldLayer, 0)
BOOST_CLASS_VERSION(OldRelief3, 3)

namespace {

TEST(OldMapRecords, CellsOfEveryVersionUpgrade) {
  map::Cell v0, v1, v2, v3;
  ReadOld(OldCell<0>(), v0);
  ReadOld(OldCell<1>(), v1);
  ReadOld(OldCell<2>(), v2);
  ReadOld(OldCell<3>(), v3);
  // These fields are in all four layouts. TerrainType is written last, so it comes out right only
  // if everything before it was read at the right length.
  for (const map::Cell* cell : {&v0, &v1, &v2, &v3}) {
    EXPECT_EQ(cell->X, 7);
    EXPECT_EQ(cell->Y, 9);
    EXPECT_EQ(cell->MaxHeight, 2.0f);
    EXPECT_EQ(cell->Transparency, 0.75f);
    EXPECT_EQ(cell->Passability, 3);
    EXPECT_EQ(cell->TerrainType, 4);
  }
  EXPECT_EQ(v0.HumanPassability, 3);  // the vehicles' value before it had its own
  EXPECT_EQ(v1.HumanPassability, 5);
  EXPECT_EQ(v0.Normal, math::AxisY);
  EXPECT_EQ(v1.InclineCosine, 0.25f);  // as stored, with an upright normal
  EXPECT_EQ(v2.Normal, math::vec3(0.0f, 0.6f, 0.8f));
  EXPECT_EQ(v2.InclineCosine, 0.6f);  // follows the normal
  EXPECT_EQ(v3.InclineCosine, 0.6f);
}

TEST(OldMapRecords, AMapRecordOfVersionZeroTakesTheDefaultsOfLaterFields) {
  map::testing::MapFolders folders;
  GameMap& map = GameMap::Instance();
  // Prepared and the gradient are set to other values first, so the defaults found below must have
  // been put there by reading.
  map.SetPrepared(true);
  map.GetWaterDesc().Gradient = L"changed";
  ReadOld(OldMap(), map);
  EXPECT_EQ(map.GetBlendParameters().Radius, 2.0f);
  EXPECT_EQ(map.GetBlendParameters().Width, 256);
  EXPECT_EQ(map.GetTerrainLOD(), 0x1234);
  ASSERT_EQ(map.GetLayers().Layers.size(), 1u);
  const map::TerrainLayer& layer = map.GetLayers().Layers.front();
  EXPECT_EQ(layer.Name, L"Mud");
  EXPECT_EQ(layer.Scale, 0.5f);
  EXPECT_EQ(layer.TerrainId, 6);
  // Finding the layer by id shows that the lookup works after reading, not just that the list was
  // filled.
  EXPECT_NE(map.GetLayers().FindLayer(4), nullptr);
  EXPECT_FALSE(map.IsPrepared());
  EXPECT_EQ(map.GetWaterDesc().Gradient, render::WaterDesc().Gradient);
  EXPECT_TRUE(map.GetDistance().Data.empty());
}

TEST(OldMapRecords, AGridOfVersionZeroHasNoCells) {
  map::GridMap::Grid grid;
  ReadOld(OldGrid(), grid);
  EXPECT_EQ(grid.GetCellSize(), 8);
  EXPECT_EQ(grid.GetDimension(), 4);
}

TEST(OldMapRecords, AReliefPatchOfVersionThreeKeepsItsInlineHeightsAndAFittingTable) {
  map::testing::MapFolders folders;
  map::TerrainLayerContainer layers;
  layers.Layers = {map::TerrainLayer{0, L"Grass", 0.1f, 0.0f, 3, {}}};
  // The index is built after the list is assigned and before the container is handed over as the
  // map's layers.
  layers.RebuildIndex();
  map::SetMapLayers(&layers);
  // Centre 64 and half size 64 cover 0 to 128 in x and z.
  const auto source = map::testing::MakeRelief(math::box(math::vec3(64.0f, 0.0f, 64.0f), math::vec3(64.0f, 100.0f, 64.0f)),
                                               map::testing::Hills);
  const auto side = static_cast<std::size_t>(map::MapInfoData::Instance().HeightTableSide);
  // One table of the right size and one that is a single entry short. With a side of 9, 81 entries
  // would be kept and 80 dropped.
  for (const std::size_t table : {side * side, side * side - 1}) {
    OldRelief3 old;
    old.Heights = source->Heights;
    old.Terrain = source->Terrain;
    old.Table.assign(table, 4.5f);
    map::ReliefPatch read;
    ReadOld(old, read);
    EXPECT_EQ(read.Heights.Data, source->Heights.Data);
    EXPECT_EQ(read.Terrain.LayerBytes, source->Terrain.LayerBytes);
    EXPECT_EQ(read.Terrain.Colors, source->Terrain.Colors);
    EXPECT_TRUE(read.HasOcean);
    // A table of another size would be read at the wrong entries: it is dropped.
    EXPECT_EQ(read.PrecomputedHeights.size(), table == side * side ? table : 0u);
  }
  // The layers are a local variable, so the pointer to them must be taken back before the test
  // returns.
  map::SetMapLayers(nullptr);
}

}  // namespace
