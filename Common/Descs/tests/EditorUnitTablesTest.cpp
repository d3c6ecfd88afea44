// Editor trees of the unit descriptors and of the armament.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "Descs/descs/DescRegistry.h"
#include "Descs/descs/Units.h"
#include "Descs/objects/AirfieldDesc.h"
#include "Descs/objects/AirplaneDesc.h"
#include "Descs/objects/CannonDesc.h"
#include "Descs/objects/ShipDesc.h"
#include "Descs/objects/SoldierDesc.h"
#include "Descs/objects/SubmarineDesc.h"
#include "Descs/objects/TankDesc.h"
#include "Descs/objects/TrainDesc.h"
#include "Descs/objects/VehicleDesc.h"
#include "EditorRows.h"
#include "ObjectDescSupport.h"

namespace {

using namespace objects;
using namespace objects::testing;

// Builds the rows expected for the unit part of a descriptor, in the editor's order, after the
// game object rows. The rows hold addresses of fields of d, so the list fits that object only and
// only while it lives. The index constants below the function are positions in this list:
// Armaments is the ninth unit row, so its index is 24 + 8 = 32. The 43 unit rows bring the total
// to 67, which makes 67 the index of a leaf class's first own row. A row added or moved here
// shifts those constants and the literal indices 67, 68 and 71 in the leaf class tests.
std::vector<Row> UnitRows(UnitDesc& d) {
  // Row names are the editor's and may differ from the field's: TracerSpawns edits Tracers and
  // VisibilityRange edits VisibleRange. TerrainDescriptors is passed by the address of its first
  // element, while the resizable lists are passed by the address of the container, which stays the
  // same when they grow.
  return Joined(GameObjectRows(d),
                {
                    StringRow(L"UnitType", &d.UnitType),
                    SpeedRow(L"FuelRate", &d.FuelRate),
                    SpeedRow(L"SupplyingRate", &d.SupplyingRate),
                    IntRow(L"CriticalSupplying", &d.CriticalSupplying, 1, 0, IntMax),
                    EnumRow(L"SupplyType", &d.SupplyType, L"Unknown,Refueller,Repairer,Supplier,Doctor"),
                    IntRow(L"SupplyRepairCost", &d.SupplyRepairCost, 1, 0, IntMax),
                    IntRow(L"SupplyAmmo1Cost", &d.SupplyAmmo1Cost, 1, 0, IntMax),
                    IntRow(L"SupplyAmmo2Cost", &d.SupplyAmmo2Cost, 1, 0, IntMax),
                    StructRow(L"Armaments", &d.Armament),
                    StructRow(L"Armor", &d.Armor),
                    StructRow(L"AcknowledgeSound", &d.AcknowledgeSound),
                    StructRow(L"UnitSound", &d.UnitSound),
                    ArrayRow(L"TerrainDescriptors", d.TerrainDescriptors.data(), L"TerrainDescriptor", 3),
                    CosRow(L"VisibleSector", &d.VisibleSector, 1, 0, 180),
                    FloatRow(L"VisibilityRange", &d.VisibleRange, 0.5, 0, FloatMax),
                    FloatRow(L"AlarmRange", &d.AlarmRange, 0.5, 0, FloatMax),
                    SpeedRow(L"MaxTurnSpeed", &d.MaxTurnSpeed),
                    SpeedRow(L"TurnAcceleration", &d.TurnAcceleration),
                    AngleRow(L"AngleToDestination", &d.AngleToDestination),
                    FloatRow(L"DistanceToDest", &d.DistanceToDestination, 0.5, 1, FloatMax),
                    IntRow(L"SmoothingFactor", &d.SmoothingFactor, 1, 0, IntMax),
                    ArrayRow(L"Traces", &d.Traces, L"Trace", 2),
                    ArrayRow(L"Exhausts", &d.Exhausts, L"Exhaust", 2),
                    ArrayRow(L"TracerSpawns", &d.Tracers, L"TracerSpawn", 2),
                    FloatRow(L"MinRadarRadius", &d.MinRadarRadius, 0.5, 0, FloatMax),
                    FloatRow(L"MaxRadarRadius", &d.MaxRadarRadius, 0.5, 0, FloatMax),
                    EnumRow(L"UnitBattleState", &d.UnitBattleState, L"March,Battle"),
                    IntRow(L"BattleFrameGroupId", &d.BattleFrameGroupId, 1, IntMin, IntMax),
                    IntRow(L"MarchFrameGroupId", &d.MarchFrameGroupId, 1, IntMin, IntMax),
                    AngleRow(L"BackMovingAngle", &d.BackMovingAngle),
                    FloatRow(L"BackMovingSpeedCoef", &d.BackMovingSpeedCoef, 0.05f, 0.1f, FloatMax),
                    FloatRow(L"WaterDepth", &d.WaterDepth, 0.05f, 0, FloatMax),
                    FloatRow(L"ObstacleExtent", &d.ObstacleExtent, 0.05f, 0.1f, FloatMax),
                    IntRow(L"Crew", &d.Crew, 1, 0, IntMax),
                    FileRow(L"CrewDescName", &d.CrewDescName, L"Descs/"),
                    ArrayRow(L"CrewLocators", &d.CrewLocators, L"Value", 0),
                    IntRow(L"Passengers", &d.Passengers, 1, 0, IntMax),
                    ArrayRow(L"PassengersLocators", &d.PassengersLocators, L"Value", 0),
                    IntRow(L"ConnectorLocator", &d.ConnectorLocator, 1, -1, IntMax),
                    BoolRow(L"IsAmphibian", &d.IsAmphibian),
                    IntRow(L"WaterlineLocator", &d.WaterlineLocator, 1, -1, IntMax),
                    IntRow(L"PathfindDelay", &d.PathfindDelay, 0, 10, IntMax),
                    IntRow(L"MaxPassability", &d.MaxPassability, 1, 0, IntMax),
                });
}

// Indices of the unit rows after the 24 game object rows.
constexpr std::size_t ArmamentsRow = 32, ArmorRow = 33, AcknowledgeRow = 34, UnitSoundRow = 35, TerrainsRow = 36,
                      VisibleSectorRow = 37, TracesRow = 45, ExhaustsRow = 46, TracerSpawnsRow = 47,
                      CrewLocatorsRow = 59;

// Compares each of the four classes with the unit rows alone, so a row of its own added to one of
// them fails here and then belongs in a test like LeafClassRows.
TEST(UnitEditorTable, PlainUnitClassesShowTheUnitRowsOnly) {
  TankDesc tank;
  AirfieldDesc airfield;
  SubmarineDesc submarine;
  VehicleDesc vehicle;
  // The list type is spelled out because the braces hold pointers to four different classes, from
  // which no common element type can be deduced.
  for (UnitDesc* d : std::initializer_list<UnitDesc*>{&tank, &airfield, &submarine, &vehicle}) {
    SCOPED_TRACE(common::WideToNarrow(d->GetClassName()));
    // The expected rows are built from the same object as the tree, since the comparison depends
    // on field addresses.
    Tree tree(*d);
    EXPECT_EQ(tree.root().name, d->GetClassName() + L"Desc");
    ExpectRows(tree.root(), UnitRows(*d));
  }
}

// Walks from the root into the struct and array rows, which UnitRows checks only from the outside,
// and compares the rows found one level down.
TEST(UnitEditorTable, NestedStructures) {
  TankDesc d;
  Tree tree(d);
  ExpectRows(StructAt(tree.root(), ArmorRow), {
                                                  FloatRow(L"Front", &d.Armor.Front, 0.5, 0, FloatMax),
                                                  FloatRow(L"Back", &d.Armor.Back, 0.5, 0, FloatMax),
                                                  FloatRow(L"Side", &d.Armor.Side, 0.5, 0, FloatMax),
                                                  FloatRow(L"Turret", &d.Armor.Turret, 0.5, 0, FloatMax),
                                              });
  auto& s = d.AcknowledgeSound;
  // Each row edits the sound of its own name, in the editor's order.
  ExpectRows(StructAt(tree.root(), AcknowledgeRow), {
                                                        StringRow(L"UnitSelected", &s.UnitSelected),
                                                        StringRow(L"CommandAccepted", &s.CommandAccepted),
                                                        StringRow(L"CommandFailed", &s.CommandFailed),
                                                        StringRow(L"FireObjectAccepted", &s.FireObjectAccepted),
                                                        StringRow(L"FirePointAccepted", &s.FirePointAccepted),
                                                        StringRow(L"FireFailed", &s.FireFailed),
                                                        StringRow(L"OutOfAmmo", &s.OutOfAmmo),
                                                        StringRow(L"UnitIsFull", &s.UnitIsFull),
                                                        StringRow(L"FireBlocked", &s.FireBlocked),
                                                        StringRow(L"LowFuel", &s.LowFuel),
                                                        StringRow(L"MovingFailed", &s.MovingFailed),
                                                        StringRow(L"RefuellerCriticalLevel", &s.RefuellerCriticalLevel),
                                                        StringRow(L"FuelTankIsFull", &s.FuelTankIsFull),
                                                        StringRow(L"HealthIsFull", &s.HealthIsFull),
                                                        StringRow(L"AmmoIsFull", &s.AmmoIsFull),
                                                    });
  // This struct has a single row, so a second unit sound must be added here as well.
  ExpectRows(StructAt(tree.root(), UnitSoundRow), {StringRow(L"Moving", &d.UnitSound.Moving)});

  // The terrain list has a fixed length: ten entries exist in a fresh tank without any resize. The
  // size is asserted, not just expected, because the loop below indexes all ten.
  const auto& terrains = ArrayAt(tree.root(), TerrainsRow);
  ASSERT_EQ(terrains.items.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    const auto& terrain = ItemAt(terrains, i);
    // An entry is labelled by its position in TerrainTypeNames, so the order of the names and the
    // order of the stored descriptors must stay the same. Entry 9, the last one, has to be Water.
    EXPECT_EQ(terrain.name, descs::TerrainTypeNames[i]);
    EXPECT_EQ(terrain.data, &d.TerrainDescriptors[i]);
    ExpectRows(terrain, {
                            SpeedRow(L"MaxSpeed", &d.TerrainDescriptors[i].MaxSpeed),
                            SpeedRow(L"MaxAcceleration", &d.TerrainDescriptors[i].MaxAcceleration),
                        });
  }
  EXPECT_EQ(terrains.items.back()->name, L"Water");

  // A fresh unit's sector (cosine -1) shows about 180 degrees.
  auto& sector = dynamic_cast<descriptors::CosFieldDescriptor&>(*tree.root().members[VisibleSectorRow]);
  // The field stores a cosine while the row shows degrees: the arc cosine of -1 is pi, shown as
  // 180. The conversion goes through floats, so the check allows a difference of 0.0001 instead of
  // asking for equality.
  EXPECT_NEAR(*sector.GetValue(), 180.0f, 1e-4f);
}

// Checks how the records in the unit's lists are labelled and which rows they carry. Traces and
// exhausts are labelled "locator - name", so locator 7 with name "right" gives "7 - right",
// whereas a tracer spawn shows its name alone.
TEST(UnitEditorTable, RecordsOfTheUnitAreLabelledByLocatorAndName) {
  VehicleDesc d;
  // The lists are filled before the tree is built, because the tree makes one item for each
  // element it finds and the items point at the elements. A resize after that could move the
  // elements and leave the items pointing at freed memory.
  d.Traces.resize(2);
  d.Traces[0].Locator = 3;
  d.Traces[0].Name = L"left";
  d.Traces[1].Locator = 7;
  d.Traces[1].Name = L"right";
  d.Exhausts.resize(1);
  d.Exhausts[0].Locator = 12;
  d.Exhausts[0].Name = L"pipe";
  d.Tracers.resize(1);
  d.Tracers[0].Name = L"mg";
  d.CrewLocators = {4, 5};
  Tree tree(d);

  EXPECT_EQ(ArrayAt(tree.root(), TracesRow).items.size(), 2u);
  EXPECT_EQ(ItemAt(ArrayAt(tree.root(), TracesRow), 0).name, L"3 - left");
  // These references feed the expected rows with field addresses. They stay valid because no list
  // is resized from here on.
  auto& trace = d.Traces[1];
  auto& exhaust = d.Exhausts[0];
  auto& spawn = d.Tracers[0];
  const struct {
    std::size_t row, item;
    const wchar_t* label;
    std::vector<Row> rows;
  } records[] = {
      {TracesRow,
       1,
       L"7 - right",
       {StringRow(L"Name", &trace.Name), IntRow(L"Locator", &trace.Locator, 1, 0, IntMax),
        StructRow(L"Particles", &trace.ParticleSystems)}},
      {ExhaustsRow,
       0,
       L"12 - pipe",
       {StringRow(L"Name", &exhaust.Name), IntRow(L"Locator", &exhaust.Locator, 1, 0, IntMax),
        FileRow(L"ParticleSystem", &exhaust.ParticleSystem, L"Particles/")}},
      {TracerSpawnsRow,
       0,
       L"mg",
       {StringRow(L"Name", &spawn.Name), IntRow(L"Locator", &spawn.Locator, 1, 0, IntMax),
        FileRow(L"TracerDesc", &spawn.Desc, L"Descs/")}},
  };
  // Each entry names the list's row in the unit and the item within it. The trace entry takes item
  // 1, so an item bound to the first element by mistake would show up both in the label and in the
  // addresses.
  for (const auto& r : records) {
    const auto& record = ItemAt(ArrayAt(tree.root(), r.row), r.item);
    EXPECT_EQ(record.name, r.label);
    ExpectRows(record, r.rows);
  }
  // The particle files of a trace are kept per terrain type, so the rows take their names from the
  // same table as the terrain descriptors and use the same index.
  std::vector<Row> particles;
  for (std::size_t i = 0; i < 10; ++i)
    particles.push_back(FileRow(descs::TerrainTypeNames[i], &trace.ParticleSystems[i], L"Particles/"));
  // The path is the Traces row, its second item, then member 2 of that record, which is the
  // Particles struct.
  ExpectRows(StructAt(ItemAt(ArrayAt(tree.root(), TracesRow), 1), 2), particles);

  const auto& crew = ArrayAt(tree.root(), CrewLocatorsRow);
  // Comparing addresses shows that the plain int list uses the shared item descriptor and has no
  // copy of its own. A change to that shared object would reach the other lists that use it too.
  EXPECT_EQ(crew.itemDescriptor, &common::FieldDescriptorHelper::SharedIntItemDescriptor());
  ASSERT_EQ(crew.items.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(crew.items[i]->name, L"Value");
    EXPECT_EQ(crew.items[i]->data, &d.CrewLocators[i]);
    // The elements of a plain int list carry no limits beyond the int range, unlike the gun's fire
    // locators, whose present items start at 0.
    auto& value = dynamic_cast<const common::IntFieldDescriptor&>(*crew.items[i]);
    EXPECT_EQ(value.step, 1);
    EXPECT_EQ(value.min, std::numeric_limits<int>::min());
    EXPECT_EQ(value.max, std::numeric_limits<int>::max());
  }
}

// Checks the classes that add rows to the unit's. Joined puts the own rows last, so they start at
// index 67 in each class.
TEST(UnitEditorTable, LeafClassRows) {
  AirplaneDesc airplane;
  // The temporary tree lives until the end of the whole statement, which is long enough for the
  // comparison. A reference to one of its rows kept for a later statement would dangle.
  ExpectRows(
      Tree(airplane).root(),
      Joined(UnitRows(airplane), {
                                     FileRow(L"ExplosionDescName", &airplane.ExplosionDescName, L"Descs/"),
                                     StructRow(L"FallSmokeDesc", &airplane.FallSmokeDesc),
                                     StringRow(L"AccelerationSound", &airplane.AccelerationSound),
                                     StringRow(L"SlowdownSound", &airplane.SlowdownSound),
                                     IntRow(L"BombLocator", &airplane.BombLocator, 1, IntMin, IntMax),
                                     ArrayRow(L"StartedPropellerFrames", &airplane.StartedPropellerFrames, L"Value", 0),
                                     ArrayRow(L"StoppedPropellerFrames", &airplane.StoppedPropellerFrames, L"Value", 0),
                                     ArrayRow(L"WheelFrames", &airplane.WheelFrames, L"Value", 0),
                                     FloatRow(L"FlyingHeight", &airplane.FlyingHeight, 1, 1, FloatMax),
                                     AngleRow(L"AssaultAngle", &airplane.AssaultAngle),
                                     FloatRow(L"AssaultMinHeight", &airplane.AssaultMinHeight, 1, 1, FloatMax),
                                     SpeedRow(L"HeightSpeed", &airplane.HeightSpeed),
                                     SpeedRow(L"HeightAcceleration", &airplane.HeightAcceleration),
                                 }));
  auto& smoke = airplane.FallSmokeDesc;
  // FallSmokeDesc is the airplane's second own row, hence 67 + 1 = 68.
  ExpectRows(StructAt(Tree(airplane).root(), 68), {
                                                      StringRow(L"Name", &smoke.Name),
                                                      IntRow(L"Locator", &smoke.Locator, 1, 0, IntMax),
                                                      FileRow(L"ParticleSystem", &smoke.ParticleSystem, L"Particles/"),
                                                  });

  // The minimum of DeadAnimation is -1, one below the first valid index, so the row can also hold
  // the value for no animation.
  CannonDesc cannon;
  ExpectRows(Tree(cannon).root(),
             Joined(UnitRows(cannon), {IntRow(L"DeadAnimation", &cannon.DeadAnimation, 1, -1, IntMax)}));

  TrainDesc train;
  ExpectRows(Tree(train).root(),
             Joined(UnitRows(train), {
                                         IntRow(L"ConnectorFront", &train.ConnectorFront, 1, IntMin, IntMax),
                                         IntRow(L"ConnectorBack", &train.ConnectorBack, 1, IntMin, IntMax),
                                     }));

  ShipDesc ship;
  // The turrets are created before the tree for the same reason as the traces above: items are
  // made from the elements present at that time. The tree has a name here because its rows are
  // used over several statements.
  ship.ShipTurrets.resize(2);
  ship.ShipTurrets[1].DescName = L"Turrets/aa.dsc";
  Tree shipTree(ship);
  ExpectRows(shipTree.root(), Joined(UnitRows(ship), {ArrayRow(L"ShipTurrets", &ship.ShipTurrets, L"ShipTurret", 2)}));
  // ShipTurrets is the only row the ship adds, so it sits at index 67.
  const auto& turrets = ArrayAt(shipTree.root(), 67);
  ASSERT_EQ(turrets.items.size(), 2u);
  const auto& aa = ItemAt(turrets, 1);
  // A ship turret has no name field among its rows, so its label is the descriptor file it refers
  // to.
  EXPECT_EQ(aa.name, L"Turrets/aa.dsc");
  ExpectRows(aa, {FileRow(L"DescName", &ship.ShipTurrets[1].DescName, L"Descs/")});
}

// Checks the soldier's own rows and then goes two structs deep, through SapperDesc to the disarm
// chances.
TEST(UnitEditorTable, SoldierRowsAndSapper) {
  SoldierDesc d;
  Tree tree(d);
  ExpectRows(tree.root(),
             Joined(UnitRows(d), {
                                     FloatRow(L"Experience", &d.Experience, 0.1f, 0, FloatMax),
                                     EnumRow(L"SoldierType", &d.SoldierType, L"Infantry,Sapper,Officer,Gunner"),
                                     BoolRow(L"CanBeCrew", &d.CanBeCrew),
                                     BoolRow(L"CanBePilot", &d.CanBePilot),
                                     StructRow(L"SapperDesc", &d.SapperDesc),
                                 }));
  auto& s = d.SapperDesc;
  // SapperDesc is the fifth own row of the soldier: 67 + 4 = 71. Inside it MineDisarmChance is the
  // seventh row, reached below as index 6.
  const auto& sapper = StructAt(tree.root(), 71);
  ExpectRows(sapper, {
                         TimeRow(L"MineScanTime", &s.MineScanTime),
                         TimeRow(L"SetMineTime", &s.SetMineTime),
                         FloatRow(L"MineScanRadius", &s.MineScanRadius, 1, FloatMin, FloatMax),
                         EnumRow(L"MineAmmoIndex", &s.MineAmmoIndex, L"Ammo1,Ammo2"),
                         IntRow(L"MineAmmoAmount", &s.MineAmmoAmount, 1, 0, IntMax),
                         FileRow(L"MineDescName", &s.MineDescName, L"Descs/"),
                         StructRow(L"MineDisarmChance", &s.MineDisarmChance),
                     });
  // Both chances are fractions, so their rows are limited to the range from 0 to 1 and move in
  // steps of 0.05.
  ExpectRows(StructAt(sapper, 6),
             {
                 FloatRow(L"TankDisarmChance", &s.MineDisarmChance.TankDisarmChance, 0.05f, 0, 1),
                 FloatRow(L"PersonalDisarmChance", &s.MineDisarmChance.PersonalDisarmChance, 0.05f, 0, 1),
             });
}

// Builds the rows expected for one gun. The tests below address some of them by position: 4 is
// Speed, 18 FireLocators, 29 to 31 the three stock angles and 33 Particles, so a row inserted in
// between means changing those numbers. A few rows are named differently from their field:
// TurretIndex edits TurretNumber and SoundScheme edits Sound. The addresses point into g, so the
// list must be built anew after the gun vector has grown or shrunk.
std::vector<Row> GunRows(ArmamentDesc::GunDescriptor& g) {
  return {
      StringRow(L"Name", &g.Name),
      FloatRow(L"Damage", &g.Damage, 1, 0, FloatMax),
      FloatRow(L"Caliber", &g.Caliber, 0.01f, 0, FloatMax),
      FloatRow(L"Accuracy", &g.Accuracy, 0.01f, 0, FloatMax),
      SpeedRow(L"Speed", &g.Speed),
      BoolRow(L"CanFireDirect", &g.CanFireDirect),
      BoolRow(L"CanFireBallistic", &g.CanFireBallistic),
      BoolRow(L"CanFireZenith", &g.CanFireZenith),
      BoolRow(L"DirectOrder", &g.DirectOrder),
      TimeRow(L"ReloadTime", &g.ReloadTime),
      TimeRow(L"BurstReloadTime", &g.BurstReloadTime),
      TimeRow(L"DelayTime", &g.DelayTime),
      IntRow(L"BurstShots", &g.BurstShots, 1, 0, IntMax),
      IntRow(L"BurstDispersion", &g.BurstDispersion, 1, 0, IntMax),
      ScaledRow(L"RecoilSpeed", &g.RecoilSpeed, 0.1f, 0, FloatMax),
      ScaledRow(L"RecoilSpring", &g.RecoilSpring, 0.1f, 0, FloatMax),
      EnumRow(L"UseAmmo", &g.UseAmmo, L"Ammo1,Ammo2"),
      IntRow(L"AmmoAmount", &g.AmmoAmount, 1, 1, IntMax),
      ArrayRow(L"FireLocators", &g.FireLocators, L"FireLocator", 0),
      EnumRow(L"DefaultFireType", &g.DefaultFireType, L"DirectFire,BallisticFire,ZenithFire,Bombardment"),
      FloatRow(L"DirectDeadZone", &g.DirectDeadZone, 1, FloatMin, FloatMax),
      FloatRow(L"DirectMaxRadius", &g.DirectMaxRadius, 1, FloatMin, FloatMax),
      FloatRow(L"BallisticDeadZone", &g.BallisticDeadZone, 1, FloatMin, FloatMax),
      FloatRow(L"BallisticMaxRadius", &g.BallisticMaxRadius, 1, FloatMin, FloatMax),
      AngleRow(L"LeftFiringSector", &g.LeftFiringSector),
      AngleRow(L"RightFiringSector", &g.RightFiringSector),
      IntRow(L"TurretIndex", &g.TurretNumber, 1, -1, IntMax),
      IntRow(L"StockLocator", &g.StockLocator, 1, -1, IntMax),
      IntRow(L"BarrelLocator", &g.BarrelLocator, 1, -1, IntMax),
      AngleRow(L"StockDirectAngle", &g.StockDirectAngle),
      AngleRow(L"StockBallisticAngle", &g.StockBallisticAngle),
      AngleRow(L"StockZenithAngle", &g.StockZenithAngle),
      AngleRow(L"StockRotationSpeed", &g.StockRotationSpeed),
      ArrayRow(L"Particles", &g.Particles, L"Particle", 0),
      FileRow(L"DetonationDescName", &g.DetonationDesc, L"Descs/"),
      FileRow(L"ShellDesc", &g.ShellDesc, L"Descs/"),
      StringRow(L"SoundScheme", &g.Sound),
  };
}

// Builds the rows expected for one turret. Positions 2 and 3, the two turn angles, are used by
// index in the test of the defaults. The turret's stock fields have no row, so the editor cannot
// change them here.
std::vector<Row> TurretRows(ArmamentDesc::TurretDescriptor& t) {
  return {
      StringRow(L"Name", &t.Name),
      IntRow(L"BaseLocator", &t.BaseLocator, 1, -1, IntMax),
      AngleRow(L"TurnLeftAngle", &t.TurnLeftAngle),
      AngleRow(L"TurnRightAngle", &t.TurnRightAngle),
      AngleRow(L"RotationSpeed", &t.RotationSpeed),
      StringRow(L"TurnTurretSound", &t.TurnTurretSound),
  };
}

// Checks the armament from the top down: its own rows, one gun, one turret, and then the gun's
// lists and the unit its speed is shown in.
TEST(ArmamentEditorTable, ArmamentGunAndTurretRows) {
  TankDesc d;
  auto& a = d.Armament;
  // Guns, turrets and their inner lists are all filled before the tree is built, since its items
  // point straight at these elements.
  a.GunDescs.resize(1);
  a.GunDescs[0].Name = L"cannon";
  a.GunDescs[0].FireLocators = {2, 3};
  a.GunDescs[0].Particles = {L"flash.psy"};
  a.GunDescs[0].Speed = 0.05f;
  a.TurretDescs.resize(1);
  a.TurretDescs[0].Name = L"main";
  Tree tree(d);
  const auto& armament = StructAt(tree.root(), ArmamentsRow);
  ExpectRows(armament, {
                           IntRow(L"Ammo1", &a.Ammo1, 1, 0, IntMax),
                           IntRow(L"Ammo2", &a.Ammo2, 1, 0, IntMax),
                           ArrayRow(L"Guns", &a.GunDescs, L"Gun", 2),
                           ArrayRow(L"Turrets", &a.TurretDescs, L"Turret", 2),
                           TimeRow(L"FiringTimeOut", &a.FiringTimeOut),
                           IntRow(L"NumberOfTries", &a.NumberOfTries, 1, IntMin, IntMax),
                           FloatRow(L"DispersionDecCoef", &a.DispersionDecCoef, 0.05f, 0, 1),
                           FloatRow(L"BurstReloadDecCoef", &a.BurstReloadDecCoef, 0.05f, 0, 1),
                           BoolRow(L"GrenadeSecondaryFire", &a.GrenadeSecondaryFire),
                       });
  // Guns and Turrets are members 2 and 3 of the armament, after the two ammo rows. Both label
  // their items by name.
  const auto& gun = ItemAt(ArrayAt(armament, 2), 0);
  EXPECT_EQ(gun.name, L"cannon");
  ExpectRows(gun, GunRows(a.GunDescs[0]));
  const auto& turret = ItemAt(ArrayAt(armament, 3), 0);
  EXPECT_EQ(turret.name, L"main");
  ExpectRows(turret, TurretRows(a.TurretDescs[0]));

  // Present locators carry 1 / 0 / max; the item descriptor makes new ones with the full int range.
  const auto& locators = ArrayAt(gun, 18);
  ASSERT_EQ(locators.items.size(), 2u);
  // Rows for the locators already present are built with a minimum of 0, and each must point at
  // its own element of the vector.
  for (std::size_t i = 0; i < 2; ++i) {
    auto& row = dynamic_cast<const common::IntFieldDescriptor&>(*locators.items[i]);
    EXPECT_EQ(row.name, L"FireLocator");
    EXPECT_EQ(row.data, &a.GunDescs[0].FireLocators[i]);
    EXPECT_EQ(row.min, 0);
  }
  // The element is inserted through the item descriptor, which gets the address of the list, the
  // position and the label. The caller owns the row returned, so it goes into a unique_ptr. From
  // here on the items in the tree may point at the old storage of the vector, so the test does not
  // use them again.
  std::unique_ptr<common::FieldDescriptor> added(
      locators.itemDescriptor->InsertElement(locators.data, 2, locators.itemName));
  // The new element starts at the lowest int, which is also the minimum of the row made for it:
  // {2, 3} becomes {2, 3, lowest int}.
  EXPECT_EQ(a.GunDescs[0].FireLocators, (std::vector<int>{2, 3, std::numeric_limits<int>::min()}));
  EXPECT_EQ(dynamic_cast<common::IntFieldDescriptor&>(*added).min, std::numeric_limits<int>::min());
  EXPECT_EQ(added->name, L"FireLocator");

  // The list row itself says nothing about a folder, so the folder is checked on the item:
  // particle files are looked up under Particles/.
  const auto& particles = ArrayAt(gun, 33);
  ASSERT_EQ(particles.items.size(), 1u);
  EXPECT_EQ(dynamic_cast<const common::FileFieldDescriptor&>(*particles.items[0]).folder, L"Particles/");

  // Unlike the weapon's, the gun's speed shows per second.
  auto& speed = dynamic_cast<descriptors::SpeedFieldDescriptor<float>&>(*gun.members[4]);
  // Speed is stored per tick and shown per second, at ten ticks to the second: the 0.05 set above
  // is shown as 0.05 * 10 = 0.5.
  EXPECT_FLOAT_EQ(*speed.GetValue(), 0.5f);
}

// Inserts a gun and a turret into an empty armament and checks every default the editor hands to
// the user. These values define what a new element means before anything is typed in, so a changed
// default in the descriptor must be changed here too.
TEST(ArmamentEditorTable, InsertedGunsAndTurretsStartWithTheirDefaults) {
  TankDesc d;
  Tree tree(d);
  const auto& armament = StructAt(tree.root(), ArmamentsRow);
  const auto& guns = ArrayAt(armament, 2);
  EXPECT_TRUE(guns.items.empty());
  // The row returned is bound to the new element and carries the label passed in, not the gun's
  // name, which is still empty.
  std::unique_ptr<common::FieldDescriptor> gunRow(guns.itemDescriptor->InsertElement(guns.data, 0, L"New gun"));
  ASSERT_EQ(d.Armament.GunDescs.size(), 1u);
  auto& gun = d.Armament.GunDescs[0];
  EXPECT_EQ(gunRow->name, L"New gun");
  EXPECT_EQ(gunRow->data, &gun);
  // The new row must be a full gun struct with the same rows as a gun found when the tree is
  // built, so both ways of making a gun row have to stay alike.
  ExpectRows(dynamic_cast<common::StructFieldDescriptor&>(*gunRow), GunRows(gun));

  EXPECT_TRUE(gun.Name.empty() && gun.DetonationDesc.empty() && gun.ShellDesc.empty() && gun.Sound.empty());
  // For the turret and the locators -1 means none. Zero would be wrong as a default, since it is a
  // valid index.
  EXPECT_EQ(gun.TurretNumber, -1);
  EXPECT_EQ(gun.StockLocator, -1);
  EXPECT_EQ(gun.BarrelLocator, -1);
  EXPECT_TRUE(gun.FireLocators.empty() && gun.Particles.empty());
  EXPECT_EQ(gun.ReloadTime + gun.BurstReloadTime + gun.DelayTime, 0);
  // One shot per burst, not zero, is the default, just as the ammo used per shot starts at 1.
  EXPECT_EQ(gun.BurstShots, 1);
  EXPECT_EQ(gun.BurstDispersion, 0);
  EXPECT_EQ(gun.RecoilSpeed, 0.05f);
  EXPECT_EQ(gun.RecoilSpring, 100.0f);
  // A new gun fires directly and in no other way, which agrees with the default fire type 0, the
  // first name in the list, DirectFire.
  EXPECT_TRUE(gun.CanFireDirect);
  EXPECT_FALSE(gun.CanFireBallistic || gun.CanFireZenith || gun.DirectOrder);
  EXPECT_EQ(gun.DefaultFireType, 0);
  EXPECT_EQ(gun.DirectDeadZone, 10.0f);
  EXPECT_EQ(gun.BallisticDeadZone, 100.0f);
  EXPECT_EQ(gun.DirectMaxRadius, 100.0f);
  EXPECT_EQ(gun.BallisticMaxRadius, 200.0f);
  // Angles are stored in radians, so ten degrees are written as a product with the same constant,
  // which allows an exact comparison.
  EXPECT_EQ(gun.StockDirectAngle, 10 * descs::RadiansPerDegree);
  EXPECT_EQ(gun.StockBallisticAngle, -1.0f);
  EXPECT_EQ(gun.StockZenithAngle, -1.0f);
  EXPECT_EQ(gun.StockRotationSpeed + gun.LeftFiringSector + gun.RightFiringSector, 0.0f);
  EXPECT_EQ(gun.UseAmmo, 0);
  EXPECT_EQ(gun.AmmoAmount, 1);
  EXPECT_EQ(gun.Caliber + gun.Damage + gun.Accuracy + gun.Speed, 0.0f);

  auto& gunTree = dynamic_cast<common::StructFieldDescriptor&>(*gunRow);
  // Reads a gun row the way the editor shows it, in degrees. The angle rows derive from the float
  // row, so casting to that base is enough to reach the converting GetValue.
  auto angle = [&](std::size_t row) {
    return *dynamic_cast<common::FloatFieldDescriptor&>(*gunTree.members[row]).GetValue();
  };
  // The default of -1 in the other two angles is a plain radian value, so it appears as -180 / pi,
  // about -57.3 degrees, and not as -1.
  EXPECT_FLOAT_EQ(angle(29), 10.0f);         // StockDirectAngle
  EXPECT_FLOAT_EQ(angle(30), -57.2957764f);  // StockBallisticAngle: -1 radian
  EXPECT_FLOAT_EQ(angle(31), -57.2957764f);  // StockZenithAngle

  const auto& turrets = ArrayAt(armament, 3);
  std::unique_ptr<common::FieldDescriptor> turretRow(
      turrets.itemDescriptor->InsertElement(turrets.data, 0, L"New turret"));
  ASSERT_EQ(d.Armament.TurretDescs.size(), 1u);
  auto& turret = d.Armament.TurretDescs[0];
  EXPECT_EQ(turretRow->name, L"New turret");
  ExpectRows(dynamic_cast<common::StructFieldDescriptor&>(*turretRow), TurretRows(turret));
  EXPECT_TRUE(turret.Name.empty() && turret.TurnTurretSound.empty());
  EXPECT_EQ(turret.BaseLocator, -1);
  // This is pi as a float, half a turn to either side, and the loop at the end of the test sees it
  // shown as 180 degrees.
  EXPECT_EQ(turret.TurnLeftAngle, 3.14159274f);
  EXPECT_EQ(turret.TurnRightAngle, 3.14159274f);
  EXPECT_EQ(turret.RotationSpeed, 0.0f);
  // The stock fields of a turret do not appear in its rows, so their defaults can be checked only
  // on the descriptor itself. They match those of a new gun.
  EXPECT_EQ(turret.StockLocator, -1);
  EXPECT_EQ(turret.StockDirectAngle, 10 * descs::RadiansPerDegree);
  EXPECT_EQ(turret.StockBallisticAngle, -1.0f);
  EXPECT_EQ(turret.StockZenithAngle, -1.0f);
  EXPECT_EQ(turret.StockRotationSpeed, 0.0f);
  auto& turretTree = dynamic_cast<common::StructFieldDescriptor&>(*turretRow);
  for (std::size_t row : {2u, 3u})
    EXPECT_FLOAT_EQ(*dynamic_cast<common::FloatFieldDescriptor&>(*turretTree.members[row]).GetValue(), 180.0f);
}

// The editor writes rows and adds elements one at a time; the armament's indexed values must still
// hold when it is done.
TEST(ArmamentEditorTable, GunsAndTurretsComingAndGoingKeepTheIndexedValuesInStep) {
  // The capture is set up before anything is inserted, so that the last check covers the whole
  // sequence of edits.
  LogCapture log;
  TankDesc d;
  auto& a = d.Armament;
  Tree tree(d);
  const auto& armament = StructAt(tree.root(), ArmamentsRow);
  const auto& guns = ArrayAt(armament, 2);
  const auto& turrets = ArrayAt(armament, 3);
  // Inserts an element with the list's own label and frees the returned row at once, since only
  // the change in the data matters here. The array row stays usable throughout, because its data
  // is the address of the vector and not of an element.
  auto insert = [](const common::ArrayFieldDescriptor& array, std::size_t index) {
    std::unique_ptr<common::FieldDescriptor>(array.itemDescriptor->InsertElement(array.data, index, array.itemName));
  };
  const std::size_t rows = ArmamentDesc::PriorityRows;

  // The first gun starts the table: priority 1 for every target type.
  insert(guns, 0);
  // The table has one row for each target type and one column for each gun, so its number of rows
  // is fixed and the columns must follow GunDescs.
  ASSERT_EQ(a.PriorityTable.size(), rows);
  for (const auto& row : a.PriorityTable) EXPECT_EQ(row, std::vector<float>{1.0f});
  // A gun inserted in front gets a column of its own; the first keeps its priorities.
  for (std::size_t r = 0; r < rows; ++r) a.PriorityTable[r][0] = float(r);
  // Each row r holds its own number by now, which lets the old column be told from a new one
  // filled with 1. After this insert row 5 reads {1, 5}, and after the append {1, 5, 1}.
  insert(guns, 0);
  insert(guns, 5);  // past the end: appended
  ASSERT_EQ(a.GunDescs.size(), 3u);
  for (std::size_t r = 0; r < rows; ++r) EXPECT_EQ(a.PriorityTable[r], (std::vector<float>{1.0f, float(r), 1.0f}));
  // A removed gun takes its column along.
  guns.itemDescriptor->RemoveElement(guns.data, 0);
  // Three columns went down to two with the first removal, so row 5 reads {5, 1}. Index 7 is
  // outside the list and must change neither the guns nor the table.
  guns.itemDescriptor->RemoveElement(guns.data, 7);  // past the end: nothing
  for (std::size_t r = 0; r < rows; ++r) EXPECT_EQ(a.PriorityTable[r], (std::vector<float>{float(r), 1.0f}));

  // Guns follow their turret as turrets before it come and go; a removed turret's guns are on none.
  insert(turrets, 0);
  // Two turrets exist now. The first gun is put on the second turret and the second gun on the
  // first, so that one index lies at or above the next insert position and the other below it.
  insert(turrets, 1);
  a.GunDescs[0].TurretNumber = 1;
  a.GunDescs[1].TurretNumber = 0;
  insert(turrets, 1);
  // The turret inserted at 1 pushes the old turret 1 to 2, so the gun's 1 becomes 2. The other
  // gun's 0 lies before the insert position and stays.
  EXPECT_EQ(a.GunDescs[0].TurretNumber, 2);
  EXPECT_EQ(a.GunDescs[1].TurretNumber, 0);
  turrets.itemDescriptor->RemoveElement(turrets.data, 0);
  // Removing turret 0 moves the later ones down, so 2 becomes 1, while the gun that stood on the
  // removed turret gets -1 instead of slipping onto its successor.
  EXPECT_EQ(a.GunDescs[0].TurretNumber, 1);
  EXPECT_EQ(a.GunDescs[1].TurretNumber, -1);
  // Nothing needed a repair.
  EXPECT_EQ(log.Text(), "");
}

// Rows write values unchecked, and AfterEdit then replaces those out of range and logs each under
// the file name it was given. A second call shows that correct values are neither altered nor
// reported.
TEST(ArmamentEditorTable, AfterEditHoldsWhatRowsWroteOutOfRangeUnderTheFileName) {
  LogCapture log;
  TankDesc d;
  auto& a = d.Armament;
  a.GunDescs.resize(2);
  a.GunDescs[0].Name = L"main";
  a.GunDescs[1].Name = L"coaxial";
  a.TurretDescs.resize(1);
  // The table is given its right size by hand, one column for each of the two guns, because
  // resizing the vector directly does not go through the item descriptor that adds columns.
  a.PriorityTable.assign(ArmamentDesc::PriorityRows, std::vector<float>(2, 3.0f));
  Tree tree(d);
  const auto& guns = ArrayAt(StructAt(tree.root(), ArmamentsRow), 2);
  // Rows write what they are given: their limits are for the front end.
  auto& turret = dynamic_cast<common::IntFieldDescriptor&>(Member(ItemAt(guns, 0), L"TurretIndex"));
  // With a single turret the valid numbers are -1 and 0, so 1 is the first value out of range.
  turret.SetValue(1);
  auto& fireType = dynamic_cast<common::EnumFieldDescriptor&>(Member(ItemAt(guns, 1), L"DefaultFireType"));
  // The row offers four fire types, numbered 0 to 3, so 9 names none of them.
  fireType.SetValue(9);
  EXPECT_EQ(a.GunDescs[0].TurretNumber, 1);

  // Calling through the base class shows that the edit hook reaches the tank's armament when only
  // a BasicDesc is known.
  descs::BasicDesc& desc = d;
  desc.AfterEdit(L"tanks/t34.dsc");
  // The two replacements differ: an unknown turret becomes none, which is -1, whereas a fire type
  // must always be one of the list and falls back to 0.
  EXPECT_EQ(a.GunDescs[0].TurretNumber, -1);
  EXPECT_EQ(a.GunDescs[1].DefaultFireType, 0);
  EXPECT_EQ(log.Count("tanks/t34.dsc: gun main has TurretNumber 1, out of range; -1 is used"), 1);
  EXPECT_EQ(log.Count("tanks/t34.dsc: gun coaxial has DefaultFireType 9, out of range; 0 is used"), 1);
  // Values in range stay as they are, the priorities included.
  turret.SetValue(0);
  desc.AfterEdit(L"tanks/t34.dsc");
  EXPECT_EQ(a.GunDescs[0].TurretNumber, 0);
  EXPECT_EQ(a.PriorityTable[15], (std::vector<float>{3.0f, 3.0f}));
  // The count covers the whole log, so 2 means that the second call added nothing to the two
  // messages of the first.
  EXPECT_EQ(log.Count("out of range"), 2);
  EXPECT_EQ(log.Count("PriorityArray"), 0);
}

}  // namespace
