// The map's drawing side on the null back end: mesh batches, decals (descriptors, cutting, texturing,
// batches), the visible area and the light's shadow box, the layer blend instances and noise, the
// water's bump texels and the effects' bound values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/console/ConsoleRenderer.h"
#include "Engine/render/ColoringEffect.h"
#include "Engine/render/DrawBatchQueue.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/RenderWindow.h"
#include "Engine/render/TextureImpl.h"
#include "Engine/render/TextureData.h"
#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "GameComponents/Decal/Decal.h"
#include "Engine/managers/EffectInstanceProxy.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapEffects.h"
#include "GameComponents/GameMap/MapLighting.h"
#include "GameComponents/GameMap/ViewCache.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameMap/MeshBatch.h"
#include "Platform/Debug/Sinks.h"
#include "GameComponents/GameMap/VisibleArea.h"
#include "GameComponents/GameMap/ReliefPatch.h"
#include "support/DecalDescs.h"
#include "support/MapFolderFixture.h"
#include "fuzz/DecalDescInput.h"

namespace {

// The null renderer around each test, on a fresh file-system root with the test decal descriptors.
class MapRendering : public ::testing::Test {
 protected:
  // The root context is made first, because the descriptors are then mounted for the tests to read
  // through it. The renderer is created and initialised before a test body runs, so tests can make
  // textures and device meshes at once.
  void SetUp() override {
    poly::CreateRootContext();
    map::testing::MountDecalDescs(folder_.Path() / "Decals");
    render::CreateRenderer(render::Renderer::NullKind);
    render::RenderWindow window;
    render::GetRenderer()->InitRenderer(window, render::ViewParams(1024, 768, 2, 1, 1, 1, 42, 0));
  }
  // The map's settings are a singleton that tests write to (sea level, texels per patch), so they
  // are reset here; otherwise one test's values would reach the next. The last call replaces the
  // root context that the test ran on.
  void TearDown() override {
    render::DestroyRenderer();
    map::MapInfoData::Instance().Reset();
    poly::CreateRootContext();
  }

  // A flat square ground mesh (position and normal) over [-half, half] in x and z at height y.
  static geometry::Mesh FlatGround(float half, float y) {
    // Four shared vertices and six indices make two triangles, which meet along the diagonal from
    // corner 0 to corner 2.
    geometry::Mesh ground(0x012, geometry::TriangleList, 4, 6);
    const math::vec3 corners[4] = {{-half, y, -half}, {-half, y, half}, {half, y, half}, {half, y, -half}};
    for (int k = 0; k < 4; ++k) {
      ground.vertices.Element<math::vec3>(k, geometry::SlotPosition) = corners[k];
      ground.vertices.Element<math::vec3>(k, geometry::SlotNormal) = math::AxisY;
    }
    // Both triangles wind so that the cross product of their edges points up. For the first, with
    // h for half, the edges are (0, 0, 2h) and (2h, 0, 2h), whose cross product is (0, 4h², 0),
    // agreeing with the vertex normals.
    ground.indices.SetTriangle(0, 0, 1, 2);
    ground.indices.SetTriangle(1, 0, 2, 3);
    return ground;
  }

  // Backs the descriptor files; tests add their own ones under its Decals folder while they run.
  TempFolder folder_;
};

// ---- Mesh batches --------------------------------------------------------------------------------

geometry::Mesh BatchTriangle() {
  // The vertex contents are left unset, since the tests look only at vertex counts and at how the
  // three indices are moved.
  geometry::Mesh mesh(map::MeshBatchList::BatchFormat, geometry::TriangleList, 3, 3);
  mesh.indices.SetTriangle(0, 0, 1, 2);
  return mesh;
}

// FindRoom returns the index of the batch that can take the asked number of vertices. The limit is
// 32768 vertices in a batch: 32764 held plus 4 fits exactly and stays in batch 0, while 32765 plus
// 4 makes 32769 and opens batch 1.
TEST(MeshBatches, FindRoomOpensABatchOnlyPastTheLimit) {
  struct Case {
    int held;
    int expectedCursor;
  };
  for (const Case& c : {Case{32764, 0}, Case{32765, 1}}) {
    map::MeshBatchList list;
    EXPECT_EQ(list.FindRoom(4), 0);
    // The batch is filled by growing its raw bytes to the held count times the stride, which is
    // quicker than adding some 32 thousand vertices one by one and looks the same to the count.
    list.GetBatches().front().vertices.Data().resize(
        static_cast<std::size_t>(c.held) * list.GetBatches().front().vertices.Stride());
    EXPECT_EQ(list.FindRoom(4), c.expectedCursor) << c.held;
    EXPECT_EQ(static_cast<int>(list.GetBatches().size()), c.expectedCursor + 1);
  }
}

// A mesh's indices count from its own first vertex, so appending has to shift them by the vertices
// already in the batch. With 10 there, 0, 1, 2 become 10, 11, 12; unshifted they would draw the
// earlier triangle again.
TEST(MeshBatches, AppendedIndicesFollowTheVerticesThere) {
  map::MeshBatchList list;
  list.FindRoom(10);
  for (int k = 0; k < 10; ++k) list.AddVertex(math::vec3(float(k), 0, 0), math::AxisY, math::AxisX, 200.0f);
  list.AddTriangle(0, 1, 2);
  list.AppendMesh(BatchTriangle());
  const render::Mesh& batch = list.GetBatches().front();
  EXPECT_EQ(batch.vertices.Count(), 13);
  EXPECT_EQ(batch.indices.indices, (std::vector<std::uint16_t>{0, 1, 2, 10, 11, 12}));
  // AddVertex puts its last argument in the first texture coordinate slot as a single float, and
  // the vector before it in the slot after that.
  EXPECT_EQ(batch.vertices.Element<float>(9, geometry::SlotTexCoord0), 200.0f);
  EXPECT_EQ(batch.vertices.Element<math::vec3>(9, geometry::SlotTexCoord0 + 1), math::AxisX);

  geometry::Mesh empty(map::MeshBatchList::BatchFormat, geometry::TriangleList, 0, 0);
  geometry::VertexBuffer copy = batch.vertices;
  // Append returns the index where the added vertices begin. With nothing to add that is the
  // current count, 13, and the buffer stays as it was.
  EXPECT_EQ(copy.Append(empty.vertices, 0, 0), 13);
  EXPECT_EQ(copy.Count(), 13);
  list.Clear();
  EXPECT_TRUE(list.GetBatches().empty());
}

// ---- Decals --------------------------------------------------------------------------------------

TEST_F(MapRendering, DecalSizesFollowTheDescriptor) {
  // The asked size is the decal's width: 0 picks DefSize, and other values are clamped to
  // SizeRange. The height follows the texture's proportions, here 0.5 / 1.0, so 0 gives 4 by 2, 20
  // is cut to 10 by 5, and 1 is raised to 2 by 1.
  map::DecalDesc desc;
  desc.TexSize = math::vec2(1.0f, 0.5f);
  desc.SizeRange = math::vec2(2.0f, 10.0f);
  desc.DefSize = 4.0f;
  struct Case {
    float asked;
    math::vec2 size;
  };
  for (const Case& c : {Case{0.0f, {4.0f, 2.0f}}, Case{20.0f, {10.0f, 5.0f}}, Case{1.0f, {2.0f, 1.0f}}}) {
    map::Decal decal(&desc, 0);
    // SetSize returns whether the size changed. Asking for the same value again gives the same
    // clamped size, hence false.
    EXPECT_TRUE(decal.SetSize(c.asked));
    EXPECT_TRUE(decal.Size.Equals(c.size)) << c.asked;
    EXPECT_FALSE(decal.SetSize(c.asked));
  }
}

TEST_F(MapRendering, DescriptorsAreReadFromTheDecalsFolderOnly) {
  map::DecalManager decals;
  const map::DecalDesc* crater = decals.GetDesc(L"crater");
  EXPECT_EQ(crater->Texture, L"Decals/crater.dds");
  EXPECT_EQ(crater->DefSize, 4.0f);
  EXPECT_EQ(crater->Name, L"crater");
  EXPECT_TRUE(crater->ColorTexture);
  // The second lookup returns the same object, so callers may hold on to the pointer and compare
  // descriptors by address while the manager lives.
  EXPECT_EQ(decals.GetDesc(L"crater"), crater);
  // The second name leads by its path to a descriptor that does exist, yet it must fail with the
  // same message as a missing one: a name may not climb out of the folder.
  for (const std::wstring& name : {std::wstring(L"missing"), std::wstring(L"../Decals/crater")}) {
    try {
      decals.GetDesc(name);
      ADD_FAILURE() << "no failure for a bad descriptor";
    } catch (const common::failure& error) {
      EXPECT_NE(error.message().find(L"Invalid decal desc " + name), std::wstring::npos) << error.what();
    }
  }
  // A failed name is tried again (no entry was left), and fails again.
  EXPECT_THROW(decals.GetDesc(L"missing"), common::failure);
  // A damaged file fails the same way.
  std::ofstream(folder_.Path() / "Decals" / "broken") << "<not a descriptor";
  // The descriptor is needed to make the decal, so its failure comes out of CreateDecal and the
  // created count stays at zero.
  EXPECT_THROW(decals.CreateDecal(L"broken", math::vec3(), 2.0f, 0.0f), common::failure);
  EXPECT_EQ(decals.GetCreatedCount(), 0u);
}

// A width of 4 with a square texture area gives a 4 by 4 decal, so the cut mesh must cover 16
// units of area at either angle. The result is lifted 0.05 above the ground at height 2, and the
// texture coordinates run over TexOrigin to TexOrigin plus TexSize: 0.25 to 0.75 across and 0.5 to
// 1.0 down.
TEST_F(MapRendering, AFlatQuadGivesTheDecalsRectangleLiftedAndTextured) {
  map::DecalDesc desc;
  desc.TexOrigin = math::vec2(0.25f, 0.5f);
  desc.TexSize = math::vec2(0.5f, 0.5f);
  desc.SizeRange = math::vec2(0.0f, 100.0f);
  for (const float angle : {0.0f, 0.6f}) {
    map::Decal decal(&desc, 0);
    decal.SetSize(4.0f);
    decal.Position = math::vec3(1.0f, 2.0f, 1.0f);
    decal.Rotation = angle;
    // Size, position and rotation are set before this point because the cut uses the rectangle
    // they describe. The order of the calls is to clear, to cut from each ground mesh, and then to
    // finish.
    decal.ClearMesh();
    decal.CutFrom(FlatGround(20.0f, 2.0f));
    decal.FinishMesh();
    const geometry::VertexBuffer& v = decal.Mesh.vertices;
    ASSERT_GE(v.Count(), 4);
    math::mat4x4 inverse = decal.GetTransform();
    // The inverse brings vertices back to the decal's own frame, where the rectangle is aligned
    // with the axes and reaches 2 units each way whatever the angle.
    inverse.Invert();
    float area = 0.0f;
    const std::vector<std::uint16_t>& idx = decal.Mesh.indices.indices;
    for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
      const math::vec3 a = v.Element<math::vec3>(idx[t], geometry::SlotPosition);
      const math::vec3 b = v.Element<math::vec3>(idx[t + 1], geometry::SlotPosition);
      const math::vec3 c = v.Element<math::vec3>(idx[t + 2], geometry::SlotPosition);
      // Half the length of the cross product is a triangle's area. Comparing the sum leaves the
      // cut free to split the rectangle into more than two triangles, which is also why the vertex
      // count above is checked only from below.
      area += 0.5f * math::Cross(b - a, c - a).Length();
    }
    EXPECT_NEAR(area, 16.0f, 1e-3f) << angle;
    for (int k = 0; k < v.Count(); ++k) {
      const math::vec3 p = v.Element<math::vec3>(k, geometry::SlotPosition);
      EXPECT_NEAR(p.y, 2.05f, 1e-5f);
      const math::vec3 local = math::Transform(p, inverse);
      EXPECT_LE(std::fabs(local.x), 2.0f + 1e-4f);
      EXPECT_LE(std::fabs(local.z), 2.0f + 1e-4f);
      const math::vec2 uv = v.Element<math::vec2>(k, geometry::SlotTexCoord0);
      EXPECT_GE(uv.x, 0.25f - 1e-5f);
      EXPECT_LE(uv.x, 0.75f + 1e-5f);
      EXPECT_GE(uv.y, 0.5f - 1e-5f);
      EXPECT_LE(uv.y, 1.0f + 1e-5f);
      // The slot after the texture coordinates holds the tangent, which is the decal's x axis
      // turned along with the decal.
      EXPECT_TRUE(v.Element<math::vec3>(k, geometry::SlotTexCoord0 + 1)
                      .Equals(math::TransformNormal(math::AxisX, decal.GetTransform()), 1e-5f));
    }
  }
}

