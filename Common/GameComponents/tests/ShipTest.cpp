// Ships and submarines on a small sea: water depth rules for paths and moves, sea-level placement,
// turrets that take the ship's fire orders, passengers, the sinking of a destroyed ship, saved games
// and repeatable runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Descs/objects/ShipDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/math/Scalar.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/GridMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/GameObjectCommandDesc/GameObjectCommandDesc.h"
#include "GameComponents/GameObjects/Ship/Ship.h"
#include "GameComponents/GameObjects/Ship/Submarine.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "support/GridFixtures.h"
#include "support/MadeObjects.h"
#include "support/Players.h"
#include "support/SavedGame.h"
#include "support/Simulation.h"

namespace ship_tests {

using map::Cell;
using objects::GameObjectCommand;
using objects::GameObjectPtr;
using objects::Ship;
using objects::Unit;
using objects::testing::Simulation;

// Deep sea for x below 100 (depth 20), a shelf 0.4 deep from 100 to 140, dry land beyond.
constexpr float ShoreX = 100.0f;
// Together with ShoreX and SeaDepth these values give both sorts of ground a ship must refuse: the
// hull written in WriteShip needs more than 2.0 of water, so the 0.4 of the shelf is wet but too
// shallow, and the land has none.
constexpr float LandX = 140.0f;
constexpr float SeaDepth = 20.0f;
constexpr float ShelfDepth = 0.4f;

// Both limits are half-open: x = 99 is 20 deep, x = 100 is already shelf (0.4), and x = 140 is
// already land (0). The grid in SetUp and the one in SailAndSink both take their depth from here.
float DepthAt(float x) { return x < ShoreX ? SeaDepth : (x < LandX ? ShelfDepth : 0.0f); }

class ShipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.WriteFixtures();
    // 128 x 128 cells of 4 units: world x and z from -256 to 256.
    map::testing::BuildGrid(map_.GetGridMap(), 4, 32, 4, [](std::int32_t, std::int32_t, Cell& cell) {
      // Cell.X counts world units from the grid's corner, so half the width (4 * 32 * 4 / 2 = 256)
      // comes off to get world x. A cell with X = 356 lies at x = 100 and is the start of the
      // shelf.
      const float x = static_cast<float>(cell.X) - 256.0f;
      cell.WaterDepth = DepthAt(x);
      // The floor lies at minus the depth, which keeps the water surface at height 0 over the
      // whole sea. The tests rely on this when they expect a floating hull at y = 0.
      cell.MinHeight = cell.MaxHeight = -cell.WaterDepth;
      cell.TerrainType = cell.WaterDepth > 0.0f ? 9 : 1;
    });
    // A hull 20 long and 6 wide, two turret locators and the ramp.
    models::Model& hull = sim_.AddModel(L"ship.mdl");
    // The box is given as a centre and half extents, so half.x = 10 is the half length that the
    // look-ahead, unloading and detour tests reckon with.
    hull.Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(10.0f, 2.0f, 3.0f));
    for (const wchar_t* name : {L"locator_turret_main_01", L"locator_turret_main_02"}) {
      hull.Locators.emplace_back();
      hull.Locators.back().Name = name;
    }
    // Indexes follow the order in which the loop above added the names, so [0] is the forward
    // turret and [1] the after one. A ship at x = -50 with yaw 0 therefore has its turrets at -44
    // and -56.
    hull.Locators[0].Transform = math::mat4x4::Translation(math::vec3(6.0f, 2.0f, 0.0f));
    hull.Locators[1].Transform = math::mat4x4::Translation(math::vec3(-6.0f, 2.0f, 0.0f));
    // Each ramp group gets a frame of its own, which lets one be shown while the other is hidden.
    hull.Frames.resize(2);
    hull.Groups.push_back({L"trap_01", {0}});
    hull.Groups.push_back({L"trap_02", {1}});
    models::Model& carrier = sim_.AddModel(L"carrier.mdl");
    carrier.Box = hull.Box;
    // The three airfield locators are what sets this model apart from the plain hull.
    // WhatAShipCarriesDependsOnItsPlaces expects a ship with this model to report itself a
    // carrier.
    for (const wchar_t* name : {L"airfield_spawn", L"airfield_start", L"airfield_end"}) {
      carrier.Locators.emplace_back();
      carrier.Locators.back().Name = name;
    }
    sim_.AddModel(L"box.mdl").Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(2.0f, 1.0f, 1.0f));

    WriteShip(L"ship.dsc", [](objects::ShipDesc&) {});
    // Two turrets match the two turret locators on the hull. Another entry would have no locator,
    // which AMissingTurretLocatorFailsTheDescriptorWithItsName shows to be an error when the ship
    // is created.
    WriteShip(L"gunboat.dsc", [](objects::ShipDesc& desc) {
      desc.ShipTurrets = {{L"turret.dsc"}, {L"turret.dsc"}};
    });
    auto turret = Simulation::NewDesc(L"Cannon");
    static_cast<objects::UnitDesc&>(*turret).ModelFile = L"box.mdl";
    sim_.WriteDesc(L"turret.dsc", *turret);
  }

  // Fills in a ship that suits this sea, lets the caller's function override any of it, and writes
  // the result under the given name. Writing an existing name again replaces that ship for the
  // test, as the saved-game test does with gunboat.dsc.
  template <class F>
  void WriteShip(const std::wstring& name, F change) {
    auto desc = boost::intrusive_ptr<objects::ShipDesc>(
        dynamic_cast<objects::ShipDesc*>(Simulation::NewDesc(L"Ship").get()));
    desc->Name = L"Ship";
    desc->ModelFile = L"ship.mdl";
    // The water under the hull must be deeper than this, not merely equal to it. The sea's 20
    // passes, the shelf's 0.4 does not.
    desc->WaterDepth = 2.0f;
    desc->BoundingRadius = 7.0f;
    // All terrain types get the same values, so the different types set on sea and land cells
    // bring no difference of their own into the movement.
    for (auto& terrain : desc->TerrainDescriptors) terrain = {1.0f, 0.25f, 0.0f, 0.0f};
    desc->MaxTurnSpeed = 0.2f;
    change(*desc);
    // This has to follow the change, because the caller may have set Passengers there: the list
    // needs one entry for each place. With Passengers = 2 it becomes {-1, -1}.
    desc->PassengersLocators.assign(static_cast<std::size_t>(desc->Passengers), -1);
    sim_.WriteDesc(name, *desc);
  }

  // The pointer returned by Place is dropped here, so the reference holds good only as long as the
  // simulation keeps the object. A descriptor of another kind makes the cast throw and fails the
  // test at once. Turrets and passengers are not asked for here; tests that need them go through
  // MakeShip.
  Ship& PlaceShip(const std::wstring& desc, const math::vec3& at, float yaw = 0.0f) {
    Ship& ship = dynamic_cast<Ship&>(*sim_.Place(desc, at, yaw));
    ship.SetScanPosition(at);
    return ship;
  }

  // A ship made as the mission's creators make one: with its crew, passengers and turrets.
  Ship& MakeShip(const std::wstring& desc, const math::vec3& at) {
    return objects::testing::MakeWithCrew<Ship>(desc, at);
  }

  // The command must come from new, since the queue keeps it beyond this call. Tests that call a
  // handler such as AttackPlace directly use a command on the stack instead and read its State
  // afterwards.
  void Order(GameObjectPtr object, GameObjectCommand* command) {
    sim_.Queue(object, command, GameObjectCommand::Replace);
  }

  // Returns -1 where there is no cell under the unit. That is below any depth a hull could need,
  // so a ship that left the grid would fail the depth check in the sailing test rather than slip
  // past it.
  static float CellDepthUnder(const Unit& unit) {
    const map::CellPtr cell = unit.GetCellUnder();
    return cell ? cell->WaterDepth : -1.0f;
  }

  Simulation sim_;
  // The map is a singleton, and the saved-game test goes on using this reference after resetting
  // the singletons, so the reset must keep the same instance.
  map::GameMap& map_ = map::GameMap::Instance();
};

