// The map's ground queries on a built map: heights and their fallbacks, bridges, rays and segments,
// lines of fire, picks, and the same answers whatever the views draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Descs/objects/GameObjectDesc.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "support/MapFixtures.h"
#include "support/Simulation.h"

namespace {

using objects::GameObjectPtr;
using objects::testing::Simulation;

// A quad of the path surface or a flat ground mesh over x0..x1, z0..z1 at a height, in object space.
geometry::Mesh Quad(float x0, float x1, float z0, float z1, float y) {
  geometry::Mesh mesh(0x002, geometry::TriangleList, 4, 6);
  const math::vec3 corners[4] = {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
  for (int k = 0; k < 4; ++k) mesh.vertices.Element<math::vec3>(k, geometry::SlotPosition) = corners[k];
  // Both triangles share the diagonal from corner 0 (x0, z0) to corner 2 (x1, z1) and run the same
  // way round, so the quad has no gap and both halves face the same side.
  mesh.indices.SetTriangle(0, 0, 1, 2);
  mesh.indices.SetTriangle(1, 0, 2, 3);
  return mesh;
}

class MapQueryTest : public ::testing::Test {
 protected:
  // Writes the fixtures only. The map itself is not built here, because each test or derived
  // fixture picks its own picture and height field through Build.
  void SetUp() override { sim_.WriteFixtures(); }

  // The parameters are set before the map is built from them. No grid is made: until a test calls
  // BuildMapGrid, GetGridHeight answers false, and several tests use that to compare the answers
  // without and with a grid.
  void Build(const std::vector<std::string>& picture, const map::testing::HeightField& field) {
    map::testing::SetSmallMapParameters();
    map::testing::BuildMap(map_, picture, field);
  }

  // A descriptor of the class with a model of the box (and zones), under its own name.
  models::Model& WriteModelDesc(const std::wstring& name, const std::wstring& className, const math::box& box) {
    models::Model& model = sim_.AddModel(name + L".mdl");
    model.Box = box;
    descs::BasicDescPtr desc = Simulation::NewDesc(className);
    // A cast to a reference throws std::bad_cast when the class has no GameObjectDesc descriptor,
    // so a wrong class name stops the test here.
    dynamic_cast<objects::GameObjectDesc&>(*desc).ModelFile = name + L".mdl";
    sim_.WriteDesc(name + L".dsc", *desc);
    // The model is returned by reference, so callers can still add a path surface or damage zones
    // after the descriptor is written.
    return model;
  }

  // A bridge whose deck lies 3 above its position, 20 x 8 units.
  void WriteBridges() {
    // The box reaches from y 0 to y 4 (centre 2, half 2) while the deck lies at 3. A bridge at
    // height 10 must therefore answer 13; an answer of 14 would mean that the box was measured
    // instead of the path surface. The other two descriptors each change one thing: no path
    // surface, or another class.
    WriteModelDesc(L"deck", L"Bridge", math::box({0, 2, 0}, {10, 2, 4})).PathSurface = Quad(-10, 10, -4, 4, 3);
    WriteModelDesc(L"plain", L"Bridge", math::box({0, 2, 0}, {10, 2, 4}));
    WriteModelDesc(L"deckhouse", L"House", math::box({0, 2, 0}, {10, 2, 4})).PathSurface = Quad(-10, 10, -4, 4, 3);
  }

  // Placed, then lifted to the position as it is: standing objects settle on the ground when they
  // are placed, and these tests need them at set heights.
  objects::GameObjectPtr PlaceAt(const std::wstring& desc, const math::vec3& position) {
    const objects::GameObjectPtr object = sim_.Place(desc, position);
    // The position goes into the next state first, then the flag and ApplyChanges bring it into
    // effect. MoveObject comes last so that the map files the object by where it now is.
    object->NextStateRef().SetTranslation(position);
    object->SetFlags(objects::flags::Changed);
    object->ApplyChanges();
    map_.MoveObject(object);
    return object;
  }

  // The point must lie on the map: FindPatchIndex gives -1 for coordinates outside, and the patch
  // is dereferenced without a check.
  map::BasePatch& PatchAt(const math::vec3& p) { return *map_.GetPatch(map_.FindPatchIndex(p.x, p.z)); }

  Simulation sim_;
  // A reference to the shared instance, not a map owned by the fixture, so a test has to run Build
  // before it asks anything.
  map::GameMap& map_ = map::GameMap::Instance();
};

// Patches, the row of highest z first: tables, reliefs, one without ground ('e'), sea and one
// default patch ('.').
const std::vector<std::string> kMixed = {"tttt", "rrrr", "rreo", "rr.o"};
// The map spans -256 to 256 on both axes, so each of the 4 x 4 patches is 128 units wide. This
// point is in column 0 (x -256 to -128) of the first row (z 128 to 256), a 't'.
const math::vec3 kTable(-200.0f, 0.0f, 200.0f);
const math::vec3 kRelief(-200.0f, 0.0f, 50.0f);
// Column 1 (x -128 to 0) of the third row (z -128 to 0), an 'r'. It gives the tests a second
// relief patch, away from the bridges put at kRelief.
const math::vec3 kReliefToo(-70.0f, 0.0f, -64.0f);
// Column 2 of the third row, the 'e'.
const math::vec3 kNoGround(64.0f, 0.0f, -64.0f);
const math::vec3 kSea(192.0f, 0.0f, -64.0f);
// Column 2 of the last row (z -256 to -128), the '.'.
const math::vec3 kDefault(64.0f, 0.0f, -192.0f);
// 300 is past the border at 256, so no patch lies under it.
const math::vec3 kOutside(300.0f, 0.0f, 0.0f);

TEST_F(MapQueryTest, GroundHeightsComeFromTheTableThenThePatchThenTheGrid) {
  Build(kMixed, map::testing::Hills);
  float h = 0.0f;
  float expected = 0.0f;
  ASSERT_TRUE(PatchAt(kTable).GetPrecomputedHeight(kTable, expected));
  EXPECT_TRUE(map_.GetGroundHeight(kTable, h));
  // Compared exactly: the map must hand on the patch's own number, not compute a similar one. The
  // looser check against Hills then shows that the number itself is sensible.
  EXPECT_EQ(h, expected);
  EXPECT_NEAR(h, map::testing::Hills(kTable.x, kTable.z), 0.1f);
  ASSERT_FALSE(PatchAt(kRelief).GetPrecomputedHeight(kRelief, expected));
  ASSERT_TRUE(PatchAt(kRelief).GetGroundHeight(kRelief, expected));
  EXPECT_TRUE(map_.GetGroundHeight(kRelief, h));
  EXPECT_EQ(h, expected);
  EXPECT_NEAR(h, map::testing::Hills(kRelief.x, kRelief.z), 0.1f);
  EXPECT_TRUE(map_.GetGroundHeight(kSea, h));
  // The ground query gives the sea bed here, not the water surface; GetSurfaceHeight is the query
  // that lifts it to 0.
  EXPECT_EQ(h, -200.0f);
  EXPECT_TRUE(map_.GetGroundHeight(kDefault, h));
  EXPECT_NEAR(h, 3.0f, 0.01f);
  // Where the patch answers nothing: the sea level without a grid, the grid's estimate with one.
  h = 99.0f;
  EXPECT_TRUE(map_.GetGroundHeight(kNoGround, h));
  EXPECT_EQ(h, 0.0f);
  EXPECT_TRUE(map_.GetGroundHeight(kOutside, h));
  EXPECT_EQ(h, 0.0f);
  map::testing::BuildMapGrid(map_, map::testing::Hills);
  float grid = 0.0f;
  ASSERT_TRUE(map_.GetGridHeight(kNoGround, grid));
  // A false result does not mean that h was left alone: the grid's estimate is written to it all
  // the same. Outside the map the grid changes nothing, and the answer stays true with 0.
  EXPECT_FALSE(map_.GetGroundHeight(kNoGround, h));
  EXPECT_EQ(h, grid);
  EXPECT_TRUE(map_.GetGroundHeight(kOutside, h));
  EXPECT_EQ(h, 0.0f);
  // The border counts as inside.
  EXPECT_TRUE(map_.IsInsideMap(math::vec3(256.0f, 0.0f, -256.0f)));
  EXPECT_FALSE(map_.IsInsideMap(math::vec3(256.01f, 0.0f, 0.0f)));
}

TEST_F(MapQueryTest, SurfaceHeightsNeverLieBelowTheSea) {
  Build(kMixed, map::testing::Hills);
  float h = 0.0f;
  EXPECT_TRUE(map_.GetSurfaceHeight(kSea, h));
  // The same point has its ground at -200, so the sea level of 0 wins.
  EXPECT_EQ(h, 0.0f);
  float ground = 0.0f;
  map_.GetGroundHeight(kRelief, ground);
  EXPECT_TRUE(map_.GetSurfaceHeight(kRelief, h));
  EXPECT_EQ(h, std::max(ground, 0.0f));
  EXPECT_TRUE(map_.GetSurfaceHeight(kOutside, h));
  EXPECT_EQ(h, 0.0f);
  map::testing::BuildMapGrid(map_, map::testing::Hills);
  // Over the grid: true only where the sea is higher than the cell.
  EXPECT_FALSE(map_.GetSurfaceHeight(kNoGround, h));
  EXPECT_GT(h, 0.0f);
  // The pointer leads to the map's own cell, so the heights written below are what the next query
  // reads.
  const map::CellPtr cell = map_.GetGridMap().GetCell(kNoGround);
  // The middle of -5 and -3 is -4, which is below the sea at 0. The sea now gives the height, and
  // the result turns from false to true.
  cell->MinHeight = -5.0f;
  cell->MaxHeight = -3.0f;
  EXPECT_TRUE(map_.GetSurfaceHeight(kNoGround, h));
  EXPECT_EQ(h, 0.0f);
}

TEST_F(MapQueryTest, GridQueriesReadTheCellUnderThePoint) {
  Build(kMixed, map::testing::Hills);
  float h = 42.0f;
  math::vec3 normal(1.0f, 2.0f, 3.0f);
  // Without a grid the height query fails and leaves h at 42.
  EXPECT_FALSE(map_.GetGridHeight(kRelief, h));
  EXPECT_EQ(h, 42.0f);
  // Unlike the height query this one answers true without a grid, yet it does not write the
  // normal. A caller has to set a usable normal beforehand.
  EXPECT_TRUE(map_.GetGroundNormal(kRelief, normal));
  EXPECT_EQ(normal, math::vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(map_.GetTerrainType(kRelief), 0);
  map::testing::BuildMapGrid(map_, map::testing::Hills);
  const map::CellPtr cell = map_.GetGridMap().GetCell(kRelief);
  // A unit vector (0.64 + 0.36 = 1) leaning away from straight up, so an answer that ignores the
  // cell would show.
  cell->Normal = math::vec3(0.0f, 0.8f, 0.6f);
  EXPECT_TRUE(map_.GetGridHeight(kRelief, h));
  // The grid's estimate is the middle between the lowest and highest ground of the cell, not a
  // height at the exact point.
  EXPECT_EQ(h, (cell->MinHeight + cell->MaxHeight) / 2.0f);
  EXPECT_TRUE(map_.GetGroundNormal(kRelief, normal));
  EXPECT_EQ(normal, cell->Normal);
  EXPECT_EQ(map_.GetTerrainType(kRelief), 2);
  EXPECT_EQ(map_.GetTerrainType(kOutside), 0);
}

TEST_F(MapQueryTest, BridgesRaiseTheGroundWhereThePatchHasNoTable) {
  Build(kMixed, map::testing::Hills);
  WriteBridges();
  float top = 0.0f;
  EXPECT_FALSE(map_.GetObjectTopHeight(kRelief, top));
  // The deck is 3 above the bridge's position: 10 + 3 = 13.
  PlaceAt(L"deck.dsc", kRelief + math::vec3(0.0f, 10.0f, 0.0f));
  PlaceAt(L"deck.dsc", kTable + math::vec3(0.0f, 30.0f, 0.0f));
  EXPECT_TRUE(map_.GetObjectTopHeight(kRelief, top));
  EXPECT_FLOAT_EQ(top, 13.0f);
  float h = 0.0f;
  EXPECT_TRUE(map_.GetGroundHeight(kRelief, h));
  EXPECT_FLOAT_EQ(h, 13.0f);
  // The table already holds what stands on the ground.
  EXPECT_TRUE(map_.GetGroundHeight(kTable, h));
  // The deck over the table patch lies at 33, but the table answers first and the bridge is not
  // asked.
  EXPECT_LT(h, 30.0f);
  // Of two bridges the one whose position is nearest to the top of the ray; houses never count.
  PlaceAt(L"deck.dsc", kRelief + math::vec3(2.0f, 20.0f, 0.0f));
  // The second deck still covers the point although it is shifted by 2, as it reaches 10 to each
  // side; it gives 20 + 3 = 23. The house has the same surface at 43 and would win if its class
  // were not left out.
  PlaceAt(L"deckhouse.dsc", kRelief + math::vec3(0.0f, 40.0f, 0.0f));
  EXPECT_TRUE(map_.GetObjectTopHeight(kRelief, top));
  EXPECT_FLOAT_EQ(top, 23.0f);
  // A bridge without a path surface gives no top.
  PlaceAt(L"plain.dsc", kReliefToo + math::vec3(0.0f, 10.0f, 0.0f));
  EXPECT_FALSE(map_.GetObjectTopHeight(kReliefToo, top));
}

TEST_F(MapQueryTest, BaseHeightsTakeTheHighestOfTheAskedHeights) {
  Build(kMixed, map::testing::Hills);
  WriteBridges();
  PlaceAt(L"deck.dsc", kRelief + math::vec3(0.0f, 10.0f, 0.0f));
  float ground = 0.0f;
  // The expected ground is taken from the patch, because the map's own GetGroundHeight already
  // includes the deck and would give 13 here.
  ASSERT_TRUE(PatchAt(kRelief).GetBaseHeight(kRelief, ground));
  float groundToo = 0.0f;
  ASSERT_TRUE(PatchAt(kReliefToo).GetBaseHeight(kReliefToo, groundToo));
  using Map = map::GameMap;
  struct Case {
    math::vec3 point;
    int flags;
    bool found;
    float height;
  };
  // The flags name the sources to ask, and the highest one that answers wins. At kSea the ground
  // alone gives -200, and adding the sea gives 0. A source without an answer, such as the spline
  // here, does not spoil the others. With no flags, or outside the map, there is no answer, even
  // from the sea.
  const Case cases[] = {
      {kRelief, Map::BaseGround, true, ground},
      {kRelief, Map::BaseSpline, false, 0.0f},
      {kRelief, Map::BaseSpline | Map::BaseSea, true, 0.0f},
      {kRelief, Map::BaseSea, true, 0.0f},
      {kRelief, Map::BaseObjectTop, true, 13.0f},
      {kRelief, Map::BaseGround | Map::BaseObjectTop, true, 13.0f},
      {kRelief, Map::BaseGround | Map::BaseSpline, true, ground},
      {kRelief, 0, false, 0.0f},
      {kReliefToo, Map::BaseObjectTop, false, 0.0f},
      {kReliefToo, Map::BaseObjectTop | Map::BaseGround, true, groundToo},
      {kSea, Map::BaseGround, true, -200.0f},
      {kSea, Map::BaseGround | Map::BaseSea, true, 0.0f},
      {kNoGround, Map::BaseSea, true, 0.0f},
      {kOutside, Map::BaseSea, false, 0.0f},
  };
  for (const Case& c : cases) {
    // No row expects -1, so a query that answers true without writing the height is caught.
    float h = -1.0f;
    EXPECT_EQ(map_.GetBaseHeight(c.point, h, c.flags), c.found) << c.point.x << " flags " << c.flags;
    // Rows with found false carry a height only to fill the field; what h holds after a failure is
    // not checked.
    if (c.found) {
      EXPECT_FLOAT_EQ(h, c.height) << c.point.x << " flags " << c.flags;
    }
  }
  // Opened after the table of cases, some of which fail too, so that the line looked for comes
  // from the single query below.
  objects::testing::LogCapture log;
  float h = 0.0f;
  EXPECT_FALSE(map_.GetBaseHeight(kNoGround, h, Map::BaseGround));
  bool logged = false;
  // Searching backwards from position 0 can match only at the start of the line, which makes this
  // a test of the prefix.
  for (const std::string& line : log.Lines()) logged = logged || line.rfind("Base Height not found for ", 0) == 0;
  EXPECT_TRUE(logged);
}

TEST_F(MapQueryTest, RaysAndSegmentsHitTheNearestGround) {
  Build(kMixed, map::testing::Hills);
  const math::vec3 down(0.0f, -1.0f, 0.0f);
  math::vec3 point(9.0f, 9.0f, 9.0f);
  float ground = 0.0f;
  map_.GetGroundHeight(kReliefToo, ground);
  EXPECT_TRUE(map_.IntersectRay(math::ray(kReliefToo + math::vec3(0, 100, 0), down), point, map::RayAll));
  EXPECT_NEAR(point.y, ground, 1e-3f);
  // The ray stops at the water surface at 0, not at the sea bed at -200.
  EXPECT_TRUE(map_.IntersectRay(math::ray(kSea + math::vec3(0, 100, 0), down), point, map::RayAll));
  EXPECT_EQ(point.y, 0.0f);
  // The patch without ground is hit by nothing; a ray away from the ground neither.
  EXPECT_FALSE(map_.IntersectRay(math::ray(kNoGround + math::vec3(0, 100, 0), down), point, map::RayAll));
  // A miss overwrites the point with zeros, so the previous hit does not survive in it.
  EXPECT_EQ(point, math::vec3());
  EXPECT_FALSE(map_.IntersectRay(math::ray(kRelief + math::vec3(0, 50, 0), math::vec3(0, 1, 0)), point, map::RayAll));
  // A slanted ray across several patches meets the first ground on its way.
  const math::ray slant(math::vec3(-250.0f, 40.0f, 20.0f), math::Normalize(math::vec3(1.0f, -0.1f, 0.0f)));
  ASSERT_TRUE(map_.IntersectRay(slant, point, map::RayAll));
  map_.GetGroundHeight(point, ground);
  EXPECT_NEAR(point.y, ground, 0.05f);
  // Walks the ray in steps of one unit up to just before the hit and requires it to be above the
  // ground at each step. This shows that no nearer ground was skipped, which the check of the hit
  // point alone could not.
  for (float t = 0.0f; t < math::Distance(point, slant.origin) - 1.0f; t += 1.0f) {
    const math::vec3 before = slant.origin + slant.direction * t;
    map_.GetGroundHeight(before, ground);
    EXPECT_GT(before.y, ground - 0.05f) << t;
  }
  // Segments stop at their ends.
  const math::vec3 above = kReliefToo + math::vec3(0, 100, 0);
  // This segment ends 50 above zero, over the ground; the next one ends at -50 and has to cross
  // it.
  EXPECT_FALSE(map_.IntersectSegment(math::segment(above, kReliefToo + math::vec3(0, 50, 0)), point, map::RayAll));
  EXPECT_TRUE(map_.IntersectSegment(math::segment(above, kReliefToo + math::vec3(0, -50, 0)), point, map::RayAll));
  map_.GetGroundHeight(kReliefToo, ground);
  EXPECT_NEAR(point.y, ground, 1e-3f);
  EXPECT_TRUE(map_.IntersectSeaLevel(math::ray(math::vec3(0, 10, 0), down), point));
  EXPECT_EQ(point, math::vec3(0.0f, 0.0f, 0.0f));
}

// ---- Lines of fire ------------------------------------------------------------------------------

class TraceLineTest : public MapQueryTest {
 protected:
  void SetUp() override {
    MapQueryTest::SetUp();
    Build({"tttt", "tttt", "tttt", "tttt"}, map::testing::Level);
    // The zones are smaller or lower than the whole box on purpose. The roof covers model heights
    // 8 to 10 at the full half width of 3, the wall 0 to 8 with a half width of only 2. A hit on
    // the wall therefore lies one unit deeper than a hit on the box would.
    models::Model& hut = WriteModelDesc(L"hut", L"House", math::box({0, 5, 0}, {3, 5, 3}));
    hut.DamageZones.resize(2);
    hut.DamageZones[0].Name = L"roof";
    hut.DamageZones[0].Box = math::box({0, 9, 0}, {3, 1, 3});
    hut.DamageZones[1].Name = L"wall";
    hut.DamageZones[1].Box = math::box({0, 4, 0}, {2, 4, 2});
    WriteModelDesc(L"gunner", L"Tank", math::box({0, 1, 0}, {2, 1, 2}));
    WriteModelDesc(L"plane", L"Airplane", math::box({0, 0, 0}, {3, 1, 3}));
    // The half size of 30 makes this box large enough to lie across lines aimed at other objects,
    // which shows whether effects are left out.
    WriteModelDesc(L"blast", L"Effect", math::box({0, 0, 0}, {30, 30, 30}));
    shooter_ = sim_.Place(L"gunner.dsc", math::vec3(-50.0f, 5.0f, 0.0f));
    hut_ = sim_.Place(L"hut.dsc", math::vec3(-20.0f, 0.0f, 0.0f));
  }

  // A result of 1 means that something was hit, terrain included. The part is the index of the
  // damage zone, or -1 if there is none.
  struct Trace {
    std::uint8_t result;
    math::vec3 hit;
    GameObjectPtr object;
    int part;
  };

  // TraceLine uses its object argument both ways: it goes in as the object to ignore and comes out
  // as the object hit. The part starts at 7, which no test expects, so an answer of -1 must have
  // been written by the query.
  Trace Run(const math::vec3& start, const math::vec3& end, const GameObjectPtr& ignored) {
    Trace trace{0, math::vec3(), ignored, 7};
    trace.result = map_.TraceLine(start, end, trace.hit, trace.object, trace.part);
    return trace;
  }

  GameObjectPtr shooter_;
  GameObjectPtr hut_;
};

TEST_F(TraceLineTest, ALineFromInsideTheShooterIgnoresItAndHitsTheHouseZone) {
  const Trace trace = Run(math::vec3(-50, 6, 0), math::vec3(50, 6, 0), shooter_);
  EXPECT_EQ(trace.result, 1);
  EXPECT_EQ(trace.object, hut_);
  EXPECT_EQ(trace.part, 1);
  // The house stands at x -20 and its wall zone reaches 2 to each side, so the line meets it at
  // -22; the outer box would give -23.
  EXPECT_TRUE(trace.hit.Equals(math::vec3(-22, 6, 0), 1e-4f));
  // Without the shooter ignored, the line starts inside it.
  const Trace own = Run(math::vec3(-50, 6, 0), math::vec3(50, 6, 0), objects::GetNullGameObject());
  EXPECT_EQ(own.object, shooter_);
  EXPECT_EQ(own.part, -1);
  // A line that starts inside a box hits it at its own start point. The tank has no damage zones,
  // hence the part -1.
  EXPECT_TRUE(own.hit.Equals(math::vec3(-50, 6, 0), 1e-4f));
}

TEST_F(TraceLineTest, TheTerrainStopsTheLineBeforeFartherObjects) {
  const Trace ground = Run(math::vec3(-50, 6, 0), math::vec3(50, 0, 0), shooter_);
  // Terrain gives the result 1 together with the null object, so the result, not the object, tells
  // a ground hit from a free line.
  EXPECT_EQ(ground.result, 1);
  EXPECT_EQ(ground.object, objects::GetNullGameObject());
  EXPECT_EQ(ground.part, -1);
  EXPECT_NEAR(ground.hit.y, 5.0f, 0.01f);
  // The line falls 6 over 100 units and meets the ground at 5 after a sixth of the way: -50 + 16.7
  // = -33.3, well before the house at -23.
  EXPECT_NEAR(ground.hit.x, -50.0f + 100.0f / 6.0f, 0.2f);
  // A house between the shooter and the terrain hit is hit, with its zone.
  const Trace house = Run(math::vec3(-50, 8, 0), math::vec3(50, 2, 0), shooter_);
  EXPECT_EQ(house.object, hut_);
  EXPECT_EQ(house.part, 1);
  EXPECT_NEAR(house.hit.x, -22.0f, 1e-3f);
  // Nothing on the way: the end, no object.
  const Trace none = Run(math::vec3(-50, 30, 0), math::vec3(50, 30, 0), shooter_);
  EXPECT_EQ(none.result, 0);
  EXPECT_EQ(none.hit, math::vec3(50, 30, 0));
  EXPECT_EQ(none.object, objects::GetNullGameObject());
  EXPECT_EQ(none.part, -1);
}

TEST_F(TraceLineTest, TiesGoToWhatWasFoundFirstAndAerialObjectsAreTraced) {
  // The twin stands at exactly the same place, so both houses are hit at the same distance and
  // only the order can decide.
  const GameObjectPtr twin = sim_.Place(L"hut.dsc", math::vec3(-20.0f, 0.0f, 0.0f));
  EXPECT_EQ(Run(math::vec3(-50, 6, 0), math::vec3(50, 6, 0), shooter_).object, hut_);
  // From above the roof zone is met first.
  const Trace roof = Run(math::vec3(-20, 40, 0), math::vec3(-20, 7, 0), shooter_);
  EXPECT_EQ(roof.object, hut_);
  EXPECT_EQ(roof.part, 0);
  const GameObjectPtr plane = sim_.Place(L"plane.dsc", math::vec3(30.0f, 30.0f, 0.0f));
  ASSERT_TRUE(map_.GetUnindexedObjects().Contains(plane->GetId()));
  const Trace high = Run(math::vec3(-50, 30, 0), math::vec3(50, 30, 0), shooter_);
  EXPECT_EQ(high.object, plane);
  // The plane is at x 30 with a half width of 3.
  EXPECT_NEAR(high.hit.x, 27.0f, 1e-3f);
  math::vec3 picked;
  EXPECT_EQ(map_.PickObject(math::vec3(-50, 30, 0), math::vec3(50, 30, 0), picked), plane);
  // Transient objects are never hit.
  sim_.Place(L"blast.dsc", math::vec3(0.0f, 30.0f, 0.0f));
  EXPECT_EQ(Run(math::vec3(-50, 30, 0), math::vec3(50, 30, 0), shooter_).object, plane);
  (void)twin;
}

// The cheap test before the exact one must never drop a line the exact test hits: lines through the
// box of a turned airborne model whose box lies far from its origin, and lines just past its faces.
TEST_F(TraceLineTest, GrazingLinesOfTurnedOffCentreModelsAreJudgedAsTheExactTestJudges) {
  // The box centre is about 12.7 units from the model's origin, while the box's half diagonal is
  // only about 3.7. A bounding sphere of that radius around the object's position would miss the
  // box completely; the bound has to allow for the offset.
  const math::box local({12.0f, 0.5f, -4.0f}, {3.0f, 1.0f, 2.0f});
  WriteModelDesc(L"offset", L"Airplane", local);
  const GameObjectPtr plane = sim_.Place(L"offset.dsc", math::vec3(30.0f, 40.0f, 5.0f), 0.7f);
  ASSERT_TRUE(map_.GetUnindexedObjects().Contains(plane->GetId()));
  const math::mat4x4& world = plane->CurrentState().Matrix;
  struct Case {
    math::vec3 through;  // in the model's frame
    math::vec3 along;    // in the model's frame
    bool hit;
  };
  const math::vec3 c = local.centre;
  const math::vec3 h = local.half;
  const Case cases[] = {
      {c + math::vec3(h.x, h.y, h.z) * 0.99f, math::vec3(1, 0, 0), true},    // just inside a corner
      {c + math::vec3(-h.x, -h.y, h.z) * 0.99f, math::vec3(0, 0, 1), true},  // another corner, across
      {c + math::vec3(0.0f, h.y * 1.02f, 0.0f), math::vec3(1, 0, 0), false},  // just above the top
      {c + math::vec3(h.x * 1.02f, 0.0f, 0.0f), math::vec3(0, 1, 0), false},  // just past a side
      {c + math::vec3(0.0f, 0.0f, -h.z * 1.02f), math::vec3(1, 0, 0), false},
      {math::vec3(), math::vec3(1, 0, 0), false},  // through the model's origin, which the box is far from
  };
  for (const Case& row : cases) {
    const math::vec3 point = math::Transform(row.through, world);
    // A direction must be turned but not moved, so it does not go through the same transform as
    // the point.
    const math::vec3 direction = math::TransformNormal(row.along, world);
    // For the hitting rows, the short line starts inside the box and the long one starts well
    // outside it, so both situations are judged.
    for (const float length : {1.0f, 40.0f}) {
      const Trace trace = Run(point - direction * length, point + direction * length, shooter_);
      // Compared with the plane only: a missing line may still end on the ground or on something
      // else.
      EXPECT_EQ(trace.object == plane, row.hit) << row.through.x << ' ' << row.through.y << ' ' << row.through.z
                                                << " length " << length;
    }
  }
}

TEST_F(MapQueryTest, PicksFindUnitsBehindHillsAndGetObjectAtPrefersTheNearerCentre) {
  // The ground is 45 high at x 0 and close to 5 at both ends of the lines below.
  const auto ridge = [](float x, float) { return 5.0f + 40.0f * std::exp(-x * x / 200.0f); };
  Build({"rrrr", "rrrr", "rrrr", "rrrr"}, ridge);
  WriteModelDesc(L"target", L"Tank", math::box({0, 2, 0}, {2, 2, 2}));
  WriteModelDesc(L"hut", L"House", math::box({0, 2, 0}, {2, 2, 2}));
  const GameObjectPtr target = sim_.Place(L"target.dsc", math::vec3(30.0f, 5.0f, 0.0f));
  const GameObjectPtr hut = sim_.Place(L"hut.dsc", math::vec3(15.0f, 5.0f, 0.0f));  // not pickable
  math::vec3 point;
  // Picking does not stop at terrain: the ridge stands between the start and the tank, yet the
  // tank is found at 30 - 2 = 28.
  EXPECT_EQ(map_.PickObject(math::vec3(-50, 7, 0), math::vec3(50, 7, 0), point), target);
  EXPECT_NEAR(point.x, 28.0f, 1e-3f);
  GameObjectPtr object = objects::GetNullGameObject();
  math::vec3 hit;
  int part = 0;
  // The same line as a line of fire ends on the near slope, where the ridge passes height 7 at
  // about x -24.5.
  map_.TraceLine(math::vec3(-50, 7, 0), math::vec3(50, 7, 0), hit, object, part);
  EXPECT_EQ(object, objects::GetNullGameObject());
  EXPECT_LT(hit.x, 0.0f);
  EXPECT_EQ(map_.PickObject(math::vec3(-50, 70, 0), math::vec3(50, 70, 0), point), objects::GetNullGameObject());
  (void)hut;

  // Under the mouse: a tall house hit first, a tank whose position is nearer to the eye.
  WriteModelDesc(L"tower", L"House", math::box({0, 50, 0}, {5, 45, 5}));
  WriteModelDesc(L"pine", L"Tree", math::box({0, 0, 0}, {5, 5, 5}));
  const GameObjectPtr tower = sim_.Place(L"tower.dsc", math::vec3(100.0f, -40.0f, 100.0f));
  const GameObjectPtr tank = sim_.Place(L"target.dsc", math::vec3(100.0f, 20.0f, 100.0f));
  // The tree stands on the same ray but is not an answer in any of the queries below.
  sim_.Place(L"pine.dsc", math::vec3(100.0f, 90.0f, 100.0f));
  const math::ray mouse(math::vec3(100.0f, 100.0f, 100.0f), math::vec3(0.0f, -1.0f, 0.0f));
  EXPECT_EQ(map_.GetObjectAt(mouse), tank);
  // Without its Visible flag the tank no longer counts, and the house behind the first answer is
  // returned.
  tank->SetFlags(objects::flags::Visible, false);
  EXPECT_EQ(map_.GetObjectAt(mouse), tower);
  // This ray passes no object; bare ground under the mouse gives the null object.
  EXPECT_EQ(map_.GetObjectAt(math::ray(math::vec3(0, 100, -200), mouse.direction)), objects::GetNullGameObject());
}

// ---- What the views draw changes no answer -------------------------------------------------------

class ViewIndependenceTest : public MapQueryTest {
 protected:
  void SetUp() override {
    MapQueryTest::SetUp();
    Build(kMixed, map::testing::Hills);
    map::testing::BuildMapGrid(map_, map::testing::Hills);
    WriteBridges();
    WriteModelDesc(L"hut", L"House", math::box({0, 5, 0}, {3, 5, 3}));
    WriteModelDesc(L"gunner", L"Tank", math::box({0, 1, 0}, {2, 1, 2}));
    PlaceAt(L"deck.dsc", kRelief + math::vec3(0.0f, 10.0f, 0.0f));
    sim_.Place(L"hut.dsc", math::vec3(-100.0f, 8.0f, -100.0f));
    sim_.Place(L"gunner.dsc", math::vec3(100.0f, 12.0f, 100.0f));
    sim_.Place(L"gunner.dsc", math::vec3(-120.0f, 10.0f, 60.0f));
  }

  // Every query over points, rays and lines across the map, its answers as bytes.
  std::vector<std::uint8_t> AskEverything() {
    std::vector<std::uint8_t> out;
    // The answers are kept as raw bytes, so two runs have to agree to the last bit and a changed
    // rounding would already show.
    const auto put = [&](const auto& value) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
      out.insert(out.end(), bytes, bytes + sizeof(value));
    };
    std::vector<math::vec3> points;
    // The steps of 37 and 41 do not divide the patch width of 128, so the points fall at varying
    // places within the patches. The first row and column, at -260, lie outside the map and cover
    // those answers too.
    for (float x = -260.0f; x <= 260.0f; x += 37.0f) {
      for (float z = -260.0f; z <= 260.0f; z += 41.0f) points.emplace_back(x, 0.0f, z);
    }
    // The bridge has to be asked for separately: its deck spans x -210 to -190, and the nearest
    // sampled columns are at -223 and -186.
    points.push_back(kRelief);
    for (const math::vec3& p : points) {
      float h = 0.0f;
      math::vec3 v;
      // The comma runs the query before h is read. The height is stored even when the query fails,
      // so whatever a failure leaves in h is compared as well.
      put(map_.GetGroundHeight(p, h)), put(h);
      put(map_.GetSurfaceHeight(p, h)), put(h);
      put(map_.GetBaseHeight(p, h, 1 | 8)), put(h);
      put(map_.GetBaseHeight(p, h, 2 | 4)), put(h);
      put(map_.GetObjectTopHeight(p, h)), put(h);
      put(map_.GetGridHeight(p, h)), put(h);
      put(map_.GetGroundNormal(p, v)), put(v);
      put(map_.GetTerrainType(p));
      put(map_.IntersectRay(math::ray(p + math::vec3(0, 200, 0), math::vec3(0.3f, -1, 0.2f)), v, 0)), put(v);
      put(map_.IntersectSegment(math::segment(p + math::vec3(0, 50, 0), p - math::vec3(40, 20, 0)), v, 0)), put(v);
      GameObjectPtr object = objects::GetNullGameObject();
      int part = 0;
      // The end is the start point turned by a quarter around the vertical axis, which sends the
      // lines across the map in many directions.
      put(map_.TraceLine(p + math::vec3(0, 15, 0), math::vec3(-p.z, 5, p.x), v, object, part));
      put(v), put(object->GetId()), put(part);
      put(map_.PickObject(p + math::vec3(0, 15, 0), math::vec3(-p.z, 5, p.x), v)->GetId());
    }
    return out;
  }

  // A view over the camera's ground as the patch streaming keeps it: its slots seen and drawn.
  void Show(map::ViewCache& view, math::BaseCamera& camera) {
    // The view keeps only a pointer, so the camera must live as long as the view is used.
    view.Camera = &camera;
    std::vector<int> slots;
    map_.CollectPatchSlots(camera, slots);
    for (const int slot : slots) {
      map::MapLeaf& leaf = map_.GetPatchSlot(slot);
      // Counted up once for each slot the view holds; Hide takes the same count back through
      // VisibleSlots, so that list must stay unchanged in between.
      ++leaf.ViewCount;
      leaf.State = map::SlotSeen;
      view.VisibleSlots.push_back(&leaf);
    }
    // The map gets its own copy of the list, which is why Hide has to clear both.
    map_.GetVisibleSlots() = view.VisibleSlots;
    map_.CullObjectLeaves(view, camera);
    map_.UpdateDrawSets(view);
    map_.UpdateAnimations(view);
    map_.Render(view);
    map_.RenderObjects(view);
    // The answer is dropped; the call is there in case it disturbs state that the queries read.
    map_.GetCameraGroundPoint(view);
  }

  // Undoes the counts and states set by Show and must run before another view is shown, since Show
  // replaces the map's list of visible slots.
  void Hide(map::ViewCache& view) {
    for (map::MapLeaf* leaf : view.VisibleSlots) {
      --leaf->ViewCount;
      leaf->State = leaf->LoadFrom;
    }
    view.VisibleSlots.clear();
    map_.GetVisibleSlots().clear();
  }
};

math::BaseCamera Overhead(float x, float z) {
  math::BaseCamera camera;
  camera.SetPerspective(0.6f, 1.0f, 400.0f);
  // The view points almost straight down, so z serves as the up vector; y would be nearly parallel
  // to the view. From height 150 the centre of the view meets y 0 at 30 further along x and 15
  // along z.
  camera.SetView(math::vec3(x, 150.0f, z), math::Normalize(math::vec3(0.2f, -1.0f, 0.1f)), math::vec3(0, 0, 1));
  return camera;
}

TEST_F(ViewIndependenceTest, TwoCamerasOverDifferentPlacesGetTheSameAnswers) {
  // Taken before anything is shown, as the answers that both later runs are compared with.
  const std::vector<std::uint8_t> unseen = AskEverything();
  map::ViewCache west;
  math::BaseCamera westCamera = Overhead(-200.0f, -150.0f);
  Show(west, westCamera);
  // Copied now, because Hide empties the view's list.
  const std::vector<map::MapLeaf*> westSlots = west.VisibleSlots;
  const std::vector<std::uint8_t> fromWest = AskEverything();
  Hide(west);
  map::ViewCache east;
  math::BaseCamera eastCamera = Overhead(200.0f, 180.0f);
  Show(east, eastCamera);
  EXPECT_FALSE(westSlots.empty());
  EXPECT_FALSE(east.VisibleSlots.empty());
  // Makes sure that the cameras really saw different slots; otherwise equal answers would prove
  // little.
  EXPECT_NE(westSlots, east.VisibleSlots);
  const std::vector<std::uint8_t> fromEast = AskEverything();
  EXPECT_EQ(fromWest, unseen);
  EXPECT_EQ(fromEast, unseen);
}

TEST_F(ViewIndependenceTest, CoordinatesNoMapHasAreOutsideEverywhere) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // NaN fails every ordered comparison, so a check that only rejects values below or above a limit
  // lets it through. Infinity and 1e30 do not fit an int, and converting them to one is undefined,
  // so the range has to be checked before an index is computed. One bad coordinate is enough to be
  // outside.
  for (const math::vec3& p : {math::vec3(nan, 0, 0), math::vec3(0, 0, nan), math::vec3(inf, 0, -inf),
                              math::vec3(1e30f, 5, -1e30f), math::vec3(-3e38f, nan, 3e38f)}) {
    float h = 7.0f;
    EXPECT_FALSE(map_.IsInsideMap(p));
    EXPECT_EQ(map_.GetLeafIndex(p.x, p.z), -1);
    EXPECT_EQ(map_.FindPatchIndex(p.x, p.z), -1);
    EXPECT_TRUE(map_.GetGroundHeight(p, h));
    EXPECT_EQ(h, 0.0f);
    EXPECT_TRUE(map_.GetSurfaceHeight(p, h));
    EXPECT_EQ(map_.GetTerrainType(p), 0);
    EXPECT_FALSE(map_.GetBaseHeight(p, h, 15));
    EXPECT_FALSE(map_.GetObjectTopHeight(p, h));
    math::vec3 v;
    // From here to the decal no answer is expected; the calls only have to return.
    map_.GetGridHeight(p, h);
    map_.GetGroundNormal(p, v);
    map_.IntersectRay(math::ray(p, math::vec3(0, -1, 0)), v, 0);
    map_.IntersectSegment(math::segment(p, math::vec3()), v, 0);
    GameObjectPtr object = objects::GetNullGameObject();
    int part = 0;
    map_.TraceLine(p, math::vec3(), v, object, part);
    map_.PickObject(math::vec3(), p, v);
    map_.GetObjectAt(math::ray(math::vec3(), p));
    map_.AddDecal(L"crater", p, 5.0f, 0.0f);
    // Objects placed there stay out of the leaves and the cells.
    const GameObjectPtr house = sim_.Place(L"hut.dsc", p);
    const GameObjectPtr tank = sim_.Place(L"gunner.dsc", math::vec3());
    tank->NextStateRef().SetTranslation(p);
    map_.MoveObject(tank);
    map_.RemoveObject(house);
    map_.RemoveObject(tank);
    // Flushed in every round, so that the next coordinates do not start with removals still
    // waiting.
    map_.FlushRemovedObjects();
  }
  // None of the five decals was queued.
  EXPECT_EQ(map_.GetPendingDecalCount(), 0u);
}

}  // namespace