// The ground ends at 20 and the decal reaches only from 99 to 101, so each triangle is clipped
// away whole. The mesh must then hold neither vertices nor indices, and a null descriptor must be
// enough for sizing and cutting.
TEST_F(MapRendering, GroundAwayFromTheDecalGivesNothing) {
  map::Decal decal(nullptr, 0);
  decal.SetSize(2.0f);
  decal.Position = math::vec3(100.0f, 0.0f, 100.0f);
  decal.CutFrom(FlatGround(20.0f, 0.0f));
  EXPECT_EQ(decal.Mesh.vertices.Count(), 0);
  EXPECT_TRUE(decal.Mesh.indices.indices.empty());
}

// A decal of the descriptor holding `vertices` vertices (one triangle), on patch 0.
map::Decal* BigDecal(map::DecalManager& decals, const std::wstring& name, int vertices) {
  // The decal is made by the manager and is not freed here. Its vertices are only a resized block
  // of bytes, since the batches are judged by counts and indices, and AddToPatch is what lets
  // ShowPatchDecals(0) find it later.
  map::Decal* decal = decals.CreateDecal(name, math::vec3(), 2.0f, 0.0f);
  decal->Mesh.vertices.Data().resize(static_cast<std::size_t>(vertices) * decal->Mesh.vertices.Stride());
  // The last index names the last vertex, so a batch's index list shows how far each decal was
  // shifted. The count must stay within 65536 for that index to fit in 16 bits.
  decal->Mesh.indices.indices = {0, 1, static_cast<std::uint16_t>(vertices - 1)};
  decals.AddToPatch(decal, 0);
  return decal;
}

// Three decals of 20000 vertices fill a batch to 60000. A fourth would make 80000, past what
// 16-bit indices can address, so it goes to a second batch under the same texture, while the other
// texture keeps a single batch.
TEST_F(MapRendering, ATextureWhoseDecalsPassTheVertexLimitOpensAFurtherBatch) {
  map::DecalManager decals;
  for (int k = 0; k < 4; ++k) BigDecal(decals, L"crater", 20000);
  BigDecal(decals, L"track", 10);
  // The second round starts from batches already built: clearing must drop them, or the counts
  // below would double.
  for (int rebuild = 0; rebuild < 2; ++rebuild) {
    // The order matters: the old batches are cleared, the decals of the visible patches are
    // gathered, and only then are the batches built from what was gathered.
    decals.ClearBatches();
    decals.ShowPatchDecals(0);
    EXPECT_NO_THROW(decals.RebuildBatches());
    const auto& batches = decals.GetBatches();
    ASSERT_EQ(batches.size(), 2u);
    const auto& craters = batches.at(L"Decals/crater.dds");
    ASSERT_EQ(craters.size(), 2u);
    EXPECT_EQ(craters[0]->Mesh.vertices.Count(), 60000);
    EXPECT_EQ(craters[1]->Mesh.vertices.Count(), 20000);
    // The further batch starts from vertex 0 again, so its decal keeps its indices unshifted.
    EXPECT_EQ(craters[1]->Mesh.indices.indices, (std::vector<std::uint16_t>{0, 1, 19999}));
    EXPECT_TRUE(craters[0]->Mesh.GetRenderMesh());
    EXPECT_TRUE(craters[0]->Instance);
    EXPECT_EQ(batches.at(L"Decals/track.dds").size(), 1u);
  }
  decals.Render();
}

