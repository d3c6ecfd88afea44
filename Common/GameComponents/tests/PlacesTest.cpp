// The named places of a mission: waypoints by name and the script function that gives them, zones of
// object leaves with their indices and the map's zone lookup, splines by id, and their records.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Serialization.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/GameSpline.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameMap/Zone.h"
#include "GameComponents/WayPointManager/WayPointManager.h"
#include "RecordTestSupport.h"
#include "Scripts/GlobalFunctions.h"
#include "Scripts/LuaState.h"
#include "support/MapFixtures.h"
#include "support/ScriptTestSupport.h"
#include "support/Simulation.h"

namespace {

using objects::testing::Results;

// The name becomes the record's element name, so a text made here is read back only under the same
// name.
template <class T>
std::string XmlOf(const T& value, const char* name) {
  return terraintest::XmlText(value, name);
}

// The path is only a label for the archive: nothing is read from disk, and a failed load reports
// it as the path of its archive_error.
template <class T>
void FromXml(const std::string& text, const char* name, T& value) {
  terraintest::LoadXmlText(text, name, value, L"places.xml");
}

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty: an empty one matches at every position and the
// loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The waypoint manager and the map are process-wide singletons. They are reset on both sides of
// each test, so a test neither inherits names from an earlier one nor leaves its own behind.
class PlacesTest : public ::testing::Test {
 protected:
  void SetUp() override { objects::testing::ResetSimulationSingletons(); }
  void TearDown() override { objects::testing::ResetSimulationSingletons(); }