TEST_F(ShipTest, ShipsAndSubmarinesCarryTheirIdsAndWords) {
  const Ship& ship = PlaceShip(L"ship.dsc", math::vec3(-50.0f, 0.0f, 0.0f));
  EXPECT_EQ(ship.GetLeafId(), 12);
  EXPECT_EQ(ship.GetObjectTypeName(), L"Ship");
  EXPECT_TRUE(ship.HasFlags(objects::flags::Water | objects::flags::Strategic | objects::flags::Mobile));
  // Nobody selects or commands a ship from the screen.
  EXPECT_FALSE(ship.GetOptions() & objects::options::Controllable);

  const Unit& submarine = dynamic_cast<Unit&>(*sim_.Place(L"Submarine.dsc", math::vec3(-80.0f, 0.0f, 0.0f)));
  EXPECT_EQ(submarine.GetLeafId(), 15);
  // The submarine lacks the Water flag, although the next test holds it at sea level just like a
  // ship. Code that asks what floats cannot go by this flag alone.
  EXPECT_FALSE(submarine.GetFlags() & objects::flags::Water);
  EXPECT_TRUE(submarine.GetOptions() & objects::options::Controllable);
}

TEST_F(ShipTest, WaterUnitsFloatAtSeaLevelUntilTheGroundIsReady) {
  struct Case {
    const wchar_t* desc;
    float height;
    bool dead;
    float expected;
  };
  // Heights of 5 and -3 are pulled to the surface, while small offsets of 0.02 and -0.03 are left
  // as they are. A dead unit keeps even a height of 5, since a sinking hull must not be lifted
  // back up.
  const Case cases[] = {
      {L"ship.dsc", 5.0f, false, 0.0f},       {L"ship.dsc", -3.0f, false, 0.0f},
      {L"ship.dsc", 0.02f, false, 0.02f},     {L"ship.dsc", 5.0f, true, 5.0f},
      {L"Submarine.dsc", 5.0f, false, 0.0f},  {L"Submarine.dsc", -0.03f, false, -0.03f},
      {L"Submarine.dsc", 5.0f, true, 5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(common::WideToNarrow(c.desc) + " at " + std::to_string(c.height) + (c.dead ? " dead" : ""));
    objects::Transformation placement;
    placement.SetTranslation(math::vec3(-30.0f, c.height, 4.0f));
    const GameObjectPtr object = objects::CreateObject(c.desc, placement);
    Unit& unit = dynamic_cast<Unit&>(*object);
    // The Dead flag has to be set before FixPlacement runs, as that call decides by it whether to
    // move the unit to the surface.
    if (c.dead) unit.SetFlags(objects::flags::Dead);
    unit.SetFlags(objects::flags::PlacementPending);
    unit.FixPlacement();
    EXPECT_FALSE(unit.HasFlags(objects::flags::PlacementPending));
    EXPECT_FLOAT_EQ(unit.NextState().GetPosition().y, c.expected);
    EXPECT_FLOAT_EQ(unit.NextState().GetPosition().x, -30.0f);
    // For a living unit the render state must follow the corrected height too, otherwise it would
    // be drawn apart from where it is.
    if (!c.dead) {
      EXPECT_FLOAT_EQ(unit.NextUnitState().Render.GetPosition().y, c.expected);
    }
  }
}

TEST_F(ShipTest, CellsAndStepsFollowTheWaterDepth) {
  Ship& ship = PlaceShip(L"ship.dsc", math::vec3(-50.0f, 0.0f, 0.0f));
  struct Case {
    const char* name;
    float fromDepth;
    float toDepth;
    bool fromStart;
    bool passes;
  };
  // The target must be deeper than 2.0, with one way out: on the first step of a path, a ship
  // already in water too shallow for it may go to a cell at least as deep as its own. From 1.0 it
  // may step to 1.0 or 1.5 but not to 0.5, and a ship afloat gets no such leave.
  const Case cases[] = {
      {"deep to deep", 20.0f, 20.0f, false, true},
      {"deep to the depth needed exactly", 20.0f, 2.0f, false, false},
      {"deep to shallows", 20.0f, 1.0f, false, false},
      {"afloat, first step into shallows", 20.0f, 1.0f, true, false},
      {"afloat, first step onto land", 20.0f, 0.0f, true, false},
      {"stuck, first step towards deeper water", 1.0f, 1.5f, true, true},
      {"stuck, first step along the same depth", 1.0f, 1.0f, true, true},
      {"stuck, first step towards shallower water", 1.0f, 0.5f, true, false},
      {"stuck, a later step in shallows", 1.0f, 1.5f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These cells stand outside the grid, so that each pair of depths can be chosen freely. Their
    // X differs by 4, the size of one cell, which makes them neighbours.
    const map::CellPtr from(new Cell());
    const map::CellPtr to(new Cell());
    from->X = 10;
    from->Y = 10;
    to->X = 14;
    to->Y = 10;
    from->WaterDepth = c.fromDepth;
    to->WaterDepth = c.toDepth;
    // The step test the ship's own search asks.
    EXPECT_EQ(ship.CanStepOn(*from, *to, c.fromStart), c.passes);
    // CanPassCell looks at the target alone and knows no first step. The stuck ship moving from
    // 1.0 to 1.5 therefore passes CanStepOn while CanPassCell still refuses the same cell.
    EXPECT_EQ(ship.CanPassCell(to.get()), c.toDepth > 2.0f);
  }
  // Having no cell counts as impassable, so callers may hand over the result of a failed lookup.
  EXPECT_FALSE(ship.CanPassCell(nullptr));
}

TEST_F(ShipTest, AnotherHullBlocksADetourByItsBoxNotByACircle) {
  Ship& ship = PlaceShip(L"ship.dsc", math::vec3(-100.0f, 0.0f, 0.0f));
  Ship& other = PlaceShip(L"ship.dsc", math::vec3(-60.0f, 0.0f, 0.0f));
  // The neighbour is entered by hand instead of waiting for the ship to look round, so no tick has
  // to run and both ships stay exactly where they were placed.
  ship.NearbyUnits = {objects::UnitPtr(&other)};
  map::GridMap& grid = map_.GetGridMap();
  const auto cellAt = [&](float x, float z) { return grid.GetCell(x, z); };
  const map::CellPtr from = cellAt(-90.0f, 0.0f);
  struct Case {
    const char* name;
    float x;
    float z;
    bool passes;
  };
  // The other hull reaches 10 along x and 3 along z; the ship's sphere has radius 7.
  const Case cases[] = {
      {"at the other's bow", -46.0f, 0.0f, false},
      {"abeam, within the sphere of the side", -60.0f, 9.0f, false},
      {"abeam, clear of the side", -60.0f, 14.0f, true},
      {"beyond sixteen cells", -60.0f, 80.0f, true},
  };
  // At the bow, x = -46 is 4 beyond the hull's end at -50, inside the radius of 7. Abeam, z = 9 is
  // 6 from the side at z = 3 and is blocked, while z = 14 is 11 away and passes. A circle round
  // the other ship of 10 + 7 = 17 would wrongly have blocked that last one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const map::CellPtr to = cellAt(c.x, c.z);
    ASSERT_TRUE(to);
    // As the ship's own search asks beyond its first step.
    EXPECT_EQ(ship.CanStepOn(*from, *to, false) && ship.ClearOfHulls(to->X, to->Y, grid), c.passes);
  }
  // Takes the hand-made link to the other ship away again before the fixture is torn down.
  ship.NearbyUnits.clear();
}

TEST_F(ShipTest, PathsAreThinnedToTheHullLength) {
  Ship& ship = PlaceShip(L"ship.dsc", math::vec3(-100.0f, 0.0f, 0.0f));
  // Point i lies at x = i, so the x values left after thinning read directly as the indexes that
  // were kept. A complete path also has its last point set through SetLast, and that mark must
  // survive the thinning.
  const auto pathOf = [](std::size_t points, bool complete) {
    map::PathPtr path(new map::Path());
    for (std::size_t i = 0; i < points; ++i) path->PushBack(math::vec3(static_cast<float>(i), 0.0f, 0.0f), nullptr);
    if (complete) path->SetLast(math::vec3(static_cast<float>(points - 1), 0.0f, 0.0f), nullptr);
    return path;
  };
  struct Case {
    const char* name;
    float radius;
    std::size_t points;
    std::vector<float> kept;
  };
  // Cells of 4: radius 13 keeps every third point, radius 7 (below two cells) every point.
  const Case cases[] = {
      {"every third and the last", 13.0f, 10, {0, 3, 6, 9}},
      {"the last off the stride", 13.0f, 8, {0, 3, 6, 7}},
      {"radius below two cells", 7.0f, 5, {0, 1, 2, 3, 4}},
      {"a single point", 13.0f, 1, {0}},
  };
  // The descriptor is changed in place, past its const, to try several radii on one ship. The
  // change outlives each case, which is why the usual radius is put back at the end.
  auto& desc = const_cast<objects::GameObjectDesc&>(*ship.GetDesc());
  for (const Case& c : cases) {
    for (const bool complete : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (complete ? ", complete" : ""));
      desc.BoundingRadius = c.radius;
      // SetPath does the thinning. With 8 points and a stride of 3 it keeps 0, 3 and 6 and then
      // adds 7, although that is only one point further: dropping the last point would end the
      // voyage short of its goal.
      ship.SetPath(pathOf(c.points, complete));
      ASSERT_TRUE(ship.CurrentPath);
      std::vector<float> kept;
      for (const map::PathPoint& point : *ship.CurrentPath) kept.push_back(point.Position.x);
      EXPECT_EQ(kept, c.kept);
      EXPECT_EQ(ship.CurrentPath->IsComplete(), complete);
    }
  }
  desc.BoundingRadius = 7.0f;
  ship.SetPath(nullptr);
}