TEST_F(MapRendering, BatchesHoldLowerPrioritiesFirstAndTheFirstDecalsBump) {
  map::DecalDesc late;
  late.Texture = L"Decals/shared.dds";
  late.Bump = L"Decals/late_bump.dds";
  late.Priority = 5;
  // The two descriptors share a colour texture, which is what batches are keyed by, and differ in
  // bump and priority.
  map::DecalDesc early = late;
  early.Bump = L"Decals/early_bump.dds";
  early.Priority = 1;
  // The files have to be in the folder before the manager is asked for these names.
  map::testing::WriteDecalDesc(folder_.Path() / "Decals", L"late", late);
  map::testing::WriteDecalDesc(folder_.Path() / "Decals", L"early", early);
  map::DecalManager decals;
  BigDecal(decals, L"late", 5);
  BigDecal(decals, L"early", 3);
  decals.ClearBatches();
  decals.ShowPatchDecals(0);
  decals.RebuildBatches();
  const auto& batches = decals.GetBatches().at(L"Decals/shared.dds");
  ASSERT_EQ(batches.size(), 1u);
  // The decal with priority 1 comes first although it was made second. Its three vertices give 0,
  // 1, 2, and the other decal's 0, 1, 4 are shifted by 3 to 3, 4, 7.
  EXPECT_EQ(batches[0]->Mesh.indices.indices, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 7}));
  EXPECT_EQ(batches[0]->Bump->GetData()->GetName(), L"Decals/early_bump.dds");
}

TEST_F(MapRendering, DecalBatchesOfOtherTexturesDoNotMerge) {
  map::DecalManager decals;
  const map::DecalDesc* crater = decals.GetDesc(L"crater");
  const map::DecalDesc* track = decals.GetDesc(L"track");
  // Instances a and c are separate objects with equal textures, so a match between them shows that
  // the textures are compared and not the addresses.
  map::DecalEffectInstance a(crater->ColorTexture, crater->BumpTexture);
  map::DecalEffectInstance b(track->ColorTexture, track->BumpTexture);
  map::DecalEffectInstance c(crater->ColorTexture, crater->BumpTexture);
  EXPECT_FALSE(a.IsCompatible(0, b));
  EXPECT_TRUE(a.IsCompatible(0, c));
  // Separate keeps an instance out of merging even when the textures match, and it answers at
  // level 0 with the mode the others give only at level 1.
  a.Separate = true;
  EXPECT_FALSE(a.IsCompatible(0, c));
  EXPECT_EQ(a.GetBatchMode(0), 4);
  EXPECT_EQ(c.GetBatchMode(0), 1);
  EXPECT_EQ(c.GetBatchMode(1), 4) << "inside the texture's group the draws append";
  render::WaterEffectInstance water;
  EXPECT_TRUE(water.IsCompatible(0, water));
  // Instances of one kind share a single effect object, so its priority holds for them all.
  EXPECT_EQ(&a.Effect(), &c.Effect());
  EXPECT_EQ(a.Effect().GetPriority(), 15);
  EXPECT_EQ(water.Effect().GetPriority(), 500);
}

// ---- Light and visible area ----------------------------------------------------------------------

TEST(DirLightTest, StraightDownTakesTheTiltedReference) {
  // A new light points straight down. A vertical reference would be parallel to that and give a
  // zero cross product, so the reference is leaned to (0, 1, -1). Its cross product with (0, -1,
  // 0) normalises to Right = (-1, 0, 0), and crossing the direction with Right gives Up = (0, 0,
  // -1).
  render::DirLight light;
  const math::vec3 reference = math::Normalize(math::vec3(0.0f, 1.0f, -1.0f));
  EXPECT_TRUE(light.Right.Equals(math::Normalize(math::Cross(reference, math::vec3(0, -1, 0))), 1e-5f));
  EXPECT_TRUE(light.Up.Equals(math::Normalize(math::Cross(math::vec3(0, -1, 0), light.Right)), 1e-5f));
  EXPECT_NEAR(math::Dot(light.Up, light.Direction), 0.0f, 1e-5f);
  // A zero direction is stored as it is. Normalising it would divide by a zero length and leave
  // values that are not numbers.
  light.SetDirection(math::vec3());
  EXPECT_EQ(light.Direction, math::vec3());
  light.SetDirection(math::vec3(1.0f, -1.0f, 0.0f));
  EXPECT_NEAR(light.Direction.Length(), 1.0f, 1e-6f);
  light.SetShadowBox(math::vec3(), 64.0f, 64.0f, 100.0f);
  // The density is 2048 texels over the box's side: 2048 / 64 = 32.
  EXPECT_EQ(light.TexelDensity, 32.0f);
}

TEST(VisibleAreaTest, APlateauGivesABoxOfItsSpreadWithTheMargin) {
  map::VisibleArea area;
  std::vector<math::vec3>& ground = area.GroundPoints();
  // Nine points in a grid of three by three: x takes 0, 10 and 20, z takes 0, 20 and 40, and the
  // height is 7 throughout.
  for (int k = 0; k < map::VisibleArea::RayCount; ++k)
    ground[k] = math::vec3(float(k % 3) * 10.0f, 7.0f, float(k / 3) * 20.0f);
  render::DirLight light;
  map::VisibleArea::FitLightCamera(area, light, 7.0f, 7.0f);
  // Straight down: depth 0 along the light, the x and z spreads across it.
  EXPECT_NEAR(light.ShadowDepth, 0.0f, 1e-5f);
  // The spread of 20 in x gains a margin of 10.
  EXPECT_NEAR(light.ShadowWidth, 30.0f, 1e-4f);
  // The density follows the longer side, which is the z spread of 40 plus the margin of 10. That
  // gives 2048 / 50 = 40.96 texels per unit.
  EXPECT_NEAR(light.TexelDensity, 2048.0f / 50.0f, 1e-3f);
  EXPECT_TRUE(light.ShadowCentre.Equals(math::vec3(10.0f, 7.0f, 20.0f), 1e-4f));
  // The depth comes from the low and high heights passed in, not from the ground points: with the
  // points unchanged, 0 to 7 gives a depth of 7.
  map::VisibleArea::FitLightCamera(area, light, 0.0f, 7.0f);
  EXPECT_NEAR(light.ShadowDepth, 7.0f, 1e-4f);
}

