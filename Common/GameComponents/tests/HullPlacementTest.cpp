// Tanks and vehicles resting on their four pivots: on slopes, over water, down unload ramps, with a
// pivot off the ground or missing from the model.
#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "Descs/objects/UnitDesc.h"
#include "Foundation/geometry/Primitives.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/Unit/Tank.h"
#include "GameComponents/GameObjects/Unit/Vehicle.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "support/HullFixtures.h"
#include "support/MapFixtures.h"
#include "support/Simulation.h"

namespace hull_placement_tests {

using objects::GameObjectPtr;
using objects::Unit;
using objects::UnitState;
using objects::testing::Simulation;
namespace flags = objects::flags;

constexpr float Rise = 0.25f;
float Slope(float x, float) { return 10.0f + Rise * x; }
float SeaBottom(float, float) { return -20.0f; }

const math::vec3 SlopeNormal = math::Normalize(math::vec3(-Rise, 1.0f, 0.0f));

// Pivots at the corners of a 4 x 2 hull, in the order the hull's normal comes out upwards or, with
// the second and fourth swapped, downwards.
const std::vector<math::vec3> UpwardPivots = objects::testing::CornerPivots(2.0f, 1.0f);
const std::vector<math::vec3> DownwardPivots = {{2.0f, 0.0f, 1.0f}, {-2.0f, 0.0f, 1.0f}, {-2.0f, 0.0f, -1.0f},
                                                {2.0f, 0.0f, -1.0f}};

class HullPlacementTest : public ::testing::Test {
 protected:
  void SetUp() override { sim_.WriteFixtures(); }

  // The small map with the field's relief in the patches the picture marks 'r' ('e': no ground)
  // and a path grid whose cells take the field's heights and the given normal.
  void BuildMap(const std::vector<std::string>& picture, const map::testing::HeightField& field,
                const math::vec3& normal) {
    map::testing::SetSmallMapParameters();
    map::GameMap& map = map::GameMap::Instance();
    map::testing::BuildMap(map, picture, field);
    const float half = map::MapInfoData::Instance().MapSize * 0.5f;
    map::testing::BuildGrid(map.GetGridMap(), 4, 32, 4, [&](std::int32_t, std::int32_t, map::Cell& cell) {
      const float h = field(static_cast<float>(cell.X) - half, static_cast<float>(cell.Y) - half);
      cell.MinHeight = cell.MaxHeight = h;
      cell.Normal = normal;
      cell.TerrainType = 2;
    });
  }

  // A hull model with the pivots named in order (fewer than four: the last ones missing) and a
  // waterline 1.5 above its base; a tank or vehicle descriptor on it.
  void WriteHull(const std::wstring& name, const wchar_t* kind, const std::vector<math::vec3>& pivots,
                 bool amphibian = false) {
    models::Model& model =
        objects::testing::AddHullModel(sim_, name + L".mdl", math::vec3(2.0f, 1.0f, 1.0f), pivots);
    model.Locators.emplace_back();
    model.Locators.back().Name = L"waterline";
    model.Locators.back().Transform = math::mat4x4::Translation(math::vec3(0.0f, 1.5f, 0.0f));
    auto desc = boost::dynamic_pointer_cast<objects::UnitDesc>(Simulation::NewDesc(kind));
    desc->Name = name;
    desc->ModelFile = name + L".mdl";
    desc->IsAmphibian = amphibian;
    desc->WaterlineLocator = static_cast<int>(pivots.size());
    sim_.WriteDesc(name + L".dsc", *desc);
  }

  // Made and placed at the point, its placement then asked for again from scratch.
  Unit& Place(const std::wstring& desc, const math::vec3& at, const math::vec3& normal = math::vec3(0, 1, 0)) {
    objects::Transformation placement;
    placement.Set(normal, 0.0f, at);
    objects_.push_back(objects::CreateObject(desc + L".dsc", placement));
    Unit& unit = dynamic_cast<Unit&>(*objects_.back());
    unit.CorrectPlacement();
    return unit;
  }

  static const UnitState& Next(const Unit& unit) { return static_cast<const UnitState&>(unit.NextState()); }

