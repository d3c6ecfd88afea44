/*
 * Checks how a terrain patch records which layer and colour each texel shows, how that state is
 * painted, renumbered and stored, and how flat meshes laid over the terrain answer height and ray
 * queries. A texel byte holds an index, and the patch's two-way table pairs that index with a
 * layer id, so the tests compare the table and the bytes together. The TerrainMaps tests run on
 * the fixture's global state, with layers 0 (Grass) and 5 (Sand) installed before the body and
 * removed after it. The archive and mesh tests use no fixture; they save into memory buffers and
 * load back through binary and XML archives.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <sstream>

#include "Foundation/common/DualMapArchive.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/geometry/Box.h"
#include "RecordTestSupport.h"
#include "TerrainFixture.h"

namespace {

using map::TerrainMap;
using math::vec3;
using terraintest::TerrainTest;

class TerrainMaps : public TerrainTest {};

TEST_F(TerrainMaps, AFreshMapShowsOneLayer) {
  TerrainMap terrain;
  terrain.Init(12);
  EXPECT_EQ(terrain.Layers.Keys(), (map::LayerTable::Forward{{12, 0}}));
  EXPECT_EQ(terrain.LayerBytes, std::vector<std::uint8_t>(128 * 128, 0));
  EXPECT_EQ(terrain.Colors, std::vector<std::uint32_t>(128 * 128, 0x40808080u));
  EXPECT_EQ(terrain.GetLayerIdAt(64.0f, 0.0f), 12);
  // The array has 128 texels a side, so its indices end at 127, yet a position of exactly 128 must
  // still resolve to a layer.
  EXPECT_EQ(terrain.GetLayerIdAt(128.0f, 128.0f), 12);
  EXPECT_THROW(terrain.GetLayerIdAt(200.0f, 0.0f), std::out_of_range);
  // A float this far below the range of int has no defined conversion to one, so the rejection
  // cannot rest on a texel index cast from it.
  EXPECT_THROW(terrain.GetLayerIdAt(0.0f, -1e30f), std::out_of_range);
}

TEST_F(TerrainMaps, NewLayersTakeTheFirstFreeMultipleOfEight) {
  TerrainMap terrain;
  terrain.Init(1);
  for (int id : {2, 3, 4}) terrain.AddLayer(id);  // 8, 16, 24
  terrain.Layers.EraseKey(3);                     // frees 16
  std::uint8_t index = 0;
  // GetLayerIndex adds an unknown id and returns true; for a known id it returns false but still
  // writes the index. Here layer 9 gets 16, the gap left by layer 3, rather than 32.
  EXPECT_TRUE(terrain.GetLayerIndex(9, index));
  EXPECT_EQ(index, 16);
  EXPECT_FALSE(terrain.GetLayerIndex(9, index));
  EXPECT_EQ(index, 16);
  // Layers 1, 2, 4 and 9 are present, so the loop adds 27 more, ids 100 to 126. The 31 indices are
  // then 0, 8 and so on up to 240, and the table counts as full.
  for (int id = 100; terrain.GetLayerCount() < 31; ++id) terrain.AddLayer(id);
  EXPECT_EQ(terrain.AddLayer(500), -1);
  // False also means that no index was free, and the index is then set to 0. A caller needs
  // HasLayer to tell this from a layer that was already there.
  EXPECT_FALSE(terrain.GetLayerIndex(500, index));
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(terrain.HasLayer(500));
  EXPECT_TRUE(terrain.HasLayer(9));
}

TEST_F(TerrainMaps, NamesValidationAndReplacement) {
  TerrainMap terrain;
  terrain.Init(0);
  std::uint8_t sand = 0, rock = 0;
  // Called for the side effect of adding the layers: sand becomes 8 and rock 16.
  terrain.GetLayerIndex(5, sand);
  terrain.GetLayerIndex(77, rock);
  std::vector<std::wstring> names;
  terrain.GetLayerNames(names);
  // Layer 77 is in the patch's table but not among the fixture's layers, so it gets a placeholder
  // name.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Grass", L"Sand", L"Invalid Layer 77"}));

  // This one texel keeps sand in use, so Validate drops only layer 77 from the table.
  terrain.LayerBytes[0] = sand;
  terrain.LayerBytes[1] = 99;  // names no layer
  terrain.Validate();
  EXPECT_EQ(terrain.LayerBytes[1], 0);
  EXPECT_FALSE(terrain.HasLayer(77));  // shown nowhere
  EXPECT_EQ(terrain.GetLayerCount(), 2);

  // Grass becomes layer 7, sand stays: indices are given afresh in the order of the old ids.
  EXPECT_TRUE(terrain.ReplaceLayers({{0, 7}, {5, 5}}));
  EXPECT_EQ(terrain.Layers.Keys(), (map::LayerTable::Forward{{5, 8}, {7, 0}}));
  EXPECT_EQ(terrain.LayerBytes[0], 8);
  EXPECT_EQ(terrain.LayerBytes[5], 0);
  // The ids map to themselves, yet the indices still change: the old ids are now 5 and 7, so 5
  // takes 0 and 7 takes 8. The texel bytes must be rewritten to match, which swaps the two values
  // checked below.
  EXPECT_TRUE(terrain.ReplaceLayers({{5, 5}, {7, 7}}));
  EXPECT_EQ(terrain.Layers.Keys(), (map::LayerTable::Forward{{5, 0}, {7, 8}}));
  EXPECT_EQ(terrain.LayerBytes[0], 0);
  EXPECT_EQ(terrain.LayerBytes[5], 8);

  map::LayerTable copy;
  terrain.CopyLayersTo(copy);
  EXPECT_EQ(copy.Keys(), terrain.Layers.Keys());
}

// Paints layer 5 and one colour wherever it is applied. The 0 stored for layer 5 is a placeholder:
// PaintLayers has to write the patch's own index into BrushLayers before it calls LayerAt, or the
// brush would paint index 0, which is layer 0 in the test below.
struct Brush : map::TerrainBrush {
  std::map<int, std::uint8_t> layers{{5, 0}};
  math::box area;
  bool WantsArea() const override { return true; }
  void SetArea(const math::box& a) override { area = a; }
  std::map<int, std::uint8_t>& BrushLayers() override { return layers; }
  std::uint8_t LayerAt(const vec3&, std::uint8_t) override { return layers[5]; }
  std::uint32_t ColorAt(const vec3&, std::uint32_t) override { return 0xFF000000; }
};

TEST_F(TerrainMaps, PaintingTexels) {
  TerrainMap terrain;
  terrain.Init(0);
  Brush brush;
  const vec3 origin(128, 0, 0);
  // The box is in world space, with a centre and half extents, while GetLayerIdAt takes positions
  // relative to the patch. With the origin at x 128, the box covers local x 8 to 12 and z 8 to 12,
  // so 10 is painted and 20 is not.
  EXPECT_TRUE(terrain.PaintLayers(math::box(vec3(138, 0, 10), vec3(2, 0, 2)), origin, brush));
  EXPECT_EQ(brush.layers[5], 8);
  EXPECT_EQ(terrain.GetLayerIdAt(10.0f, 10.0f), 5);
  EXPECT_EQ(terrain.GetLayerIdAt(20.0f, 10.0f), 0);
  // The area handed to the brush is in world space too: its centre is near 138, not near 10.
  EXPECT_NEAR(brush.area.centre.x, 138.0f, 1.5f);
  // Repeating the stroke changes no texel, so the result is false, as it is for a box that misses
  // the patch.
  EXPECT_FALSE(terrain.PaintLayers(math::box(vec3(138, 0, 10), vec3(2, 0, 2)), origin, brush));
  EXPECT_FALSE(terrain.PaintLayers(math::box(vec3(-500, 0, 10), vec3(2, 0, 2)), origin, brush));
  EXPECT_TRUE(terrain.PaintColors(origin, math::box(vec3(138, 0, 10), vec3(2, 0, 2)), brush));
  // Both arrays started uniform, so equal counts show that the same box covers as many colour
  // texels as layer texels.
  EXPECT_EQ(std::count(terrain.Colors.begin(), terrain.Colors.end(), 0xFF000000u),
            std::count(terrain.LayerBytes.begin(), terrain.LayerBytes.end(), 8));
}

TEST_F(TerrainMaps, LayerLookupsOfTheMap) {
  const map::TerrainLayerContainer& layers = map::MapLayers();
  ASSERT_NE(layers.FindLayer(5), nullptr);
  EXPECT_EQ(layers.FindLayer(5)->TerrainId, 4);
  EXPECT_EQ(layers.FindLayer(6), nullptr);
  map::TerrainLayerContainer copy = layers;
  copy.Layers.push_back(map::TerrainLayer{5, L"Later", 0.1f, 0.0f, 8, {}});
  // FindLayer answers from an index, which has to be rebuilt after Layers is edited.
  copy.RebuildIndex();
  EXPECT_EQ(copy.FindLayer(5)->Name, L"Later");  // a later duplicate wins
  map::SetMapLayers(nullptr);
  // With no container installed, MapLayers still returns one that can be searched, and it finds
  // nothing.
  EXPECT_EQ(map::MapLayers().FindLayer(5), nullptr);
  const map::TerrainLayer fresh;
  EXPECT_EQ(fresh.Name, L"Layer 0");
  EXPECT_EQ(fresh.TerrainId, 7);
}

template <class OArchive, class IArchive>
map::LayerTable RoundTrip(const map::LayerTable& table) {
  map::LayerTable loaded;
  terraintest::RoundTrip<OArchive, IArchive>(table, loaded, "Layers");
  return loaded;
}

// The stored form of a two-way map, with pairs it cannot hold.
struct StoredPairs {
  // Ids 1 and 2 share index 8. A std::map accepts that, but LayerTable::Insert refuses the second
  // pair, so a LayerTable could not produce this record itself.
  std::map<std::int32_t, std::uint8_t> data{{1, 8}, {2, 8}};
  template <class Archive>
  void serialize(Archive& archive, unsigned) {
    archive& boost::serialization::make_nvp("Data", data);
  }
};

TEST(DualMapArchive, PairsRoundTripAndSharedValuesAreRefused) {
  map::LayerTable table;
  table.Insert(12, 0);
  table.Insert(3, 8);
  EXPECT_FALSE(table.Insert(4, 8));
  for (const auto& loaded : {RoundTrip<boost::archive::binary_oarchive, common::binary_iarchive>(table),
                             RoundTrip<boost::archive::xml_woarchive, common::xml_wiarchive>(table)}) {
    EXPECT_EQ(loaded.Keys(), table.Keys());
    // Both directions are compared, since loading has to restore the lookup by value as well as
    // the one by key.
    EXPECT_EQ(loaded.Values(), table.Values());
  }
  std::stringbuf bytes;
  {
    common::BinaryOArchiveFile file(bytes, L"memory");
    common::SaveItem(file, "Layers", StoredPairs());
    file.Close();
  }
  std::stringbuf in(bytes.str());
  common::BinaryIArchiveFile file(in, L"Patches/patch00001.dat");
  map::LayerTable loaded;
  EXPECT_THROW(common::LoadItem(file, "Layers", loaded), common::archive_error);
  // The refused load leaves nothing behind, not even the valid first pair.
  EXPECT_TRUE(loaded.Empty());
}

// Modifier meshes: flat quads over x 0..10 at a height.
map::ModifierMesh Quad(float height, int terrain) {
  // The texture name follows from the terrain id, so Quad(7, 5) carries "road5", which the record
  // test relies on.
  return terraintest::ModifierQuad(0, 10, 0, 10, height, terrain, L"road" + std::to_wstring(terrain));
}

TEST(ModifierMeshes, TopHeightsTerrainsAndRays) {
  map::ModifierMeshContainer none;
  float height = 42.0f;
  vec3 hit;
  EXPECT_FALSE(none.GetTopHeight(vec3(5, 0, 5), height));
  // A miss leaves the caller's height untouched.
  EXPECT_EQ(height, 42.0f);
  EXPECT_EQ(none.GetTopTerrainId(vec3(5, 0, 5)), -1);
  EXPECT_FALSE(none.IntersectRay(math::ray(vec3(5, 10, 5), math::AxisNegY), hit));
  // Clear reports whether there was anything to remove.
  EXPECT_FALSE(none.Clear());

  map::ModifierMeshContainer meshes;
  meshes.Modifiers = {Quad(2, 1), Quad(5, 2), Quad(5, 3), Quad(1200, 4)};
  // The query point's y of 0 lies below the quads and plays no part: of the heights 2, 5 and 5 the
  // highest wins.
  EXPECT_TRUE(meshes.GetTopHeight(vec3(5, 0, 5), height));
  EXPECT_EQ(height, 5.0f);
  EXPECT_EQ(meshes.GetTopTerrainId(vec3(5, 0, 5)), 2);  // the first of two equal ones
  EXPECT_EQ(meshes.GetTopTerrainId(vec3(15, 0, 5)), -1);
  // Above 1000 the downward ray starts below the mesh; a ray from above still finds it.
  ASSERT_TRUE(meshes.IntersectRay(math::ray(vec3(5, 2000, 5), math::AxisNegY), hit));
  EXPECT_EQ(hit.y, 1200.0f);
  // Starting at y 3, the ray has the quads at 5 and 1200 behind it and can only meet the one at 2.
  ASSERT_TRUE(meshes.IntersectRay(math::ray(vec3(5, 3, 5), math::AxisNegY), hit));
  EXPECT_EQ(hit.y, 2.0f);

  // A weak pointer watches the instance without owning it, so after Clear only the copy can keep
  // it alive.
  std::weak_ptr<map::SplineEffectInstance> instance = meshes.Modifiers[0].Instance;
  const map::ModifierMesh copy = meshes.Modifiers[0];
  EXPECT_EQ(copy.Instance, meshes.Modifiers[0].Instance);
  EXPECT_EQ(copy.GetRenderMeshMode(), 4);
  EXPECT_TRUE(meshes.Clear());
  EXPECT_TRUE(meshes.Empty());
  EXPECT_FALSE(instance.expired());  // the copy still holds it: no instance is freed twice
}

TEST(ModifierMeshes, RecordsKeepGeometryTextureAndTerrain) {
  map::ModifierMeshContainer saved;
  saved.Modifiers = {Quad(2, 1), Quad(7, 5)};
  // Mode 3 differs from the 4 a new quad starts with, so a load that merely fell back to the
  // default would be noticed.
  saved.Modifiers[1].RecreateRenderMesh(3);
  saved.Modifiers[1].Words[0] = 99;
  map::ModifierMeshContainer binary, xml;
  terraintest::RoundTrip<boost::archive::binary_oarchive, common::binary_iarchive>(saved, binary, "Modifiers");
  terraintest::RoundTrip<boost::archive::xml_woarchive, common::xml_wiarchive>(saved, xml, "Modifiers");
  for (const map::ModifierMeshContainer* loaded : {&binary, &xml}) {
    ASSERT_EQ(loaded->Modifiers.size(), 2u);
    const map::ModifierMesh& m = loaded->Modifiers[1];
    EXPECT_EQ(m.vertices.Data(), saved.Modifiers[1].vertices.Data());
    EXPECT_EQ(m.indices.indices, saved.Modifiers[1].indices.indices);
    EXPECT_EQ(m.GetRenderMeshMode(), 3);
    EXPECT_EQ(m.TerrainId, 5);
    ASSERT_NE(m.Instance, nullptr);
    EXPECT_EQ(m.Instance->TextureName(), L"road5");
    EXPECT_EQ(m.Words[0], 0u);  // not stored
    float height = 0.0f;
    // The loaded quads at 2 and 7 must work in queries, not just match byte for byte.
    EXPECT_TRUE(loaded->GetTopHeight(vec3(5, 0, 5), height));
    EXPECT_EQ(height, 7.0f);
  }
}

TEST(ModifierMeshes, DamagedRecordsNameTheFile) {
  map::ModifierMeshContainer saved;
  saved.Modifiers = {Quad(2, 1)};
  std::stringbuf bytes;
  {
    common::BinaryOArchiveFile file(bytes, L"memory");
    common::SaveItem(file, "Modifiers", saved);
    file.Close();
  }
  const std::string data = bytes.str();
  // Tries prefixes of the record from zero bytes upwards, never the whole of it, so every load has
  // to fail.
  for (std::size_t length = 0; length < data.size(); length += 5) {
    std::stringbuf in(data.substr(0, length));
    try {
      // Opened inside the try block because a cut near the start may already fail here, and that
      // error must name the path as well.
      common::BinaryIArchiveFile file(in, L"Patches/patch00004.dat");
      map::ModifierMeshContainer loaded;
      common::LoadItem(file, "Modifiers", loaded);
      ADD_FAILURE() << length;
    } catch (const common::archive_error& e) {
      EXPECT_EQ(e.path(), L"Patches/patch00004.dat");
    }
  }
}

}  // namespace