TEST_F(MapRendering, RaysMissingTheGroundMeetTheSeaOrEndBelowTheFarPlane) {
  // The sea level is set before the first update because it is the plane that rays without ground
  // fall back to.
  map::MapInfoData::Instance().SeaLevel = -3.0f;
  map::GameMap& map = map::GameMap::Instance();
  // The map is a singleton. Resetting it leaves no patches for the rays to hit, so the sea is all
  // that remains.
  map.Reset();
  map::VisibleArea area;
  render::Camera camera;
  camera.SetPerspective(0.8f, 1.0f, 500.0f);
  camera.SetView(math::vec3(0.0f, 50.0f, 0.0f), math::Normalize(math::vec3(0.0f, -1.0f, 0.3f)), math::AxisZ);
  area.Update(map, camera);
  for (const math::vec3& point : area.GetGroundPoints()) EXPECT_NEAR(point.y, -3.0f, 1e-4f);
  for (const math::vec3& point : area.GetMiddlePoints()) EXPECT_NEAR(point.y, -3.0f, 1e-3f);
  std::vector<math::vec3> corners;
  EXPECT_TRUE(area.IntersectFarCorners(camera, corners));
  EXPECT_EQ(corners.size(), 4u);
  // Looking above the horizon (the top rays, 0, 1, 4 and 5, see the sky), and straight up (every ray
  // sees the sky): no point is kept from the view before. A ray that misses the sea gets the point on
  // it below the ray's end on the far plane; a corner ray missing the middle plane the same point at
  // the middle height.
  const math::vec3 eye(0.0f, 50.0f, 0.0f);
  struct Case {
    const char* what;
    math::vec3 direction, up;
    std::vector<int> sky;
  };
  const Case cases[] = {{"above the horizon", math::Normalize(math::vec3(0.0f, -0.1f, 1.0f)), math::AxisY, {0, 1, 4, 5}},
                        {"straight up", math::AxisY, math::AxisZ, {0, 1, 2, 3, 4, 5, 6, 7, 8}}};
  // No right result can hold these numbers, so a point that Update leaves untouched fails the
  // height check below.
  const math::vec3 stale(1234.0f, 567.0f, 89.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (math::vec3& point : area.GroundPoints()) point = stale;
    camera.SetView(eye, c.direction, c.up);
    std::wstring traces;
    // The sink is replaced just for the call under test. It writes to the local string through a
    // reference, so the earlier sink has to be back in place before that string goes out of scope.
    const platform::DebugOutputSink before =
        platform::SetDebugOutputSink([&traces](const std::wstring& text) { traces += text; });
    area.Update(map, camera);
    platform::SetDebugOutputSink(before);
    const std::vector<math::ray>& rays = area.GetRays();
    for (int k = 0; k < map::VisibleArea::RayCount; ++k) {
      SCOPED_TRACE(k);
      const math::vec3& point = area.GetGroundPoints()[k];
      EXPECT_NEAR(point.y, -3.0f, 1e-3f);
      // The remaining rays do meet the sea. Where exactly depends on the view, so their height is
      // all that is checked.
      if (std::find(c.sky.begin(), c.sky.end(), k) == c.sky.end()) continue;
      // Below the ray's end on the far plane: 500 along the view's direction.
      const float along = 500.0f / math::Dot(rays[k].direction, c.direction);
      // The far plane is perpendicular to the view direction, so a slanted ray travels further
      // than 500 to reach it: with a dot product of 0.8 it takes 500 / 0.8 = 625. Just x and z are
      // compared with this end, since the point itself lies down on the sea.
      const math::vec3 end = rays[k].origin + rays[k].direction * along;
      EXPECT_NEAR(point.x, end.x, 0.05f);
      EXPECT_NEAR(point.z, end.z, 0.05f);
    }
    float middle = 0.0f;
    // The middle plane lies at the mean height of the nine ground points. With all of them on the
    // sea that is the sea level again.
    for (const math::vec3& point : area.GetGroundPoints()) middle += point.y / map::VisibleArea::RayCount;
    for (int k = 0; k < map::VisibleArea::MiddleCount; ++k) {
      EXPECT_NEAR(area.GetMiddlePoints()[k].y, middle, 1e-3f);
      // A corner ray nearly level with the middle plane could meet it at an enormous distance. The
      // bound, a little over the far distance of 500, shows that such a point is not taken.
      EXPECT_LT(math::Length(area.GetMiddlePoints()[k] - eye), 600.0f);
    }
    // In both views some rays miss the sea plane, and each view must report it at least once.
    EXPECT_NE(traces.find(L"Some trouble, intersection with sea level plane not found\n"), std::wstring::npos);
  }
}

// The light straight down over a 100 x 100 box 20 deep around the origin: the light camera's near
// plane is at height 10, its far plane at -10.
render::DirLight BoxedLight() {
  render::DirLight light;
  light.SetShadowBox(math::vec3(), 100.0f, 100.0f, 20.0f);
  return light;
}

// PlaceShadowCaster works with the sphere around the object's box. A sphere reaching above the
// near plane is moved down until its top is 0.5 under the plane, so the object still casts. A
// sphere wholly beside or below the volume cannot shade anything in it and is refused.
TEST(DirLightTest, ACasterIsKeptInsideTheLightVolumeOrCastsNoShadow) {
  const render::DirLight light = BoxedLight();
  const math::box unit(math::vec3(), math::vec3(1.0f, 1.0f, 1.0f));
  // The box reaches 1 unit from its centre along each axis, so its sphere has the radius √3, about
  // 1.732. At height 9 the top is at 10.73, above the near plane at 10, and the centre moves to
  // 9.5 - 1.732 = 7.768.
  const float r = std::sqrt(3.0f);
  const struct {
    const char* name;
    math::vec3 position;
    bool casts;
    math::vec3 placed;
  } cases[] = {
      {"inside stays", {5.0f, 0.0f, 5.0f}, true, {5.0f, 0.0f, 5.0f}},
      {"above the near plane comes down under it", {5.0f, 30.0f, 5.0f}, true, {5.0f, 9.5f - r, 5.0f}},
      {"just under the near plane, radius above it", {5.0f, 9.0f, 5.0f}, true, {5.0f, 9.5f - r, 5.0f}},
      {"beside the volume", {200.0f, 0.0f, 0.0f}, false, {200.0f, 0.0f, 0.0f}},
      {"above and beside", {200.0f, 30.0f, 0.0f}, false, {200.0f, 30.0f, 0.0f}},
      {"below the far plane", {0.0f, -30.0f, 0.0f}, false, {0.0f, -30.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    math::mat4x4 world;
    world.SetTranslation(c.position);
    // The matrix is changed in place. A refused caster keeps its position, even the one that is
    // above the near plane as well as beside the volume.
    EXPECT_EQ(light.PlaceShadowCaster(world, unit), c.casts) << c.name;
    EXPECT_TRUE(world.GetTranslation().Equals(c.placed, 1e-4f)) << c.name;
  }
}

// The null back end with its lines kept.
class LineRenderer : public render::ConsoleRenderer {
 public:
  struct Line {
    math::vec3 from, to;
    render::ColorValue color;
  };
  // Lines are kept in the order they are drawn and the matrix is ignored, so the test compares
  // world positions.
  void DrawLine(const math::vec3& from, const math::vec3& to, const render::ColorValue& color,
                const math::mat4x4&) override {
    lines.push_back(Line{from, to, color});
  }
  std::vector<Line> lines;
};

TEST(DirLightTest, TheDebugAxesAreThreeLinesFromBehindThePoint) {
  render::DirLight light;
  light.SetDirection(math::vec3(1.0f, -1.0f, 0.0f));
  light.DrawDebug(math::vec3());  // no renderer: nothing, no fault
  // The maker has to be in place before CreateRenderer, which calls it. The previous one is kept
  // so that it can be put back at the end.
  const render::RendererMaker previous = render::SetRendererMaker([](int) -> render::Renderer* { return new LineRenderer(); });
  render::CreateRenderer(render::Renderer::NullKind);
  const math::vec3 at(3.0f, 4.0f, 5.0f);
  light.DrawDebug(at);
  // The cast holds because the maker above builds nothing else. The reference is into the renderer
  // and must not be used after DestroyRenderer.
  auto& lines = static_cast<LineRenderer*>(render::GetRenderer())->lines;
  // The lines start 6 units back against the light. For the direction (0.707, -0.707, 0) and the
  // point (3, 4, 5) that is about (-1.243, 8.243, 5). The red line runs to the point itself, while
  // green and blue show Up and Right at 3 units each.
  const math::vec3 start = at - light.Direction * 6.0f;
  ASSERT_EQ(lines.size(), 3u);
  const struct {
    math::vec3 to;
    render::ColorValue color;
  } expected[] = {{at, {1, 0, 0, 1}}, {start + light.Up * 3.0f, {0, 1, 0, 1}}, {start + light.Right * 3.0f, {0, 0, 1, 1}}};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_TRUE(lines[k].from.Equals(start, 1e-5f)) << k;
    EXPECT_TRUE(lines[k].to.Equals(expected[k].to, 1e-5f)) << k;
    EXPECT_EQ(lines[k].color, expected[k].color) << k;
  }
  render::DestroyRenderer();
  render::SetRendererMaker(previous);
}

// ---- Layers --------------------------------------------------------------------------------------

TEST_F(MapRendering, LayerGroupsOfThreeMakeTheInstances) {
  // A terrain gives a slot to each layer it meets, and each run of three slots shares one blend
  // instance. Init takes the first slot for layer 12; 20 and 30 complete the first instance, and
  // 40 opens the second.
  map::TerrainLayerContainer layers;
  for (const int id : {12, 20, 30, 40}) layers.Layers.emplace_back(id, L"Layer", 0.1f, 0.0f, 3);
  layers.RebuildIndex();
  // Only the address of the local container is handed over, so the call with null at the end has
  // to come before the container goes out of scope.
  map::SetMapLayers(&layers);
  // Set before Init, which makes the patch's textures to this size.
  map::MapInfoData::Instance().TexelsPerPatch = 8;
  map::TerrainMap terrain;
  terrain.Init(12);
  ASSERT_EQ(terrain.GetInstances().size(), 1u);
  EXPECT_EQ(terrain.GetInstances()[0]->GetLayerCount(), 1);
  EXPECT_EQ(terrain.GetInstances()[0]->GetValues(), math::vec3(0.0f, 1.0f, 1.0f));
  EXPECT_TRUE(terrain.GetInstances()[0]->GetLayerMap());
  EXPECT_TRUE(terrain.GetInstances()[0]->GetColorMap());
  std::uint8_t index = 0;
  // Asking for a layer's index is also what adds the layer to the terrain, so the lookups are made
  // for that effect and the index itself is not used.
  for (const int id : {20, 30, 40, 99}) terrain.GetLayerIndex(id, index);
  // Layer 99 is not the map's: it takes no slot.
  ASSERT_EQ(terrain.GetInstances().size(), 2u);
  EXPECT_EQ(terrain.GetInstances()[0]->GetLayerCount(), 3);
  EXPECT_EQ(terrain.GetInstances()[1]->GetLayerCount(), 1);
  EXPECT_EQ(terrain.GetInstances()[1]->GetValues(), math::vec3(24.0f / 255.0f, 1.0f, 1.0f));
  terrain.Clear();
  EXPECT_TRUE(terrain.GetInstances().empty());
  map::SetMapLayers(nullptr);
}

// The texels of an A8R8G8B8 texture held in memory, as the null renderer reads them back.
std::vector<std::uint32_t> Texels(const render::TexturePtr& texture) {
  render::SurfaceData data;
  render::GetRenderer()->ReadTextureData(data, texture, nullptr, render::SurfaceSelector());
  std::vector<std::uint32_t> texels;
  for (int y = 0; y < data.Height; ++y) {
    // Rows are stepped by the pitch in bytes, which may be larger than the width times four, so
    // just the texels of each row are copied.
    const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(data.Data) + y * data.Pitch);
    texels.insert(texels.end(), row, row + data.Width);
  }
  // The data is released after the copy, as the row pointers lead into it.
  render::Renderer::ReleaseTextureData(data);
  return texels;
}