TEST_F(ShipTest, AShipSailsDeepWaterAndStopsBeforeTheShore) {
  struct Case {
    const char* name;
    math::vec3 goal;
    bool reaches;
  };
  const Case cases[] = {
      {"across the sea", math::vec3(-40.0f, 0.0f, 60.0f), true},
      {"onto the land", math::vec3(200.0f, 0.0f, 0.0f), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ship& ship = PlaceShip(L"ship.dsc", math::vec3(-120.0f, 0.0f, 0.0f));
    sim_.Start();
    Order(GameObjectPtr(&ship), new objects::MoveToCommand(c.goal, false, 0.0f));
    float least = SeaDepth;
    // The limit of 600 ticks keeps a ship that never arrives from hanging the test; its move
    // command would still be queued then, and the check after the loop fails.
    for (int i = 0; i < 600; ++i) {
      sim_.Run(1);
      least = std::fmin(least, CellDepthUnder(ship));
      // The first ticks are not trusted, because a ship that has not yet taken up its order also
      // has no move commands and stands still, and would look as if it had arrived.
      if (i > 3 && ship.MoveCommands.empty() && ship.NextUnitState().MoveState == Unit::Stopped) break;
    }
    EXPECT_TRUE(ship.MoveCommands.empty());
    // Never in water shallower than the hull needs, even when the goal lies on land.
    EXPECT_GT(least, 2.0f);
    const math::vec3 at = ship.CurrentState().GetPosition();
    EXPECT_FLOAT_EQ(at.y, 0.0f);
    // Only the horizontal distance counts. The allowance of 10 is half the hull's length, as a
    // long ship need not stop with its centre exactly on the goal.
    const float away = std::hypot(at.x - c.goal.x, at.z - c.goal.z);
    if (c.reaches) {
      EXPECT_LT(away, 10.0f);
    } else {
      EXPECT_LT(at.x, ShoreX);
    }
    // The next case starts from the same spot, so this ship is destroyed first.
    ship.Die();
  }
}

TEST_F(ShipTest, ShallowsAheadHalveTheSpeedAndStopAMovingShip) {
  // The look-ahead reaches 15 ahead of the centre (1.5 half lengths): over the shelf for the first.
  Ship& nearShore = PlaceShip(L"ship.dsc", math::vec3(ShoreX - 10.0f, 0.0f, 0.0f));
  Ship& atSea = PlaceShip(L"ship.dsc", math::vec3(-100.0f, 0.0f, 0.0f));
  // Turned by Pi, this ship has its bow to the open sea and its stern to the shore. Only a look
  // astern, from x = 90 to 105, finds the shelf.
  Ship& reversing = PlaceShip(L"ship.dsc", math::vec3(ShoreX - 10.0f, 0.0f, 40.0f), math::Pi);
  reversing.MoveFlags |= Unit::Reversing;
  for (Ship* ship : {&nearShore, &atSea, &reversing}) {
    // All three start with the same speed and turn rate. Braking changes these by itself, so the
    // results are compared with the ship at sea and not with 0.8 and 0.1.
    ship->NextUnitStateRef().Speed = 0.8f;
    ship->NextUnitStateRef().TurnRate = 0.1f;
    ship->OnBraking(0.0f, 50.0f);
  }
  // Without this, a braking step that took both ships to zero would satisfy the halving checks
  // below without showing anything.
  ASSERT_GT(atSea.NextUnitState().Speed, 0.0f);
  EXPECT_FLOAT_EQ(nearShore.NextUnitState().Speed, 0.5f * atSea.NextUnitState().Speed);
  EXPECT_FLOAT_EQ(nearShore.NextUnitState().TurnRate, 0.5f * atSea.NextUnitState().TurnRate);
  // Backing towards the shore looks astern.
  EXPECT_FLOAT_EQ(reversing.NextUnitState().Speed, nearShore.NextUnitState().Speed);

  // Moving, the ship also stops there.
  for (Ship* ship : {&nearShore, &atSea}) {
    ship->MoveFlags |= Unit::MoveActive;
    // Both ships get the same goal at x = 160, on land. What tells them apart is the water just
    // ahead, not where they are bound.
    ship->NextUnitStateRef().Goal = math::vec3(ShoreX + 60.0f, 0.0f, 0.0f);
    ship->OnMoving(0.0f, 50.0f);
  }
  EXPECT_EQ(nearShore.NextUnitState().MoveState, Unit::Braking_);
  EXPECT_NE(atSea.NextUnitState().MoveState, Unit::Braking_);
}

TEST_F(ShipTest, OrderButtonsOfferTheTurretsAndUnloadingAtAShore) {
  WriteShip(L"ferry.dsc", [](objects::ShipDesc& desc) {
    desc.ShipTurrets = {{L"turret.dsc"}};
    desc.Passengers = 2;
  });
  struct Case {
    const char* name;
    const wchar_t* desc;
    float x;
    bool unloads;
  };
  const Case cases[] = {
      {"ferry at sea", L"ferry.dsc", -50.0f, false},
      {"ferry at the shore", L"ferry.dsc", ShoreX - 10.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ship& ship = MakeShip(c.desc, math::vec3(c.x, 0.0f, 0.0f));
    // The list starts with an empty pointer, and the loop below reads through each entry.
    // GetOrderCommands must therefore replace what it is given and not append to it.
    std::vector<objects::GameObjectOrderCommandDescPtr> buttons{objects::GameObjectOrderCommandDescPtr()};
    ship.GetOrderCommands(buttons);
    std::vector<std::int32_t> ids;
    for (const auto& button : buttons) ids.push_back(button->CommandId);
    // The turrets have no gun that fires directly: no attack at an object.
    ASSERT_GE(ids.size(), 4u);
    EXPECT_EQ(ids.front(), 14);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 16), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 17), 1);
    EXPECT_EQ(ids.back(), 7);
    // Unloading is the last button but one. It is offered in both places and only enabled at the
    // shore: from x = 90 the point 20 ahead is 110, over the shelf, while from -50 it is -30, in
    // deep water.
    EXPECT_EQ(ids[ids.size() - 2], 23);
    EXPECT_EQ(buttons[ids.size() - 2]->Enabled, c.unloads);
  }
}