  Simulation sim_;
  std::vector<GameObjectPtr> objects_;
};

const std::vector<std::string> AllRelief = {"rrrr", "rrrr", "rrrr", "rrrr"};

TEST_F(HullPlacementTest, OnASlopeTheHullTiltsToItsPivotsWhileTheLogicalPlacementTakesTheCell) {
  BuildMap(AllRelief, Slope, SlopeNormal);
  WriteHull(L"tank", L"Tank", UpwardPivots);
  WriteHull(L"truck", L"Vehicle", UpwardPivots);
  // (2, 2) is a cell centre: the grid's height there is the slope's.
  const float ground = Slope(2.0f, 2.0f);
  struct Case {
    const char* what;
    float height;
    float expected;
  };
  const Case cases[] = {
      {"0.03 above the grid stays", ground + 0.03f, ground + 0.03f},
      {"0.02 below the grid stays", ground - 0.02f, ground - 0.02f},
      {"0.05 above snaps", ground + 0.05f, ground},
      {"far below snaps", ground - 7.0f, ground},
  };
  for (const wchar_t* desc : {L"tank", L"truck"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const Unit& unit = Place(desc, math::vec3(2.0f, c.height, 2.0f));
      const UnitState& next = Next(unit);
      EXPECT_NEAR(next.GetPosition().y, c.expected, 1e-5f);
      EXPECT_NEAR(math::Dot(next.Normal, SlopeNormal), 1.0f, 1e-6f);
      // The drawn hull lies in the ground's plane, at the mean of its pivots' heights.
      EXPECT_NEAR(math::Dot(next.Render.Normal, SlopeNormal), 1.0f, 1e-5f);
      float sum = 0.0f;
      for (const math::vec3& pivot : UpwardPivots) {
        const math::vec3 world = math::Transform(pivot, next.Matrix);
        sum += Slope(world.x, world.z);
      }
      EXPECT_NEAR(next.Render.GetPosition().y, sum / 4.0f, 1e-3f);
      EXPECT_FLOAT_EQ(next.Render.GetPosition().x, 2.0f);
      EXPECT_FALSE(unit.HasFlags(flags::PlacementPending));
      EXPECT_TRUE(unit.HasFlags(flags::Changed));
    }
  }
}

TEST_F(HullPlacementTest, TheDrawnHeightIsThePivotsMeanNotTheGridHeight) {
  // A ridge along x = 0: the pivots stand 2 out on both flanks, the cell at its crest.
  const auto ridge = [](float x, float) { return 10.0f + 0.5f * std::fabs(x); };
  BuildMap(AllRelief, ridge, math::vec3(0.0f, 1.0f, 0.0f));
  WriteHull(L"tank", L"Tank", UpwardPivots);
  const Unit& tank = Place(L"tank", math::vec3(-2.0f, 0.0f, 2.0f));
  const float grid = ridge(-2.0f, 2.0f);
  EXPECT_FLOAT_EQ(Next(tank).GetPosition().y, grid);
  EXPECT_NEAR(Next(tank).Render.GetPosition().y, (ridge(0.0f, 0.0f) + ridge(-4.0f, 0.0f)) / 2.0f, 1e-3f);
}

TEST_F(HullPlacementTest, AHullNormalThatWouldPointDownIsTurnedOver) {
  BuildMap(AllRelief, Slope, SlopeNormal);
  WriteHull(L"up", L"Tank", UpwardPivots);
  WriteHull(L"down", L"Tank", DownwardPivots);
  for (const wchar_t* desc : {L"up", L"down"}) {
    SCOPED_TRACE(std::string(desc, desc + std::wcslen(desc)));
    const Unit& tank = Place(desc, math::vec3(2.0f, 0.0f, 2.0f));
    EXPECT_NEAR(math::Dot(Next(tank).Render.Normal, SlopeNormal), 1.0f, 1e-5f);
  }
}

TEST_F(HullPlacementTest, AnAmphibianFloatsAtItsWaterlineWhileOthersFollowTheSeaBottom) {
  BuildMap(AllRelief, SeaBottom, math::vec3(0.0f, 1.0f, 0.0f));
  WriteHull(L"amphibian", L"Tank", UpwardPivots, true);
  WriteHull(L"tank", L"Tank", UpwardPivots, false);
  WriteHull(L"boat", L"Vehicle", UpwardPivots, true);
  const std::pair<const wchar_t*, float> cases[] = {{L"amphibian", -1.5f}, {L"tank", -20.0f}, {L"boat", -1.5f}};
  for (const auto& [desc, drawn] : cases) {
    SCOPED_TRACE(std::string(desc, desc + std::wcslen(desc)));
    const Unit& unit = Place(desc, math::vec3(2.0f, 0.0f, 2.0f));
    EXPECT_FLOAT_EQ(Next(unit).GetPosition().y, -20.0f);
    EXPECT_NEAR(Next(unit).Render.GetPosition().y, drawn, 1e-4f);
    EXPECT_NEAR(Next(unit).Render.Normal.y, 1.0f, 1e-6f);
  }
}

TEST_F(HullPlacementTest, APivotOffTheGroundStaysPendingAtTheLogicalPlacementUntilTheGroundAnswers) {
  // The second patch of the lowest row answers no ground.
  BuildMap({"rrrr", "rrrr", "rrrr", "rerr"}, SeaBottom, math::vec3(0.0f, 1.0f, 0.0f));
  WriteHull(L"tank", L"Tank", UpwardPivots);
  Unit& tank = Place(L"tank", math::vec3(-100.0f, 0.0f, -200.0f), math::Normalize(math::vec3(0.2f, 1.0f, 0.0f)));
  EXPECT_TRUE(tank.HasFlags(flags::PlacementPending));
  EXPECT_TRUE(Next(tank).Render.Matrix.Equals(Next(tank).Matrix, 0.0f));

  // Driven onto answering ground, the next placement completes.
  objects::Transformation moved = Next(tank);
  moved.SetTranslation(math::vec3(100.0f, 0.0f, -200.0f));
  tank.SetTransform(moved.Matrix);
  tank.CorrectPlacement();
  EXPECT_FALSE(tank.HasFlags(flags::PlacementPending));
  EXPECT_FLOAT_EQ(Next(tank).Render.GetPosition().y, -20.0f);
}

TEST_F(HullPlacementTest, AModelWithoutItsFourPivotsIsDrawnAtItsLogicalPlacement) {
  BuildMap(AllRelief, Slope, SlopeNormal);
  WriteHull(L"three", L"Tank", {UpwardPivots[0], UpwardPivots[1], UpwardPivots[2]});
  WriteHull(L"none", L"Vehicle", {});
  for (const wchar_t* desc : {L"three", L"none"}) {
    SCOPED_TRACE(std::string(desc, desc + std::wcslen(desc)));
    const Unit& unit = Place(desc, math::vec3(2.0f, 0.0f, 2.0f));
    EXPECT_FLOAT_EQ(Next(unit).GetPosition().y, Slope(2.0f, 2.0f));
    EXPECT_TRUE(Next(unit).Render.Matrix.Equals(Next(unit).Matrix, 0.0f));
    EXPECT_FALSE(unit.HasFlags(flags::PlacementPending));
  }
}

TEST_F(HullPlacementTest, APlacedObjectIsNotMoved) {
  BuildMap(AllRelief, Slope, SlopeNormal);
  WriteHull(L"tank", L"Tank", UpwardPivots);
  Unit& tank = Place(L"tank", math::vec3(2.0f, 0.0f, 2.0f));
  objects::Transformation away = Next(tank);
  away.SetTranslation(math::vec3(2.0f, 50.0f, 2.0f));
  tank.SetTransform(away.Matrix);
  tank.SetFlags(flags::Placed);
  tank.CorrectPlacement();
  EXPECT_FLOAT_EQ(Next(tank).GetPosition().y, 50.0f);
}

TEST_F(HullPlacementTest, DownAnUnloadRampEachPivotTakesTheHigherOfGroundAndRamp) {
  BuildMap(AllRelief, map::testing::Level, math::vec3(0.0f, 1.0f, 0.0f));
  WriteHull(L"tank", L"Tank", UpwardPivots);
  WriteHull(L"truck", L"Vehicle", UpwardPivots);
  // A ramp rising towards +x: it meets the level ground (5) at x = 2.
  const math::vec3 rampNormal = math::Normalize(math::vec3(-0.5f, 1.0f, 0.0f));
  const math::plane ramp(math::vec3(2.0f, 5.0f, 0.0f), rampNormal);
  const auto rampAt = [](float x) { return 5.0f + 0.5f * (x - 2.0f); };
  const math::mat4x4 carrier = math::mat4x4::Translation(math::vec3(0.0f, -1.0f, 0.0f));
  struct Case {
    const char* what;
    const wchar_t* desc;
    float x;
    float logical;
    float drawn;
    bool onRamp;
  };
  const Case cases[] = {
      // At x = 6 the ramp stands above the ground everywhere under the hull.
      {"tank on the ramp", L"tank", 6.0f, rampAt(6.0f), rampAt(6.0f), true},
      // At x = -2 the ramp is below the ground: the grid's height and normal; the pivots at x = 0
      // and x = -4 both on the ground.
      {"tank off the ramp", L"tank", -2.0f, 5.0f, 5.0f, false},
      // At x = 2 the tank straddles the foot of the ramp: its front pivots (x = 4) climb it.
      {"tank at the foot", L"tank", 2.0f, 5.0f, (5.0f + rampAt(4.0f)) / 2.0f, false},
      // The vehicle is drawn at its logical height, whatever its pivots.
      {"vehicle at the foot", L"truck", 2.0f, 5.0f, 5.0f, false},
      {"vehicle on the ramp", L"truck", 6.0f, rampAt(6.0f), 5.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& unit = Place(c.desc, math::vec3(c.x, 5.0f, 0.0f));
    unit.ApplyRelativeTransform(ramp, carrier);
    const UnitState& next = Next(unit);
    EXPECT_NEAR(next.GetPosition().y, c.logical, 1e-4f);
    EXPECT_NEAR(math::Dot(next.Normal, c.onRamp ? rampNormal : math::vec3(0.0f, 1.0f, 0.0f)), 1.0f, 1e-6f);
    // The drawn placement is handed on relative to the carrier (a drawn placement moves only by more
    // than 0.03, and the relief's own heights differ from the grid's by a little).
    EXPECT_NEAR(next.Render.GetPosition().y, c.drawn - 1.0f, 0.03f);
    EXPECT_FLOAT_EQ(next.Render.GetPosition().x, c.x);
  }
}

}  // namespace hull_placement_tests