// An editor's undo puts back a patch's colours: the colour texture the blend groups draw with shows
// them, not the colours before; tints of another size are refused and change nothing.
TEST_F(MapRendering, RestoredColoursReachTheDrawnColourMap) {
  map::TerrainLayerContainer layers;
  layers.Layers.emplace_back(12, L"Layer", 0.1f, 0.0f, 3);
  layers.RebuildIndex();
  map::SetMapLayers(&layers);
  map::MapInfoData::Instance().TexelsPerPatch = 8;
  map::TerrainMap terrain;
  terrain.Init(12);
  std::string saved;
  // One texel gets a colour of its own before saving, so a restore that does nothing cannot pass
  // for a good one.
  terrain.Colors[9] = 0xFF102030u;
  terrain.SaveColors(saved);
  terrain.Colors.assign(terrain.Colors.size(), 0xFFFFFFFFu);
  terrain.UpdateTextures();
  // Confirms that the texture really holds the white overwrite; without it the comparison after
  // the restore would prove little.
  ASSERT_EQ(Texels(terrain.ColorTexture)[9], 0xFFFFFFFFu);

  // No UpdateTextures call follows: restoring has to refresh the texture by itself.
  terrain.RestoreColors(saved);
  EXPECT_EQ(terrain.Colors[9], 0xFF102030u);
  const std::vector<std::uint32_t> drawn = Texels(terrain.GetInstances()[0]->GetColorMap());
  EXPECT_EQ(drawn, terrain.Colors);
  // The blend instance still refers to the terrain's own texture, so a restore that makes a new
  // one has to hand it to the instances as well.
  EXPECT_EQ(terrain.GetInstances()[0]->GetColorMap(), terrain.ColorTexture);

  map::TerrainMap small;
  // A terrain with fewer texels provides a well-formed archive whose colours do not match the
  // larger patch.
  map::MapInfoData::Instance().TexelsPerPatch = 4;
  small.Init(12);
  std::string smallColours;
  small.SaveColors(smallColours);
  EXPECT_THROW(terrain.RestoreColors(smallColours), common::archive_error);
  // The size is refused before anything is overwritten, so the colours restored earlier are still
  // there.
  EXPECT_EQ(terrain.Colors[9], 0xFF102030u);
  map::SetMapLayers(nullptr);
}

TEST(TerrainLayers, TheTextureMatrixIsScaleThenTurn) {
  // A default layer scales by 0.1 and does not turn.
  const map::TerrainLayer plain;
  math::mat4x4 expected;
  expected.m[0][0] = expected.m[1][1] = expected.m[2][2] = 0.1f;
  EXPECT_TRUE(plain.GetTextureMatrix().Equals(expected));
  map::TerrainLayer turned(1, L"Turned", 0.5f, 0.3f, 3);
  // The matrix is read from a copy, so it has to carry over with the layer or be worked out again
  // from the copied values.
  map::TerrainLayer copy = turned;
  math::mat4x4 rotation;
  // The layer's angle of 0.3 enters with its sign reversed.
  rotation.RotationAxis(math::AxisY, -0.3f);
  math::mat4x4 scale;
  scale.m[0][0] = scale.m[1][1] = scale.m[2][2] = 0.5f;
  EXPECT_TRUE(copy.GetTextureMatrix().Equals(scale * rotation));
}

// A side of 8 halves to 4, 2 and 1, which makes four levels. Each texel has two bytes, one for
// each noise channel, so the first level has 8 * 8 * 2 = 128 bytes and the last has 2.
TEST(BlendNoise, LevelsHalveAndAverageBytes) {
  const auto levels = map::TerrainMap::BlendParams::NoiseLevels(8);
  ASSERT_EQ(levels.size(), 4u);
  EXPECT_EQ(levels[0].size(), 8u * 8u * 2u);
  EXPECT_EQ(levels[3].size(), 2u);
  for (int channel = 0; channel < 2; ++channel) {
    // The channels are interleaved: texel (1, 1) in channel 1 is byte (1 * 8 + 1) * 2 + 1 = 19.
    // The bytes are widened to int so that four of them can be added without wrapping.
    const auto byte = [&](int x, int y) { return int(levels[0][(y * 8 + x) * 2 + channel]); };
    EXPECT_EQ(levels[1][channel], (byte(0, 0) + byte(1, 0) + byte(0, 1) + byte(1, 1)) / 4);
  }
  // Noise, not a constant.
  EXPECT_NE(std::count(levels[0].begin(), levels[0].end(), levels[0][0]), static_cast<long>(levels[0].size()));
}

// ---- Water and effects ---------------------------------------------------------------------------

TEST(WaterBump, NeighbourDifferencesHalvedTowardZero) {
  // Each texel yields two signed bytes, the height differences across x and y, so level ground
  // gives zeros. A single texel has no other neighbours and gives zeros too.
  EXPECT_EQ(render::BumpBytes(std::vector<std::uint8_t>(16, 128), 4, 4), std::vector<std::uint8_t>(32, 0));
  EXPECT_EQ(render::BumpBytes({200}, 1, 1), (std::vector<std::uint8_t>{0, 0}));
  for (const int right : {100, 101}) {
    // Row of three: the middle texel's left neighbour 0, right neighbour `right`.
    const auto bytes = render::BumpBytes({0, 50, static_cast<std::uint8_t>(right)}, 3, 1);
    // The difference is left minus right: (0 - 100) / 2 = -50, and (0 - 101) / 2 = -50.5, which
    // also becomes -50. Rounding down would give -51. The middle texel's pair starts at byte 2,
    // and its y difference is zero because there is only one row.
    EXPECT_EQ(static_cast<std::int8_t>(bytes[2]), -50) << right;
    EXPECT_EQ(bytes[3], 0);
  }
}

// A heights texture of A8R8G8B8 texels whose first byte (blue) is the height and the rest noise.
render::TexturePtr HeightTexture(const std::vector<std::uint8_t>& heights, int width, int height) {
  std::vector<std::uint8_t> texels;
  // The other bytes differ from the height, and one of them changes with each texel, so reading a
  // wrong byte would show up in the bump values.
  for (std::size_t k = 0; k < heights.size(); ++k) texels.insert(texels.end(), {heights[k], 7, static_cast<std::uint8_t>(k), 255});
  return render::MakeFilledTexture(render::FormatA8R8G8B8, width, height, 4, {texels});
}