  // Y and Z are fixed at 2 and 3; x is what tells two points of the same name apart.
  static scripts::WayPoint Point(const std::wstring& name, float x, std::int32_t flags = 0) {
    scripts::WayPoint point;
    point.Name = name;
    point.Coords = math::vec3(x, 2.0f, 3.0f);
    point.Flags = flags;
    return point;
  }
  static map::Zone MakeZone(std::int32_t id, const std::wstring& name, std::vector<std::int32_t> leaves) {
    map::Zone zone;
    zone.Id = id;
    zone.Name = name;
    zone.Leaves = std::move(leaves);
    // Channel values that a float holds exactly, so a loaded colour can be compared with plain
    // equality.
    zone.Color = math::color4(0.5f, 0.25f, 1.0f, 1.0f);
    return zone;
  }
};

// ---- Waypoints -------------------------------------------------------------------------------------

TEST_F(PlacesTest, WaypointsAreFoundByNameAndAnUnknownNameFails) {
  managers::WayPointManager& manager = managers::WayPointManager::Instance();
  EXPECT_TRUE(manager.Add(Point(L"Bridge", 10)));
  // A taken name is refused and the stored point stays untouched: x is still 10 afterwards, not
  // 20.
  EXPECT_FALSE(manager.Add(Point(L"Bridge", 20)));
  EXPECT_EQ(manager.Find(L"Bridge").Coords.x, 10.0f);
  // Find throws for an unknown name instead of returning an empty point. FAIL is reached only if
  // it returned.
  try {
    manager.Find(L"Ford");
    FAIL();
  } catch (const common::failure& e) {
    EXPECT_NE(e.message().find(L"Unknown waypoint name(Ford)"), std::wstring::npos);
  }
}

TEST_F(PlacesTest, ScriptsAskForWaypointPositions) {
  managers::WayPointManager::Instance().Add(Point(L"Bridge", 10));
  scripts::LuaState state(true);
  scripts::RegisterGlobalFunctions(state);
  state.DoString(L"p = GetWayPoint('Bridge')", L"=test");
  // The position comes back as an array table counted from 1, in the order x, y, z.
  EXPECT_EQ(Results(state, L"p[1], p[2], p[3]"), "10,2,3");
  // select('#') counts returned values, so 0 means that nothing came back, not even a nil. A
  // number is not taken as a name.
  EXPECT_EQ(Results(state, L"select('#', GetWayPoint(5))"), "0");
  // The engine's failure reaches _ALERT under the function's name; the script goes on.
  objects::testing::LogCapture log;
  EXPECT_EQ(Results(state, L"select('#', GetWayPoint('Ford'))"), "0");
  // Both texts must stand in one line; a function name and a message logged apart would not count.
  bool reported = false;
  for (const std::string& line : log.Lines()) {
    reported = reported || (line.find("GetWayPoint") != std::string::npos &&
                            line.find("Unknown waypoint name(Ford)") != std::string::npos);
  }
  EXPECT_TRUE(reported);
}

TEST_F(PlacesTest, WaypointRecordsListByNameAndKeepTheFirstOfANameOnLoad) {
  managers::WayPointManager& manager = managers::WayPointManager::Instance();
  manager.Add(Point(L"Zulu", 1, 4));
  manager.Add(Point(L"Alpha", 2));
  std::string text = XmlOf(manager, "WayPoints");
  // Zulu was added first, so the order in the text comes from the names and not from the
  // insertion.
  EXPECT_LT(text.find("Alpha"), text.find("Zulu"));
  // Now the record lists Alpha twice: first with x = 2, then the former Zulu with x = 1. Only the
  // first may survive the load.
  ReplaceAll(text, "Zulu", "Alpha");
  // A load replaces the contents: this point is in the manager but not in the text, and must be
  // gone afterwards.
  manager.Add(Point(L"Stale", 9));
  FromXml(text, "WayPoints", manager);
  ASSERT_EQ(manager.GetWayPoints().size(), 1u);
  EXPECT_EQ(manager.Find(L"Alpha").Coords.x, 2.0f);

  manager.Clear();
  manager.Add(Point(L"Zulu", 1, 4));
  manager.Add(Point(L"Alpha", 2));
  std::stringbuf bytes;
  {
    // The block ends the writing archive before the buffer is read, so the bytes are complete by
    // then.
    common::BinaryOArchiveFile file(bytes, L"memory");
    common::SaveItem(file, "WayPoints", manager);
    file.Close();
  }
  manager.Clear();
  std::stringbuf in(bytes.str());
  common::BinaryIArchiveFile file(in, L"memory");
  common::LoadItem(file, "WayPoints", manager);
  // The flags are checked on Zulu because Alpha carries 0, which a lost field could show as well.
  EXPECT_EQ(manager.Find(L"Zulu").Flags, 4);
  EXPECT_EQ(manager.GetWayPoints().size(), 2u);
}

// ---- Zones -----------------------------------------------------------------------------------------

TEST_F(PlacesTest, ALeafListedByTwoZonesBelongsToTheLargerId) {
  map::ZoneContainer zones;
  zones.Insert(MakeZone(7, L"North", {1, 2}));
  // 99999 and -4 lie outside the grid; the rebuild has to pass over them without harming leaves 2
  // and 3.
  zones.Insert(MakeZone(3, L"South", {2, 3, 99999, -4}));
  zones.Insert(MakeZone(5, L"North", {4}));
  zones.RebuildNameIndex();
  // 512 / 32 = 16 leaves a side, so valid indices run from 0 to 255.
  zones.RebuildLeafIndex(512.0f);  // 16 x 16 leaves
  // Zones 7 and 3 both list leaf 2. Zone 7 was inserted first and still wins, so the id decides
  // and not the order of insertion.
  EXPECT_EQ(zones.FindByLeaf(2)->Id, 7);
  EXPECT_EQ(zones.FindByLeaf(3)->Id, 3);
  // Leaf 0 is in the grid but in no zone, leaf 256 is one past the end; both answer null.
  EXPECT_EQ(zones.FindByLeaf(0), nullptr);
  EXPECT_EQ(zones.FindByLeaf(256), nullptr);
  EXPECT_EQ(zones.FindByName(L"North")->Id, 5);  // the first by Id
  EXPECT_EQ(zones.FindById(4), nullptr);
}

TEST_F(PlacesTest, TheMapFindsTheZoneOfAPointByItsLeaf) {
  map::testing::SetSmallMapParameters();
  map::testing::BuildMap(map::GameMap::Instance(), {"rrrr", "rrrr", "rrrr", "rrrr"}, map::testing::Level);
  map::GameMap& gameMap = map::GameMap::Instance();
  map::ZoneContainer& zones = gameMap.GetZones();
  // The leaf index is asked from the map, so the test does not depend on how leaves are numbered.
  zones.Insert(MakeZone(1, L"Camp", {gameMap.GetLeafIndex(10, 10)}));
  zones.RebuildNameIndex();
  zones.RebuildLeafIndex(512.0f);
  ASSERT_NE(gameMap.GetZoneAt(10, 10), nullptr);
  EXPECT_EQ(gameMap.GetZoneAt(10, 10)->Name, L"Camp");
  // Whole leaves of 32 units: the leaf's far corner still belongs, the next leaf does not.
  const int leaf = gameMap.GetLeafIndex(10, 10);
  EXPECT_EQ(gameMap.GetLeafIndex(31.5f, 31.5f), leaf);
  EXPECT_NE(gameMap.GetZoneAt(31.5f, 31.5f), nullptr);
  // 40 is past the leaf border at 32, and 9000 is far off the 512-unit map. Both give null rather
  // than an error or the nearest zone.
  EXPECT_EQ(gameMap.GetZoneAt(40, 10), nullptr);
  EXPECT_EQ(gameMap.GetZoneAt(9000, 10), nullptr);
  gameMap.Unload();
  EXPECT_TRUE(gameMap.GetZones().Zones.empty());
}

TEST_F(PlacesTest, ZoneRecordsDropARepeatedIdAndRebuildTheIndicesOnLoad) {
  map::testing::SetSmallMapParameters();
  map::ZoneContainer saved;
  saved.NextFreeId = 12;
  saved.Insert(MakeZone(2, L"Camp", {5, 6}));
  saved.Insert(MakeZone(8, L"Ford", {6}));
  std::string text = XmlOf(saved, "Zones");
  // Floats are written in scientific form, so 0.5 appears with the digits 5.0 and an exponent.
  EXPECT_NE(text.find("<R>5.0"), std::string::npos);
  // Ford now repeats Camp's id. The load keeps the zone read first, so leaf 6, listed by both,
  // falls to Camp.
  ReplaceAll(text, "<Id>8</Id>", "<Id>2</Id>");
  map::ZoneContainer loaded;
  FromXml(text, "Zones", loaded);
  EXPECT_EQ(loaded.NextFreeId, 12);
  ASSERT_EQ(loaded.Zones.size(), 1u);
  // No rebuild is called here: the lookups by name and leaf work straight after the load.
  EXPECT_EQ(loaded.FindByName(L"Camp")->Id, 2);
  EXPECT_EQ(loaded.FindByLeaf(6)->Name, L"Camp");

  map::ZoneContainer binary;
  terraintest::RoundTrip<boost::archive::binary_oarchive, common::binary_iarchive>(saved, binary, "Zones");
  // In the unchanged record both zones are present, and leaf 6 goes to the larger id, 8.
  EXPECT_EQ(binary.FindByLeaf(6)->Id, 8);
  EXPECT_EQ(binary.FindByName(L"Camp")->Color.g, 0.25f);
}

// ---- Splines ---------------------------------------------------------------------------------------

TEST_F(PlacesTest, SplinesLoadOncePerIdAndAnEmptyOneKeepsNoPoints) {
  map::GameSplineContainer saved;
  saved.Insert({4, {math::vec3(1, 2, 3), math::vec3(4, 5, 6)}});
  saved.Insert({9, {}});
  saved.Insert({1, {math::vec3(7, 8, 9)}});
  std::string text = XmlOf(saved, "Splines");
  EXPECT_NE(text.find("<GameSplines"), std::string::npos);
  // Inserted as 4, 9, 1 but written by ascending id, which decides what is read first below.
  EXPECT_LT(text.find("<Id>1</Id>"), text.find("<Id>4</Id>"));
  // Two splines with id 1 follow: the true one with a single point at x = 7, then the former 4
  // with two points. Size and x show which was kept.
  ReplaceAll(text, "<Id>4</Id>", "<Id>1</Id>");
  map::GameSplineContainer loaded;
  // Present before the load and absent from the text, so it must not survive.
  loaded.Insert({30, {}});
  FromXml(text, "Splines", loaded);
  ASSERT_EQ(loaded.GetSplines().size(), 2u);
  EXPECT_EQ(loaded.Find(1)->Points.size(), 1u);  // the first read
  EXPECT_EQ(loaded.Find(1)->Points[0].x, 7.0f);
  EXPECT_TRUE(loaded.Find(9)->Points.empty());
  EXPECT_EQ(loaded.Find(30), nullptr);

  map::GameSplineContainer binary;
  terraintest::RoundTrip<boost::archive::binary_oarchive, common::binary_iarchive>(saved, binary, "Splines");
  ASSERT_EQ(binary.GetSplines().size(), 3u);
  EXPECT_EQ(binary.Find(4)->Points[1].z, 6.0f);
}

TEST_F(PlacesTest, DamagedRecordsFailNamingTheFile) {
  map::GameSplineContainer splines;
  splines.Insert({4, {math::vec3(1, 2, 3)}});
  std::string text = XmlOf(splines, "Splines");
  // The text ends inside the first point, after its X, so the reader runs out of input in the
  // middle of a value.
  text = text.substr(0, text.find("<Y>"));
  map::GameSplineContainer loaded;
  try {
    FromXml(text, "Splines", loaded);
    FAIL();
  } catch (const common::archive_error& e) {
    EXPECT_EQ(e.path(), L"places.xml");
  }
}

}  // namespace