TEST_F(ShipTest, AClickOrdersAMoveOnWaterOrFireThroughTheTurrets) {
  const objects::PlayerPtr own = objects::testing::AddPlayer(L"Own", 1);
  const objects::PlayerPtr enemy = objects::testing::AddPlayer(L"Enemy", 2);
  Ship& ship = MakeShip(L"gunboat.dsc", math::vec3(-50.0f, 0.0f, 0.0f));
  ship.SetPlayer(own);
  const GameObjectPtr foe = sim_.Place(L"Tank.dsc", math::vec3(-20.0f, 0.0f, 0.0f));
  foe->SetPlayer(enemy);
  const GameObjectPtr friend_ = sim_.Place(L"Tank.dsc", math::vec3(-20.0f, 0.0f, 30.0f));
  friend_->SetPlayer(own);
  const math::vec3 eye(-50.0f, 30.0f, 0.0f);
  struct Case {
    const char* name;
    objects::GameObject* pointed;
    math::vec3 point;
    std::int32_t command;
    std::int32_t priority;
  };
  // Its turrets cannot reach the enemy (they have no guns): a weaker move instead.
  const Case cases[] = {
      {"open water", nullptr, math::vec3(-30.0f, 0.0f, 40.0f), 14, 10},
      {"dry land: the search decides later", nullptr, math::vec3(200.0f, 0.0f, 0.0f), 14, 10},
      {"an enemy out of the turrets' reach", foe.get(), math::vec3(-20.0f, 0.0f, 0.0f), 14, 9},
      {"a friend", friend_.get(), math::vec3(-20.0f, 0.0f, 30.0f), 0, 0},
      {"itself", &ship, math::vec3(-50.0f, 0.0f, 0.0f), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const objects::GameObjectContextCommandDescPtr order = ship.GetContextCommand(c.pointed, eye, c.point);
    // A command of 0 in the table stands for no order: for a friend or for itself the ship must
    // return a null pointer, not an order with a low priority.
    if (c.command == 0) {
      EXPECT_FALSE(order);
      continue;
    }
    ASSERT_TRUE(order);
    EXPECT_EQ(order->CommandId, c.command);
    EXPECT_EQ(order->Priority, c.priority);
  }
}

TEST_F(ShipTest, TheRampShowsWhileSettingOffAndWhileUnloading) {
  Ship& ship = PlaceShip(L"ship.dsc", math::vec3(-120.0f, 0.0f, 0.0f));
  const objects::ShipDesc& desc = ship.GetLeafDesc();
  // The group indexes come from the loaded descriptor, so they are checked before the model is
  // asked about them.
  ASSERT_GE(desc.Trap01Group, 0);
  ASSERT_GE(desc.Trap02Group, 0);
  sim_.Start();
  // Being set to a transport shows the second group and hides the first. Setting off, further
  // down, must give exactly the opposite, so the two are never both visible.
  ship.SetTransport(sim_.Place(L"Tank.dsc", math::vec3(-60.0f, 0.0f, 30.0f)));
  EXPECT_FALSE(ship.GetModel().GetGroupVisible(desc.Trap01Group));
  EXPECT_TRUE(ship.GetModel().GetGroupVisible(desc.Trap02Group));
  ship.LeaveTransport();
  Order(GameObjectPtr(&ship), new objects::MoveToCommand(math::vec3(-40.0f, 0.0f, 60.0f), false, 0.0f));
  // A few ticks give the ship time to take up the order and find a path. The path is checked
  // first, since the ramp is expected to change on setting off.
  sim_.Run(3);
  EXPECT_TRUE(ship.CurrentPath);
  EXPECT_TRUE(ship.GetModel().GetGroupVisible(desc.Trap01Group));
  EXPECT_FALSE(ship.GetModel().GetGroupVisible(desc.Trap02Group));
}

TEST_F(ShipTest, ADestroyedShipSinksToTheBottomAndOnlyThenDies) {
  Ship& ship = PlaceShip(L"ship.dsc", math::vec3(-50.0f, 0.0f, 10.0f));
  sim_.Start();
  sim_.Run(1);
  // A shallower sea here keeps the run short: the bottom 1.0 below the surface.
  map_.GetGridMap().GetCell(-50.0f, 10.0f)->WaterDepth = 1.0f;
  // The log line is expected from an object that carries this flag, so it is set, and the capture
  // opened, before Die is called.
  ship.SetFlags(objects::flags::Logged);
  objects::testing::LogCapture log;
  ship.Die();
  EXPECT_TRUE(log.Contains(common::WideToNarrow((common::format(L"Ship::Die(%i, \"Ship\")") % ship.GetId()).str())));
  EXPECT_TRUE(ship.HasFlags(objects::flags::Dead | objects::flags::NoMoreCommands));
  // Dead and Dying are two stages: a ship is Dead from the moment of Die but gets Dying only at
  // the bottom, and in between it goes on taking ticks in order to sink.
  EXPECT_FALSE(ship.HasFlags(objects::flags::Dying));
  EXPECT_LE(std::fabs(ship.SinkTilt), math::Pi / 70.0f);
  EXPECT_GE(ship.SinkSpeed, 0.05f);
  EXPECT_LE(ship.SinkSpeed, 0.07f);

  // The number of ticks needed to sink 1.0. A speed of 0.05 gives 20, and 0.07 gives 14.29,
  // rounded up to 15. The small amount taken off keeps a rounding error, such as 20.00001, from
  // counting as another tick.
  const int ticks = static_cast<int>(std::ceil(1.0f / ship.SinkSpeed - 1e-4f));
  float y = 0.0f;
  // Runs one tick fewer than needed, so the ship is still above the bottom after the loop. It must
  // drop by the same SinkSpeed each tick without drifting sideways.
  for (int i = 1; i < ticks; ++i) {
    sim_.Run(1);
    SCOPED_TRACE(i);
    y -= ship.SinkSpeed;
    const math::vec3 at = ship.NextState().GetPosition();
    EXPECT_NEAR(at.y, y, 1e-4f);
    EXPECT_FLOAT_EQ(at.x, -50.0f);
    EXPECT_FLOAT_EQ(at.z, 10.0f);
    ASSERT_FALSE(ship.HasFlags(objects::flags::Dying));
  }
  // The roll builds up tick by tick.
  EXPECT_NEAR(std::acos(std::fmin(1.0f, ship.NextState().Normal.y)),
              std::fabs(ship.SinkTilt) * static_cast<float>(ticks - 1), 1e-3f);
  // This last tick takes the hull to the bottom, and only here may Dying appear.
  sim_.Run(1);
  EXPECT_TRUE(ship.HasFlags(objects::flags::Dying));
  // A second death changes nothing.
  const float speed = ship.SinkSpeed;
  // A repeated Die must not choose a new sinking speed, or a wreck hit again would change its
  // pace.
  ship.Die();
  EXPECT_EQ(ship.SinkSpeed, speed);
}

TEST_F(ShipTest, ASubmarineDiesAtOnce) {
  Unit& submarine = dynamic_cast<Unit&>(*sim_.Place(L"Submarine.dsc", math::vec3(-80.0f, 0.0f, 0.0f)));
  // No tick is run between Die and the check, so the submarine must set Dying within the call
  // itself, unlike a ship.
  submarine.Die();
  EXPECT_TRUE(submarine.HasFlags(objects::flags::Dying));
}

TEST_F(ShipTest, ASubmarineMovesAsATankWithTheSameValues) {
  for (const wchar_t* kind : {L"Tank", L"Submarine"}) {
    auto desc = boost::intrusive_ptr<objects::UnitDesc>(dynamic_cast<objects::UnitDesc*>(Simulation::NewDesc(kind).get()));
    // Both kinds have to move through water 20 deep here, and the value is set far above that. A
    // ship reads the same field the other way, as the depth its water must exceed.
    desc->WaterDepth = 100.0f;
    desc->MaxTurnSpeed = 0.2f;
    for (auto& terrain : desc->TerrainDescriptors) terrain = {1.0f, 0.25f, 0.0f, 0.0f};
    sim_.WriteDesc(std::wstring(kind) + L"-alike.dsc", *desc);
  }
  // The tank keeps the height and normal it is given rather than settling on the sea floor's cells,
  // as the submarine keeps to the surface.
  objects::Transformation start;
  start.SetTranslation(math::vec3(-120.0f, 0.0f, -60.0f));
  const GameObjectPtr made = objects::CreateObject(L"Tank-alike.dsc", start);
  // These steps stand in for sim_.Place, which the tank must avoid to keep its height. The flags
  // mark it as already placed before it is started and put on the map.
  made->SetFlags(objects::flags::Placed | objects::flags::Changed);
  made->Start();
  map::GameMap::Instance().AddObject(made);
  Unit& tank = dynamic_cast<Unit&>(*made);
  Unit& submarine = dynamic_cast<Unit&>(*sim_.Place(L"Submarine-alike.dsc", math::vec3(-120.0f, 0.0f, 60.0f)));
  tank.SetScanPosition(tank.CurrentState().GetPosition());
  submarine.SetScanPosition(submarine.CurrentState().GetPosition());
  sim_.Start();
  Order(GameObjectPtr(&tank), new objects::MoveToCommand(math::vec3(-60.0f, 0.0f, -30.0f), false, 0.0f));
  // Both orders ask for the same move of 60 along x and 30 along z. Start and goal differ by 120
  // in z throughout, which is taken off again when the tracks are recorded.
  Order(GameObjectPtr(&submarine), new objects::MoveToCommand(math::vec3(-60.0f, 0.0f, 90.0f), false, 0.0f));
  // The two may set off a tick apart (their looks round are spread by id): the tracks are compared
  // point by point, leaving out the ticks either stood still.
  std::vector<math::vec3> tracks[2];
  Unit* units[2] = {&tank, &submarine};
  for (int i = 0; i < 120; ++i) {
    sim_.Run(1);
    for (int u = 0; u < 2; ++u) {
      math::vec3 at = units[u]->NextState().GetPosition();
      if (u == 1) at.z -= 120.0f;
      // A position is added only when it differs from the previous one, so a late start leaves no
      // extra points and equal tracks have equal lengths.
      if (tracks[u].empty() || !(tracks[u].back() == at)) tracks[u].push_back(at);
    }
  }
  // Two units that never moved would also have matching tracks, so a real voyage is required
  // first.
  ASSERT_GT(tracks[0].size(), 20u);
  ASSERT_EQ(tracks[0].size(), tracks[1].size());
  for (std::size_t i = 0; i < tracks[0].size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(tracks[0][i].x, tracks[1][i].x, 1e-3f);
    EXPECT_NEAR(tracks[0][i].z, tracks[1][i].z, 1e-3f);
  }
}

TEST_F(ShipTest, TurretsAreMadeAtTheirLocatorsAndTakeTheFireOrders) {
  const objects::PlayerPtr side = objects::testing::AddPlayer(L"Side", 1);
  Ship& ship = MakeShip(L"gunboat.dsc", math::vec3(-50.0f, 0.0f, 0.0f));
  ship.SetPlayer(side);
  ASSERT_EQ(ship.Turrets.Size(), 2u);
  EXPECT_TRUE(ship.Capabilities & Unit::CapArmed);
  const float xs[] = {-44.0f, -56.0f};
  for (std::size_t i = 0; i < 2; ++i) {
    const GameObjectPtr& turret = ship.Turrets[i];
    EXPECT_TRUE(turret->HasFlags(objects::flags::Cargo | objects::flags::Visible));
    EXPECT_EQ(turret->NextState().GetPosition(), math::vec3(xs[i], 2.0f, 0.0f));
  }

  // The ship's orders go to every turret and end at once on the ship.
  objects::AttackPlaceCommand place(math::vec3(-20.0f, 0.0f, 30.0f), true);
  // The handler is called directly with a command on the stack. As the turrets carry out the
  // attack, the ship has nothing left to wait for and reports Done at once.
  ship.AttackPlace(place, place.Point);
  EXPECT_EQ(place.State, GameObjectCommand::Done);
  const Unit& target = dynamic_cast<Unit&>(*sim_.Place(L"Tank.dsc", math::vec3(-20.0f, 0.0f, 40.0f)));
  objects::AttackObjectCommand object(GameObjectPtr(const_cast<Unit*>(&target)), math::vec3(0.0f, 1.0f, 0.0f), true);
  ship.AttackObject(object, object.Target, object.Point);
  EXPECT_EQ(object.State, GameObjectCommand::Done);
  for (const GameObjectPtr& turret : ship.Turrets.Members()) {
    // The attack at the object replaced the one at the place.
    ASSERT_EQ(turret->AttackCommands.size(), 2u);
    // No tick has run since, so the replaced order is still in the turret's list, marked Cancelled
    // and ahead of the new one.
    EXPECT_EQ(turret->AttackCommands.front()->State, GameObjectCommand::Cancelled);
    // The turrets receive an attack at a place even though the ship was told to attack an object.
    // The point, relative to the target, is turned into a world position by adding the target's
    // own, so (0, 1, 0) becomes a point 1 above it.
    const auto* order = dynamic_cast<const objects::AttackPlaceCommand*>(turret->AttackCommands.back().get());
    ASSERT_NE(order, nullptr);
    // The point on the target, in world space (the tank stands on the sea floor's cells).
    EXPECT_EQ(order->Point, target.CurrentState().GetPosition() + math::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(order->IsHuman);
  }

  // Ammunition is the turrets' together.
  dynamic_cast<Unit&>(*ship.Turrets[0]).Armament.Ammo1 = 5;
  dynamic_cast<Unit&>(*ship.Turrets[1]).Armament.Ammo1 = 7;
  EXPECT_EQ(ship.GetAmmo1(), 12);

  objects::TurnToCommand turn(math::vec3(0.0f, 0.0f, 0.0f), true);
  ship.TurnTo(turn, turn.Point);
  // Turning on the spot is refused and not passed on to the turrets, unlike the attack orders.
  EXPECT_EQ(turn.State, GameObjectCommand::Failed);

  // Death passes the turrets to the null player, but they stay aboard.
  ship.Die();
  EXPECT_EQ(ship.Turrets.Size(), 2u);
  EXPECT_EQ(ship.Turrets[0]->GetOwnerId(), 0);
}

TEST_F(ShipTest, AShipWithoutTurretsAnswersForItselfAsAPlainUnit) {
  Ship& ship = MakeShip(L"ship.dsc", math::vec3(-50.0f, 0.0f, 0.0f));
  EXPECT_TRUE(ship.Turrets.IsEmpty());
  EXPECT_FALSE(ship.Capabilities & Unit::CapArmed);
  ship.Armament.Ammo1 = 3;
  // With no turrets the ship's own ammunition counts, whereas the gunboat above reports the sum of
  // its turrets, 5 + 7 = 12.
  EXPECT_EQ(ship.GetAmmo1(), 3);
  objects::AttackPlaceCommand place(math::vec3(-20.0f, 0.0f, 30.0f), true);
  ship.AttackPlace(place, place.Point);
  // Unarmed, the unit's own handler refuses.
  EXPECT_EQ(place.State, GameObjectCommand::Failed);
}

TEST_F(ShipTest, AMissingTurretLocatorFailsTheDescriptorWithItsName) {
  WriteShip(L"cruiser.dsc", [](objects::ShipDesc& desc) {
    // The hull has locators for two turrets only, so the third entry is the first that cannot be
    // matched, and the message must name exactly that one along with the model.
    desc.ShipTurrets = {{L"turret.dsc"}, {L"turret.dsc"}, {L"turret.dsc"}};
  });
  try {
    objects::CreateObject(L"cruiser.dsc", objects::Transformation());
    FAIL() << "a third turret without its locator was accepted";
  } catch (const common::exception& error) {
    EXPECT_NE(error.message().find(L"locator_turret_main_03 is absent in ship.mdl"), std::wstring::npos)
        << common::WideToNarrow(error.message());
  }
}

TEST_F(ShipTest, WhatAShipCarriesDependsOnItsPlaces) {
  // The number of places decides who may board: with 6 the ship takes soldiers and no tanks, with
  // 5 tanks and no soldiers. The carrier takes only aircraft, so there the airfield counts and not
  // its 4 places.
  WriteShip(L"troopship.dsc", [](objects::ShipDesc& desc) { desc.Passengers = 6; });
  WriteShip(L"lighter.dsc", [](objects::ShipDesc& desc) { desc.Passengers = 5; });
  WriteShip(L"carrier.dsc", [](objects::ShipDesc& desc) {
    desc.ModelFile = L"carrier.mdl";
    desc.Passengers = 4;
  });
  const GameObjectPtr soldier = sim_.Place(L"Soldier.dsc", math::vec3(-60.0f, 0.0f, 20.0f));
  const GameObjectPtr tank = sim_.Place(L"Tank.dsc", math::vec3(-60.0f, 0.0f, 30.0f));
  const GameObjectPtr airplane = sim_.Place(L"Airplane.dsc", math::vec3(-60.0f, 0.0f, 40.0f));
  const GameObjectPtr otherShip = sim_.Place(L"ship.dsc", math::vec3(-60.0f, 0.0f, 60.0f));
  struct Case {
    const wchar_t* ship;
    bool soldier;
    bool tank;
    bool airplane;
  };
  const Case cases[] = {
      {L"troopship.dsc", true, false, false},
      {L"lighter.dsc", false, true, false},
      {L"carrier.dsc", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(common::WideToNarrow(c.ship));
    const Ship& ship = PlaceShip(c.ship, math::vec3(-100.0f, 0.0f, 0.0f));
    EXPECT_EQ(ship.CanTakeAsPassenger(*soldier), c.soldier);
    EXPECT_EQ(ship.CanTakeAsPassenger(*tank), c.tank);
    EXPECT_EQ(ship.CanTakeAsPassenger(*airplane), c.airplane);
    EXPECT_FALSE(ship.CanTakeAsPassenger(*otherShip));
    EXPECT_EQ(ship.IsCarrier(), c.airplane);
  }
}

TEST_F(ShipTest, LoadingSeatsAUnitTheShipMayCarryAndRefusesTheRest) {
  WriteShip(L"lighter.dsc", [](objects::ShipDesc& desc) { desc.Passengers = 1; });
  const objects::PlayerPtr own = objects::testing::AddPlayer(L"Own", 1);
  const objects::PlayerPtr enemy = objects::testing::AddPlayer(L"Enemy", 2);
  Ship& ship = PlaceShip(L"lighter.dsc", math::vec3(-100.0f, 0.0f, 0.0f));
  ship.SetPlayer(own);
  const GameObjectPtr hostile = sim_.Place(L"Tank.dsc", math::vec3(-60.0f, 0.0f, 10.0f));
  hostile->SetPlayer(enemy);
  const GameObjectPtr soldier = sim_.Place(L"Soldier.dsc", math::vec3(-60.0f, 0.0f, 20.0f));
  const GameObjectPtr tank = sim_.Place(L"Tank.dsc", math::vec3(-60.0f, 0.0f, 30.0f));
  const GameObjectPtr spare = sim_.Place(L"Tank.dsc", math::vec3(-60.0f, 0.0f, 40.0f));
  const GameObjectPtr house = sim_.Place(L"House.dsc", math::vec3(-60.0f, 0.0f, 60.0f));
  struct Case {
    const char* name;
    GameObjectPtr unit;
    std::int32_t state;
  };
  // The order matters: the ship has a single place, so the first tank takes it and the spare is
  // refused for want of room. Loading nothing counts as Done, since there is nobody to seat.
  const Case cases[] = {
      {"an enemy", hostile, GameObjectCommand::Failed},
      {"a soldier on a small ship", soldier, GameObjectCommand::Failed},
      {"a house", house, GameObjectCommand::Failed},
      {"the ship itself", GameObjectPtr(&ship), GameObjectCommand::Failed},
      {"nothing", GameObjectPtr(), GameObjectCommand::Done},
      {"a tank", tank, GameObjectCommand::Done},
      {"a tank when full", spare, GameObjectCommand::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    objects::LoadCommand load(c.unit, false);
    ship.Load(load, c.unit);
    EXPECT_EQ(load.State, c.state);
  }
  ASSERT_EQ(ship.GetPassengers().Size(), 1u);
  EXPECT_EQ(ship.GetPassengers()[0], tank);
  EXPECT_TRUE(tank->HasFlags(objects::flags::Cargo));
}

TEST_F(ShipTest, UnloadedMembersLandBroadsideAndTheBowFindsTheShore) {
  WriteShip(L"lighter.dsc", [](objects::ShipDesc& desc) { desc.Passengers = 2; });
  // A heading of 0.4 keeps the broadside off the world axes, so a placement that ignored the
  // ship's yaw would show up.
  Ship& ship = PlaceShip(L"lighter.dsc", math::vec3(ShoreX - 30.0f, 0.0f, 0.0f), 0.4f);
  const GameObjectPtr tank = sim_.Place(L"Tank.dsc", math::vec3(-60.0f, 0.0f, 30.0f));
  const float heading = ship.CurrentState().Yaw;
  const math::vec3 forward(std::cos(heading), 0.0f, -std::sin(heading));
  // The landing spot varies within limits, so it is tried many times. Odd rounds pass true, and
  // only in these may the tank lose health, at most half of what it had before.
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    const float before = tank->GetHealth();
    ship.PlaceUnloaded(*tank, i % 2 == 1);
    const math::vec3 offset = tank->NextState().GetPosition() - ship.CurrentState().GetPosition();
    // Dividing the part of the offset along the keel by its length gives the sine of the angle off
    // broadside, and 0.5 is the sine of 30 degrees.
    const float reach = std::hypot(offset.x, offset.z);
    // Within 30 degrees of broadside, 1.2 to 2.2 times the two half lengths away.
    EXPECT_LE(std::fabs(math::Dot(offset, forward)) / reach, 0.5f + 1e-4f);
    const float halves = 10.0f + tank->GetLocalBoundingBox().half.x;
    EXPECT_GE(reach, 1.2f * halves - 1e-3f);
    EXPECT_LE(reach, 2.2f * halves + 1e-3f);
    if (i % 2 == 1) {
      EXPECT_GE(tank->GetHealth(), 0.5f * before - 1e-3f);
      EXPECT_LE(tank->GetHealth(), before + 1e-3f);
    }
  }

  struct Case {
    const char* name;
    float x;
    bool unloads;
  };
  // The bow is looked for two half lengths (20) ahead.
  const Case cases[] = {{"open sea", -50.0f, false}, {"bow over the shelf", ShoreX - 10.0f, true},
                        {"bow over land", LandX - 10.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ship& other = PlaceShip(L"lighter.dsc", math::vec3(c.x, 0.0f, 80.0f));
    // With 20 added, the three ships look at x = -30 (deep), 110 (shelf) and 150 (land). Shallows
    // and dry land both serve for unloading.
    EXPECT_EQ(other.CanUnloadHere(other.CurrentState().GetPosition()), c.unloads);
  }
}

TEST_F(ShipTest, ASavedShipKeepsItsTurretsAndPassengers) {
  WriteShip(L"gunboat.dsc", [](objects::ShipDesc& desc) {
    desc.ShipTurrets = {{L"turret.dsc"}, {L"turret.dsc"}};
    desc.Passengers = 2;
    desc.CrewDescName = L"Tank.dsc";
  });
  // Only the id is kept, because the reset below discards the objects and a reference to the ship
  // would not outlive it. The ship is looked up again by id after each load.
  const std::int32_t id = MakeShip(L"gunboat.dsc", math::vec3(-50.0f, 0.0f, 0.0f)).GetId();
  {
    Ship& ship = dynamic_cast<Ship&>(*map_.GetObjectById(id));
    ASSERT_EQ(ship.GetPassengers().Size(), 2u);
    // Only the second turret gets ammunition, so the total of 4 after loading shows that the
    // turrets' own state came back too.
    dynamic_cast<Unit&>(*ship.Turrets[1]).Armament.Ammo1 = 4;
  }
  for (const bool xml : {false, true}) {
    SCOPED_TRACE(xml ? "XML" : "binary");
    const std::string saved = objects::testing::SaveGame(xml);
    objects::testing::ResetSimulationSingletons();
    // The grid has to be built again after the reset and before the load, which puts the objects
    // back on it. The second round then saves the ship that the first one loaded.
    map::testing::BuildGrid(map_.GetGridMap(), 4, 32, 4, [](std::int32_t, std::int32_t, Cell& cell) {
      cell.WaterDepth = SeaDepth;
    });
    ASSERT_EQ(objects::testing::LoadGame(saved, xml), 0);
    Ship& ship = dynamic_cast<Ship&>(*map_.GetObjectById(id));
    ASSERT_EQ(ship.Turrets.Size(), 2u);
    EXPECT_TRUE(ship.Capabilities & Unit::CapArmed);
    EXPECT_TRUE(ship.Turrets[0]->HasFlags(objects::flags::Cargo));
    EXPECT_EQ(ship.GetPassengers().Size(), 2u);
    EXPECT_EQ(ship.GetAmmo1(), 4);
    // Saving the loaded game must give the same text again, which catches a field that is written
    // but not read back, even if no check above looks at it.
    EXPECT_EQ(objects::testing::SaveGame(xml), saved);
  }
}

// Two runs of the same orders: a ship sailing, a second one sinking, unloading on the way.
std::vector<std::uint64_t> SailAndSink() {
  // Each call has its own simulation, so nothing but the shared start state and the orders can
  // make two runs agree.
  Simulation sim;
  sim.WriteFixtures();
  map::testing::BuildGrid(map::GameMap::Instance().GetGridMap(), 4, 32, 4,
                          [](std::int32_t, std::int32_t, Cell& cell) {
                            cell.WaterDepth = DepthAt(static_cast<float>(cell.X) - 256.0f);
                            cell.TerrainType = 9;
                          });
  auto desc = boost::intrusive_ptr<objects::ShipDesc>(
      dynamic_cast<objects::ShipDesc*>(Simulation::NewDesc(L"Ship").get()));
  desc->WaterDepth = 2.0f;
  desc->Passengers = 2;
  desc->PassengersLocators = {-1, -1};
  for (auto& terrain : desc->TerrainDescriptors) terrain = {1.0f, 0.25f, 0.0f, 0.0f};
  sim.WriteDesc(L"ship.dsc", *desc);
  const GameObjectPtr sailing = sim.Place(L"ship.dsc", math::vec3(-120.0f, 0.0f, 0.0f));
  const GameObjectPtr sinking = sim.Place(L"ship.dsc", math::vec3(-120.0f, 0.0f, 60.0f));
  const GameObjectPtr tank = sim.Place(L"Tank.dsc", math::vec3(-60.0f, 0.0f, 90.0f));
  sim.Start();
  sim.Queue(sailing, new objects::MoveToCommand(math::vec3(-20.0f, 0.0f, -50.0f), false, 0.0f),
            GameObjectCommand::Replace);
  sim.Run(10);
  // The tank was never aboard; it is placed directly. Landing spot, damage, sinking speed and roll
  // all vary within limits in the tests above, so these two calls bring in just what has to repeat
  // from run to run.
  sinking->PlaceUnloaded(*tank, true);
  sinking->Die();
  sim.Run(40);
  return sim.Digests();
}

TEST(ShipDeterminism, TheSameOrdersSailAndSinkAlike) {
  const std::vector<std::uint64_t> first = SailAndSink();
  const std::vector<std::uint64_t> second = SailAndSink();
  // One digest is expected for each tick, 10 + 40 = 50. The check also keeps two empty lists from
  // passing as equal.
  ASSERT_EQ(first.size(), 50u);
  EXPECT_EQ(first, second);
}

}  // namespace ship_tests