// Copies the rows without their padding and reports the surface's format through the second
// argument. The bytes are copied before Unlock because the pointer is good only while the surface
// is locked.
std::vector<std::uint8_t> TexelsOf(const render::TexturePtr& texture, int& format) {
  render::SurfaceData surface;
  texture->GetImpl()->Lock(surface, 1, render::SurfaceSelector());
  const auto* bytes = static_cast<const std::uint8_t*>(surface.Data);
  std::vector<std::uint8_t> out;
  for (int y = 0; y < surface.Height; ++y)
    out.insert(out.end(), bytes + y * surface.Pitch, bytes + y * surface.Pitch + surface.Width * surface.BytesPerPixel);
  format = surface.Format;
  texture->GetImpl()->Unlock(surface);
  return out;
}

TEST_F(MapRendering, TheBumpTextureIsMadeFromTheImagesFirstBytes) {
  const struct {
    std::vector<std::uint8_t> heights;
    int width, height;
  } cases[] = {{{0, 50, 100, 10, 10, 10}, 3, 2}, {std::vector<std::uint8_t>(16, 128), 4, 4}, {{200}, 1, 1}};
  // Each bump texture must have the image's size and one level, in the two-byte signed format.
  // Comparing with BumpBytes ties the texture path to the arithmetic checked on its own above; the
  // first case is not square, so swapped sides would be noticed.
  for (const auto& c : cases) {
    const render::TexturePtr bump = render::MakeBumpTexture(HeightTexture(c.heights, c.width, c.height));
    ASSERT_TRUE(bump);
    render::TextureDesc desc;
    bump->GetImpl()->GetDesc(desc);
    EXPECT_EQ(desc.Width, c.width);
    EXPECT_EQ(desc.Height, c.height);
    EXPECT_EQ(desc.MipLevels, 1);
    int format = 0;
    EXPECT_EQ(TexelsOf(bump, format), render::BumpBytes(c.heights, c.width, c.height)) << c.width;
    EXPECT_EQ(format, render::FormatV8U8);
  }
  // Without a source texture the result is null and nothing is thrown.
  EXPECT_FALSE(render::MakeBumpTexture(render::TexturePtr()));
  EXPECT_FALSE(render::MakeBumpTexture(std::wstring()));
}

// Parameters numbered from 1 in lookup order; floats and textures kept.
class RecordingImpl : public render::EffectImpl {
 public:
  void Load(const std::wstring& path) override { path_ = path; }
  // A name seen before returns its earlier number, so effect code that looks a parameter up twice
  // writes to one entry.
  int GetParameter(const std::string& name) override {
    const auto found = parameters.find(name);
    if (found != parameters.end()) return found->second;
    // Under C++17 rules the right side is evaluated before the entry is inserted, so the first
    // name gets 1. Tests look numbers up by name and do not depend on the exact values.
    return parameters[name] = static_cast<int>(parameters.size()) + 1;
  }
  void SetFloat(int parameter, float value) override { floats[parameter] = value; }
  // A null texture is recorded too, so a test can tell a parameter that was set to nothing from
  // one that was never set.
  void SetTexture(int parameter, const render::TexturePtr& texture) override { textures[parameter] = texture; }

  std::map<std::string, int> parameters;
  std::map<int, float> floats;
  std::map<int, render::TexturePtr> textures;
};

TEST(WarFog, TheInverseMapSizeIsBound) {
  // 1 / 1024 is a power of two and exact as a float, so the bound value can be compared for
  // equality.
  map::MapInfoData::Instance().MapSize = 1024.0f;
  boost::intrusive_ptr<RecordingImpl> impl(new RecordingImpl);
  // The size is set first and the helper is made from the effect before it applies its values to
  // it.
  const render::WarFogHelper fog(*impl);
  fog.Apply(*impl);
  EXPECT_EQ(impl->floats.at(impl->parameters.at("InvMapSize")), 0.0009765625f);
  // What matters here is that the texture parameter is set at all; which texture it gets is not
  // checked.
  EXPECT_EQ(impl->textures.count(impl->parameters.at("WarFogTexture")), 1u);
  map::MapInfoData::Instance().Reset();
}

}  // namespace

namespace {

// A target that counts what the proxies route to it and merges when told to.
class CountingInstance : public render::EffectInstance {
 public:
  // The decal effect serves merely as a valid shared effect for the base class.
  explicit CountingInstance(bool merges) : EffectInstance(render::GetSharedEffect<map::DecalEffect>()), merges_(merges) {}
  void Apply() override { ++applied; }
  // Refuses outright, so when a proxy reports that it is compatible, the answer can only have come
  // from Merge.
  bool IsCompatible(int, const render::EffectInstance&) override { return false; }
  int GetBatchMode(int level) override { return CommonBatchMode(level); }
  int PreparePass(int) override { return 0; }
  bool Merge(render::EffectInstance&) override { return merges_; }
  void Reset() override { ++resets; }

  int applied = 0;
  int resets = 0;

 private:
  bool merges_;
};

TEST_F(MapRendering, AProxyRoutesToItsTarget) {
  CountingInstance merging(true), separate(false);
  // A proxy refers to its target and does not own it, so the targets are declared first and
  // outlive it. A copy has its own entries but the same target.
  managers::EffectInstanceProxy proxy(merging);
  proxy.Entries.push_back(math::mat4x4::Translation(math::vec3(1.0f, 2.0f, 3.0f)));
  proxy.InstancingEnabled = true;
  const managers::EffectInstanceProxy copy(proxy);
  EXPECT_EQ(&copy.GetTarget(), &merging);
  EXPECT_EQ(copy.Entries, proxy.Entries);
  EXPECT_TRUE(copy.InstancingEnabled);
  EXPECT_EQ(copy.GetEffect(), proxy.GetEffect());
  proxy.Apply();
  EXPECT_EQ(merging.applied, 1);
  // Pass 0 returns the target's answer, 0. Pass 2 returns 2, which the target never gives, so the
  // proxy answers that one itself. Over the two calls the target is reset once.
  EXPECT_EQ(proxy.PreparePass(0), 0);
  EXPECT_EQ(proxy.PreparePass(2), 2);
  EXPECT_EQ(merging.resets, 1);
  managers::EffectInstanceProxy other(separate);
  // At level 0 two proxies go together if the first one's target agrees to merge, so the result
  // depends on which side is asked. Deeper levels refuse, and so does a partner that is not a
  // proxy.
  EXPECT_TRUE(proxy.IsCompatible(0, other));
  EXPECT_FALSE(proxy.IsCompatible(1, other));
  EXPECT_FALSE(other.IsCompatible(0, proxy));
  EXPECT_FALSE(proxy.IsCompatible(0, merging));
}

}  // namespace

namespace {

// A map loaded from its folder with the null renderer present: what the map makes for drawing.
class LoadedMapRendering : public ::testing::Test {
 protected:
  // The renderer has to be there before the map is loaded, because the map makes its textures and
  // meshes while loading. The written folder describes a grid of four by four patches, one of them
  // ocean.
  void SetUp() override {
    render::CreateRenderer(render::Renderer::NullKind);
    render::RenderWindow window;
    render::GetRenderer()->InitRenderer(window, render::ViewParams(1024, 768, 2, 1, 1, 1, 42, 0));
    folders_.Write(L"Hills", {"ttto", "tttt", "tttt", "tttt"});
    Map().Load(L"Hills");
    Map().LoadGridMap();
  }
  // The map is reset while the renderer still exists, so that what it made for drawing is let go
  // before the renderer is.
  void TearDown() override {
    Map().Reset();
    render::DestroyRenderer();
  }
  map::GameMap& Map() { return map::GameMap::Instance(); }

  map::testing::MapFolders folders_;
};

TEST_F(LoadedMapRendering, TheVisiblePatchesGiveWaterDecalsAndLayerDraws) {
  ASSERT_TRUE(Map().GetWater().GetInstance());
  EXPECT_TRUE(Map().GetBlendParameters().NoiseTexture);
  EXPECT_GT(Map().GetBlendParameters().NoiseScale, 0.0f);
  render::Camera camera;
  camera.SetPerspective(1.5707963f, 1.0f, 2000.0f);
  // The view is straight down, parallel to the y axis, so z has to serve as the up direction.
  camera.SetViewNormalized(math::vec3(0.0f, 600.0f, 0.0f), math::vec3(0.0f, -1.0f, 0.0f), math::AxisZ);
  const int view = Map().RegisterView(&camera);
  // The decal is added before its patch is streamed in. It therefore waits, and BuildPendingDecals
  // cuts it from the ground once the patches are there.
  Map().AddDecal(L"crater", math::vec3(-100.0f, 0.0f, -100.0f), 6.0f, 0.3f);
  Map().StreamVisiblePatches(Map().GetCacheEntry(view));
  Map().BuildPendingDecals(1.0f, true);
  // The ocean patch's quad, at least.
  EXPECT_GE(Map().GetWater().GetVertexCount(), 4);
  ASSERT_FALSE(Map().GetWater().GetBatches().empty());
  EXPECT_TRUE(Map().GetWater().GetBatches().front().GetRenderMesh());
  const auto& batches = Map().GetDecals().GetBatches();
  ASSERT_EQ(batches.count(L"Decals/crater.dds"), 1u);
  EXPECT_GT(batches.at(L"Decals/crater.dds").front()->Mesh.vertices.Count(), 0);
  // The patches are textured with the map's layer: one instance each.
  for (const map::MapLeaf* slot : Map().GetCacheEntry(view).VisibleSlots) {
    // Slots may also hold other patches, such as the ocean one; the cast skips those, as they have
    // no terrain layers.
    if (const auto* relief = dynamic_cast<const map::ReliefPatch*>(slot->Patch.get())) {
      EXPECT_EQ(relief->Terrain.GetInstances().size(), 1u);
    }
  }
  // Nothing is checked after this call: it must simply get through the whole draw of the view
  // without a failure.
  Map().Render(Map().GetCacheEntry(view));
}

// A road piece over the patch whose corner of lowest x and z is `origin`: a flat quad 0.2 above the
// level, 40 long in x and 8 wide, textured along its length.
map::ModifierMesh RoadPiece(const math::vec3& origin, float level, const std::wstring& texture) {
  map::ModifierMesh road;
  road.vertices.Create(0x112, 4);
  road.type = geometry::TriangleList;
  const float corners[4][2] = {{10, 20}, {50, 20}, {50, 28}, {10, 28}};
  for (int k = 0; k < 4; ++k) {
    road.vertices.Element<math::vec3>(k, geometry::SlotPosition) =
        math::vec3(origin.x + corners[k][0], level + 0.2f, origin.z + corners[k][1]);
    road.vertices.Element<math::vec3>(k, geometry::SlotNormal) = math::AxisY;
    // The first coordinate runs from 0 to 5 along the length, so the texture repeats five times,
    // and the second goes from 0 to 1 across the width.
    road.vertices.Element<math::vec2>(k, geometry::SlotTexCoord0) = math::vec2(k == 1 || k == 2 ? 5.0f : 0.0f, k >= 2 ? 1.0f : 0.0f);
  }
  // The order makes both triangles face up: for 0, 2, 1 the edges are (40, 0, 8) and (40, 0, 0),
  // whose cross product has y = 320. The draw range is worked out afterwards because it depends on
  // these indices.
  road.indices.indices = {0, 2, 1, 0, 3, 2};
  road.UpdateDrawRange();
  // Each piece gets an instance of its own even when the texture is the same, so pieces can share
  // a group only by comparing textures.
  road.Instance = std::make_shared<map::SplineEffectInstance>(texture);
  road.TerrainId = 6;
  return road;
}

// Valid only while the current renderer is the null one, as the fixtures here make it.
const render::ConsoleRenderer& Console() { return static_cast<const render::ConsoleRenderer&>(*render::GetRenderer()); }

// A visible relief patch of the loaded map with two road pieces of one texture and one of another:
// the patch draws its layers, then each road with its own instance; the roads of one texture share
// a group. Its passes draw the same, or relief and roads with the map's colouring instance, or the
// relief's normals; its heights table shows as points.
TEST_F(LoadedMapRendering, RoadsDrawAfterTheLayersAndThePassesAsTheirFlagsSay) {
  render::Camera camera;
  camera.SetPerspective(1.5707963f, 1.0f, 2000.0f);
  camera.SetViewNormalized(math::vec3(0.0f, 600.0f, 0.0f), math::vec3(0.0f, -1.0f, 0.0f), math::AxisZ);
  map::ViewCache& view = Map().GetCacheEntry(Map().RegisterView(&camera));
  Map().StreamVisiblePatches(view);
  map::ReliefPatch* relief = nullptr;
  for (map::MapLeaf* slot : view.VisibleSlots) {
    if (relief == nullptr) relief = dynamic_cast<map::ReliefPatch*>(slot->Patch.get());
  }
  ASSERT_NE(relief, nullptr);
  // Every patch the map made has the map's colouring instance for its passes.
  const auto* coloring = dynamic_cast<const render::ColoringEffectInstance*>(Map().GetColoringInstance());
  ASSERT_NE(coloring, nullptr);
  EXPECT_EQ(coloring->Params, render::ColorValue(2.0f, 1.0f, 1.0f, 0.0f));
  EXPECT_EQ(relief->EffectInstance, coloring);

  float level = 0.0f;
  // The height is taken under the middle of the road pieces, which span 10 to 50 in x and 20 to 28
  // in z from the patch's origin.
  relief->GetGroundHeight(relief->Origin + math::vec3(30.0f, 0.0f, 24.0f), level);
  for (const wchar_t* texture : {L"MapTextures/road.dds", L"MapTextures/track.dds", L"MapTextures/road.dds"}) {
    relief->Modifiers.Modifiers.push_back(RoadPiece(relief->Origin, level, texture));
  }
  // Read with the patch, the meshes get their device copies as the patch does.
  relief->ReleaseDrawn();
  relief->AcquireDrawn();
  for (const map::ModifierMesh& mesh : relief->Modifiers.Modifiers) EXPECT_TRUE(mesh.GetRenderMesh());

  relief->Render();
  // This refers to the renderer's own list, which later passes change, so it is used only for this
  // first draw.
  const std::vector<render::ConsoleDraw>& draws = Console().Draws();
  ASSERT_EQ(draws.size(), relief->Terrain.GetInstances().size() + 3);
  EXPECT_EQ(draws.front().Effect, L"LayerBlendEffect");
  for (std::size_t k = draws.size() - 3; k < draws.size(); ++k) {
    EXPECT_EQ(draws[k].Effect, L"SplineEffect");
    EXPECT_EQ(draws[k].Vertices, 4);
  }
  // Taken after the last push_back, which could have moved the meshes.
  const std::vector<map::ModifierMesh>& roads = relief->Modifiers.Modifiers;
  EXPECT_TRUE(roads[0].Instance->IsCompatible(0, *roads[2].Instance));
  EXPECT_FALSE(roads[0].Instance->IsCompatible(0, *roads[1].Instance));
  EXPECT_FALSE(roads[0].Instance->IsCompatible(0, *Map().GetColoringInstance()));
  // Compare is a strict order for sorting: true one way round for two textures and false the other
  // way.
  EXPECT_TRUE(roads[0].Instance->Compare(*roads[1].Instance));
  EXPECT_FALSE(roads[1].Instance->Compare(*roads[0].Instance));
  EXPECT_EQ(roads[0].Instance->GetTexture()->GetData()->GetName(), L"MapTextures/road.dds");
  // Every draw keeps its own mesh inside the texture's group.
  EXPECT_EQ(roads[0].Instance->GetBatchMode(0), render::DrawBatchQueue::GroupMode);
  EXPECT_EQ(roads[0].Instance->GetBatchMode(1), render::DrawBatchQueue::AppendMode);

  const std::size_t layerDraws = relief->Terrain.GetInstances().size();
  struct Case {
    int flags;
    std::size_t coloured;  // draws with the colouring effect
    std::size_t spline;    // with the spline effect
    int lines;             // normals
  };
  const int reliefVertices = relief->Relief.vertices.Count();
  // Bit 0x10 draws the layers and the three roads with their own effects, 0x20 draws the relief
  // and the roads with the colouring effect (1 + 3 = 4), and 0x40 draws one normal for each relief
  // vertex. They add up in 0x71, and 0x01 alone draws nothing.
  for (const Case& c : {Case{0x11, 0, 3, 0}, Case{0x21, 4, 0, 0}, Case{0x41, 0, 0, reliefVertices},
                        Case{0x71, 4, 3, reliefVertices}, Case{0x01, 0, 0, 0}}) {
    SCOPED_TRACE(c.flags);
    // Ending the scene clears the recorded draws, lines and points, so each pass is counted from
    // zero.
    render::GetRenderer()->EndScene();
    relief->RenderPass(c.flags);
    std::size_t coloured = 0;
    std::size_t spline = 0;
    std::size_t layers = 0;
    for (const render::ConsoleDraw& draw : Console().Draws()) {
      coloured += draw.Effect == L"ColoringEffect";
      spline += draw.Effect == L"SplineEffect";
      layers += draw.Effect == L"LayerBlendEffect";
    }
    EXPECT_EQ(coloured, c.coloured);
    EXPECT_EQ(spline, c.spline);
    // The layers belong to the same bit as the roads, so they are expected exactly where spline
    // draws are.
    EXPECT_EQ(layers, c.spline > 0 ? layerDraws : 0u);
    EXPECT_EQ(Console().DrawnLines(), c.lines);
  }
  render::GetRenderer()->EndScene();
  relief->DebugDrawHeights();
  // Every fourth entry of the table in x and z.
  const int side = map::MapInfoData::Instance().HeightTableSide;
  // Adding 3 before dividing rounds up, because entry 0 is drawn as well: a side of 17 shows
  // entries 0, 4, 8, 12 and 16, and (17 + 3) / 4 = 5.
  const int perSide = (side + 3) / 4;
  EXPECT_EQ(Console().DrawnPoints(), perSide * perSide);
  render::GetRenderer()->EndScene();
  relief->Modifiers.DrawNormals();
  // Three road pieces with four vertices each give twelve normals.
  EXPECT_EQ(Console().DrawnLines(), 3 * 4);
}

}  // namespace

namespace {

// The seed cut short at many places and with bytes flipped, each read by the target's reader.
template <class Read>
void ReadDamaged(const std::string& seed, const Read& read) {
  const std::size_t size = seed.size();
  // The step spreads about 31 cuts over the seed and is at least 1, so that short seeds still
  // advance. A seed of 620 bytes is cut at 1, 21, 41 and so on up to 601.
  for (std::size_t cut = 1; cut < size; cut += std::max<std::size_t>(1, size / 31)) read(seed.substr(0, cut));
  for (std::size_t at = 1; at < size; at += std::max<std::size_t>(1, size / 47)) {
    std::string flipped = seed;
    // An exclusive or with a value that is not zero changes the byte whatever it was, so each of
    // these inputs really differs from the seed.
    flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
    read(flipped);
  }
  // The undamaged seed goes through the same reader last.
  read(seed);
}

template <class Record>
std::string XmlRecord(const Record& record, const char* root) {
  std::stringbuf bytes;
  common::XmlOArchiveFile file(bytes, L"record");
  common::SaveItem(file, root, record);
  // The archive is closed before the bytes are taken, so that the text includes the end of the
  // record.
  file.Close();
  return bytes.str();
}

// The descriptor target's inputs with damage made here: cut short and with bytes flipped, each
// descriptor file loads and makes its decals, and each exchanged decal is placed, or fails cleanly;
// nothing crashes.
TEST(DecalDescRecord, CutAndFlippedDescriptorsLoadOrFailCleanly) {
  map::DecalDesc desc;
  desc.Texture = L"Decals/crater.dds";
  desc.TexSize = math::vec2(1.0f, 0.5f);
  desc.SizeRange = math::vec2(2.0f, 10.0f);
  desc.Priority = 3;
  ReadDamaged(XmlRecord(desc, "DecalDesc"), [](const std::string& bytes) { fuzz::ReadDecalDesc(bytes); });
  const map::DecalExchangeStruct exchanged(L"crater", math::vec3(1.0f, 2.0f, 3.0f), 8.0f, 0.5f);
  ReadDamaged(XmlRecord(exchanged, "Decal"), [](const std::string& bytes) { fuzz::ReadDecalExchange(bytes); });
}

}  // namespace

namespace {

// ---- The session's light and fog calls -----------------------------------------------------------

TEST_F(MapRendering, TheSessionsLightIsTheRenderersLightCamera) {
  // The renderer keeps the address of the session's light and not a copy, so it has to be set back
  // to null before the light goes out of scope.
  render::DirLight light;
  map::UseLightCamera(&light);
  EXPECT_EQ(render::GetRenderer()->GetLightCamera(), &light);
  map::UseLightCamera(nullptr);
  EXPECT_EQ(render::GetRenderer()->GetLightCamera(), nullptr);
}

TEST(MapLighting, TheLightIsFittedBetweenTheLeafHeightsOrTheGroundsWithoutLeaves) {
  map::ViewCache view;
  std::vector<math::vec3>& ground = view.Area.GroundPoints();
  for (int k = 0; k < map::VisibleArea::RayCount; ++k)
    ground[k] = math::vec3(float(k % 3) * 10.0f, float(k), float(k / 3) * 20.0f);
  render::DirLight fitted, expected;
  // With leaf heights present these bound the fit, even though the ground points span a different
  // range.
  view.LowY = 2.0f;
  view.HighY = 30.0f;
  map::FitLightToView(view, fitted);
  map::VisibleArea::FitLightCamera(view.Area, expected, 2.0f, 30.0f);
  EXPECT_EQ(fitted.ShadowDepth, expected.ShadowDepth);
  EXPECT_EQ(fitted.ShadowCentre, expected.ShadowCentre);
  // An inverted range, with the lowest at the largest float and the highest at its negative,
  // stands for a view without leaves. The fit then falls back to the ground points' own 0 and 8;
  // used directly, the range would make the depth meaningless.
  view.LowY = FLT_MAX;
  view.HighY = -FLT_MAX;
  map::FitLightToView(view, fitted);
  map::VisibleArea::FitLightCamera(view.Area, expected, 0.0f, 8.0f);
  EXPECT_EQ(fitted.ShadowDepth, expected.ShadowDepth);
  EXPECT_EQ(fitted.ShadowCentre, expected.ShadowCentre);
  EXPECT_TRUE(std::isfinite(fitted.TexelDensity));
}

TEST_F(MapRendering, TheViewUpdateRefitsTheLightOnlyWhenTheCameraChanged) {
  map::MapInfoData::Instance().SeaLevel = 0.0f;
  map::GameMap& map = map::GameMap::Instance();
  map.Reset();
  render::Camera camera;
  camera.SetPerspective(0.8f, 1.0f, 500.0f);
  camera.SetView(math::vec3(0.0f, 50.0f, 0.0f), math::Normalize(math::vec3(0.0f, -1.0f, 0.3f)), math::AxisZ);
  map::ViewCache& view = map.GetCacheEntry(map.RegisterView(&camera));
  // The area is updated once by hand, yet the first UpdateViewAndLight must still report a change
  // and fit the light.
  view.Area.Update(map, camera);
  render::DirLight light;
  EXPECT_TRUE(map::UpdateViewAndLight(map, view, light));
  EXPECT_GT(light.ShadowWidth, 10.0f);
  // No fit can produce a negative width, so finding -1 afterwards proves that the second call left
  // the light alone.
  light.ShadowWidth = -1.0f;
  EXPECT_FALSE(map::UpdateViewAndLight(map, view, light));
  EXPECT_EQ(light.ShadowWidth, -1.0f);
  map::UpdateFogTexture(map);  // no map loaded: nothing to refill
  // The view was registered with the address of the local camera, so the shared map has to drop it
  // before the camera is gone.
  map.ClearViewCaches();
}

}  // namespace
