// Editor views of the unit descriptors: the game object rows, then the unit rows; five leaf classes
// append rows of their own.
#include "Descs/descs/Units.h"
#include "Descs/objects/AirplaneDesc.h"
#include "Descs/objects/CannonDesc.h"
#include "Descs/objects/ShipDesc.h"
#include "Descs/objects/SoldierDesc.h"
#include "Descs/objects/TrainDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "Descs/objects/editor/EditorRows.h"
#include "Descs/objects/editor/RecordItems.h"

namespace objects {

using namespace descriptors;

namespace {

// The stored number is the position in this list, from 0 "Unknown" to 4 "Doctor". A name put in
// the middle would shift the meaning of the values after it, so new names belong at the end.
const EnumTable& SupplyTypes() {
  static const EnumTable table = NumberedNames({L"Unknown", L"Refueller", L"Repairer", L"Supplier", L"Doctor"});
  return table;
}

// "March" is stored as 0 and "Battle" as 1.
const EnumTable& BattleStates() {
  static const EnumTable table = NumberedNames({L"March", L"Battle"});
  return table;
}

// Numbered by position: 0 "Infantry", 1 "Sapper", 2 "Officer", 3 "Gunner".
const EnumTable& SoldierTypes() {
  static const EnumTable table = NumberedNames({L"Infantry", L"Sapper", L"Officer", L"Gunner"});
  return table;
}

// The first two rows of the unit's named records at model locators.
void NameAndLocator(Rows& rows, std::wstring& name, int& locator) {
  // The rows bind to the references passed in, so callers must hand over fields of the record
  // itself, not local copies.
  rows.String(name, L"Name");
  rows.Int(locator, L"Locator", 1, 0, IntMax);
}

// "<locator> - <name>", the label of traces and exhausts.
std::wstring LocatorLabel(int locator, const std::wstring& name) { return std::to_wstring(locator) + L" - " + name; }

}  // namespace

// The qualified call builds the game object tree first; an unqualified one would call this method
// again without end. Extend owns that tree while the lambda appends to it and runs the lambda
// before returning, so capturing this is enough. The leaf classes below start from this method in
// the same way, which puts their rows after the unit's.
common::FieldDescriptor* UnitDesc::CreateFieldDescriptor() {
  return Extend(GameObjectDesc::CreateFieldDescriptor(), [this](Rows& rows) {
    rows.String(UnitType, L"UnitType");
    rows.Speed(FuelRate, L"FuelRate");
    rows.Speed(SupplyingRate, L"SupplyingRate");
    rows.Int(CriticalSupplying, L"CriticalSupplying", 1, 0, IntMax);
    rows.Enum(SupplyType, L"SupplyType", SupplyTypes());
    rows.Int(SupplyRepairCost, L"SupplyRepairCost", 1, 0, IntMax);
    rows.Int(SupplyAmmo1Cost, L"SupplyAmmo1Cost", 1, 0, IntMax);
    rows.Int(SupplyAmmo2Cost, L"SupplyAmmo2Cost", 1, 0, IntMax);
    // The armament is a record inside the unit, so its row class builds the whole subtree in its
    // constructor and only the finished row is added here.
    rows.Add(new ArmamentFieldDescriptor(&Armament, L"Armaments"));

    // The armor builder appends inside the "Armor" row; rows still stands for the unit itself.
    Rows armor(rows.Struct(&Armor, L"Armor"));
    armor.Float(Armor.Front, L"Front", 0.5f, 0.0f, FloatMax);
    armor.Float(Armor.Back, L"Back", 0.5f, 0.0f, FloatMax);
    armor.Float(Armor.Side, L"Side", 0.5f, 0.0f, FloatMax);
    armor.Float(Armor.Turret, L"Turret", 0.5f, 0.0f, FloatMax);

    // The editor's order, not the archive's: "FireBlocked" follows "UnitIsFull" here.
    auto& sounds = AcknowledgeSound;
    // Here sounds has to be a reference to the member. Rows keep pointers to the strings, and a
    // local copy would be gone once the lambda returns.
    Rows acknowledge(rows.Struct(&sounds, L"AcknowledgeSound"));
    acknowledge.String(sounds.UnitSelected, L"UnitSelected");
    acknowledge.String(sounds.CommandAccepted, L"CommandAccepted");
    acknowledge.String(sounds.CommandFailed, L"CommandFailed");
    acknowledge.String(sounds.FireObjectAccepted, L"FireObjectAccepted");
    acknowledge.String(sounds.FirePointAccepted, L"FirePointAccepted");
    acknowledge.String(sounds.FireFailed, L"FireFailed");
    acknowledge.String(sounds.OutOfAmmo, L"OutOfAmmo");
    acknowledge.String(sounds.UnitIsFull, L"UnitIsFull");
    acknowledge.String(sounds.FireBlocked, L"FireBlocked");
    acknowledge.String(sounds.LowFuel, L"LowFuel");
    acknowledge.String(sounds.MovingFailed, L"MovingFailed");
    acknowledge.String(sounds.RefuellerCriticalLevel, L"RefuellerCriticalLevel");
    acknowledge.String(sounds.FuelTankIsFull, L"FuelTankIsFull");
    acknowledge.String(sounds.HealthIsFull, L"HealthIsFull");
    acknowledge.String(sounds.AmmoIsFull, L"AmmoIsFull");

    // A temporary builder will do for a single row: it only refers to the structure, which stays
    // in the tree after the builder is gone.
    Rows(rows.Struct(&UnitSound, L"UnitSound")).String(UnitSound.Moving, L"Moving");

    // Element i takes its label from TerrainTypeNames[i], so that table needs at least as many
    // names as there are elements. The number of rows comes from the array, while UnitTerrainItems
    // reports UnitDesc::TerrainTypes to the editor; the two must agree.
    rows.Fixed<UnitTerrainFieldDescriptor>(TerrainDescriptors.data(), TerrainDescriptors.size(), L"TerrainDescriptors",
                                           L"TerrainDescriptor", UnitTerrainItems(), descs::TerrainTypeNames);
    rows.Cos(VisibleSector, L"VisibleSector", 1.0f, 0.0f, 180.0f);
    // The label differs from the field's name here, as it does for "DistanceToDest" and
    // "TracerSpawns" below.
    rows.Float(VisibleRange, L"VisibilityRange", 0.5f, 0.0f, FloatMax);
    rows.Float(AlarmRange, L"AlarmRange", 0.5f, 0.0f, FloatMax);
    rows.Speed(MaxTurnSpeed, L"MaxTurnSpeed");
    rows.Speed(TurnAcceleration, L"TurnAcceleration");
    rows.Angle(AngleToDestination, L"AngleToDestination");
    // The minimum of 1 keeps a zero distance from being entered.
    rows.Float(DistanceToDestination, L"DistanceToDest", 0.5f, 1.0f, FloatMax);
    rows.Int(SmoothingFactor, L"SmoothingFactor", 1, 0, IntMax);
    // The three record arrays get one row per element present now, labelled by the row class;
    // elements inserted later are made by the item descriptor passed last.
    rows.Records<UnitTraceFieldDescriptor>(Traces, L"Traces", L"Trace", UnitTraceItems());
    rows.Records<ExhaustFieldDescriptor>(Exhausts, L"Exhausts", L"Exhaust", ExhaustItems());
    rows.Records<TracerSpawnFieldDescriptor>(Tracers, L"TracerSpawns", L"TracerSpawn", TracerSpawnItems());
    rows.Float(MinRadarRadius, L"MinRadarRadius", 0.5f, 0.0f, FloatMax);
    rows.Float(MaxRadarRadius, L"MaxRadarRadius", 0.5f, 0.0f, FloatMax);
    rows.Enum(UnitBattleState, L"UnitBattleState", BattleStates());
    // The group ids take the whole int range, negative numbers included.
    rows.Int(BattleFrameGroupId, L"BattleFrameGroupId", 1, IntMin, IntMax);
    rows.Int(MarchFrameGroupId, L"MarchFrameGroupId", 1, IntMin, IntMax);
    rows.Angle(BackMovingAngle, L"BackMovingAngle");
    // The minimum of 0.1 keeps the coefficient above zero; ObstacleExtent below has the same
    // floor.
    rows.Float(BackMovingSpeedCoef, L"BackMovingSpeedCoef", 0.05f, 0.1f, FloatMax);
    rows.Float(WaterDepth, L"WaterDepth", 0.05f, 0.0f, FloatMax);
    rows.Float(ObstacleExtent, L"ObstacleExtent", 0.05f, 0.1f, FloatMax);
    rows.Int(Crew, L"Crew", 1, 0, IntMax);
    rows.File(CrewDescName, L"CrewDescName", DescFiles());
    // Elements are labelled "Value", and their rows accept the full int range, unlike the trace
    // and exhaust locators, which start at 0.
    rows.Ints(CrewLocators, L"CrewLocators", L"Value", 1, IntMin, IntMax);
    rows.Int(Passengers, L"Passengers", 1, 0, IntMax);
    rows.Ints(PassengersLocators, L"PassengersLocators", L"Value", 1, IntMin, IntMax);
    rows.Int(ConnectorLocator, L"ConnectorLocator", 1, -1, IntMax);
    rows.Bool(IsAmphibian, L"IsAmphibian");
    rows.Int(WaterlineLocator, L"WaterlineLocator", 1, -1, IntMax);
    rows.Int(PathfindDelay, L"PathfindDelay", 0, 10, IntMax);
    rows.Int(MaxPassability, L"MaxPassability", 1, 0, IntMax);
  });
}

// The tree holds the game object rows, then the unit rows, then these.
common::FieldDescriptor* AirplaneDesc::CreateFieldDescriptor() {
  return Extend(UnitDesc::CreateFieldDescriptor(), [this](Rows& rows) {
    rows.File(ExplosionDescName, L"ExplosionDescName", DescFiles());
    // A single exhaust record rather than an array of them, so the row is made directly and
    // carries this fixed label instead of "<locator> - <name>".
    rows.Add(new ExhaustFieldDescriptor(&FallSmokeDesc, L"FallSmokeDesc"));
    rows.String(AccelerationSound, L"AccelerationSound");
    rows.String(SlowdownSound, L"SlowdownSound");
    rows.Int(BombLocator, L"BombLocator", 1, IntMin, IntMax);
    rows.Ints(StartedPropellerFrames, L"StartedPropellerFrames", L"Value", 1, IntMin, IntMax);
    rows.Ints(StoppedPropellerFrames, L"StoppedPropellerFrames", L"Value", 1, IntMin, IntMax);
    rows.Ints(WheelFrames, L"WheelFrames", L"Value", 1, IntMin, IntMax);
    // Both heights have a floor of 1, so neither can be set to zero or below.
    rows.Float(FlyingHeight, L"FlyingHeight", 1.0f, 1.0f, FloatMax);
    rows.Angle(AssaultAngle, L"AssaultAngle");
    rows.Float(AssaultMinHeight, L"AssaultMinHeight", 1.0f, 1.0f, FloatMax);
    rows.Speed(HeightSpeed, L"HeightSpeed");
    rows.Speed(HeightAcceleration, L"HeightAcceleration");
  });
}

common::FieldDescriptor* CannonDesc::CreateFieldDescriptor() {
  // The minimum of -1 leaves one value below index 0 enterable.
  return Extend(UnitDesc::CreateFieldDescriptor(),
                [this](Rows& rows) { rows.Int(DeadAnimation, L"DeadAnimation", 1, -1, IntMax); });
}

common::FieldDescriptor* ShipDesc::CreateFieldDescriptor() {
  return Extend(UnitDesc::CreateFieldDescriptor(), [this](Rows& rows) {
    // Ship turrets are separate from the turrets of the armament: they have their own vector and
    // go through an item descriptor that adjusts no guns.
    rows.Records<ShipTurretFieldDescriptor>(ShipTurrets, L"ShipTurrets", L"ShipTurret", ShipTurretItems());
  });
}

common::FieldDescriptor* SoldierDesc::CreateFieldDescriptor() {
  return Extend(UnitDesc::CreateFieldDescriptor(), [this](Rows& rows) {
    rows.Float(Experience, L"Experience", 0.1f, 0.0f, FloatMax);
    rows.Enum(SoldierType, L"SoldierType", SoldierTypes());
    rows.Bool(CanBeCrew, L"CanBeCrew");
    rows.Bool(CanBePilot, L"CanBePilot");

    // A reference again, as the rows below must point into this descriptor; chance further down is
    // one for the same reason.
    auto& sapper = SapperDesc;
    Rows sapperRows(rows.Struct(&sapper, L"SapperDesc"));
    sapperRows.Time(sapper.MineScanTime, L"MineScanTime");
    sapperRows.Time(sapper.SetMineTime, L"SetMineTime");
    sapperRows.Float(sapper.MineScanRadius, L"MineScanRadius", 1.0f, FloatMin, FloatMax);
    // The field holds the number of the choice, 0 for "Ammo1" and 1 for "Ammo2".
    sapperRows.Enum(sapper.MineAmmoIndex, L"MineAmmoIndex", AmmoNames());
    sapperRows.Int(sapper.MineAmmoAmount, L"MineAmmoAmount", 1, 0, IntMax);
    sapperRows.File(sapper.MineDescName, L"MineDescName", DescFiles());
    auto& chance = sapper.MineDisarmChance;
    // This builder sits one level deeper, inside "SapperDesc". Its chances are fractions: at a
    // step of 0.05 the range from 0 to 1 takes 20 steps.
    Rows chanceRows(sapperRows.Struct(&chance, L"MineDisarmChance"));
    chanceRows.Float(chance.TankDisarmChance, L"TankDisarmChance", 0.05f, 0.0f, 1.0f);
    chanceRows.Float(chance.PersonalDisarmChance, L"PersonalDisarmChance", 0.05f, 0.0f, 1.0f);
  });
}

common::FieldDescriptor* TrainDesc::CreateFieldDescriptor() {
  return Extend(UnitDesc::CreateFieldDescriptor(), [this](Rows& rows) {
    // Both connectors accept the full int range, whereas the unit's own ConnectorLocator stops at
    // -1.
    rows.Int(ConnectorFront, L"ConnectorFront", 1, IntMin, IntMax);
    rows.Int(ConnectorBack, L"ConnectorBack", 1, IntMin, IntMax);
  });
}

namespace descriptors {

UnitTraceFieldDescriptor::UnitTraceFieldDescriptor(Record* trace, const std::wstring& name)
    : RecordFieldDescriptor(trace, name) {
  Rows rows(*this);
  NameAndLocator(rows, trace->Name, trace->Locator);
  // The particle files go into a plain structure row, not an array row, so no item descriptor is
  // involved and the set of rows is fixed.
  Rows particles(rows.Struct(&trace->ParticleSystems, L"Particles"));
  // File i belongs to terrain type i and is labelled with that type's name, so TerrainTypeNames
  // must be at least as long as ParticleSystems.
  for (std::size_t i = 0; i < trace->ParticleSystems.size(); ++i)
    particles.File(trace->ParticleSystems[i], descs::TerrainTypeNames[i], ParticleFiles());
}

// Locator 3 with the name "Left" gives "3 - Left". Records asks for the label once per element,
// while the tree is being built.
std::wstring UnitTraceFieldDescriptor::Label(const Record& trace) { return LocatorLabel(trace.Locator, trace.Name); }

// Serves both the exhaust array of a unit and the single fall smoke record of an airplane, so a
// row added here appears in both.
ExhaustFieldDescriptor::ExhaustFieldDescriptor(Record* exhaust, const std::wstring& name)
    : RecordFieldDescriptor(exhaust, name) {
  Rows rows(*this);
  NameAndLocator(rows, exhaust->Name, exhaust->Locator);
  rows.File(exhaust->ParticleSystem, L"ParticleSystem", ParticleFiles());
}

std::wstring ExhaustFieldDescriptor::Label(const Record& exhaust) {
  // Same format as the unit traces, so locator 0 with an empty name gives "0 - ".
  return LocatorLabel(exhaust.Locator, exhaust.Name);
}

TracerSpawnFieldDescriptor::TracerSpawnFieldDescriptor(Record* spawn, const std::wstring& name)
    : RecordFieldDescriptor(spawn, name) {
  Rows rows(*this);
  NameAndLocator(rows, spawn->Name, spawn->Locator);
  // The row labelled "TracerDesc" is bound to the field Desc.
  rows.File(spawn->Desc, L"TracerDesc", DescFiles());
}

ShipTurretFieldDescriptor::ShipTurretFieldDescriptor(Record* turret, const std::wstring& name)
    : RecordFieldDescriptor(turret, name) {
  Rows(*this).File(turret->DescName, L"DescName", DescFiles());
}

// There is no Label here because Fixed passes the terrain's name in; Records could not be used
// with this class.
UnitTerrainFieldDescriptor::UnitTerrainFieldDescriptor(Record* terrain, const std::wstring& name)
    : RecordFieldDescriptor(terrain, name) {
  Rows rows(*this);
  rows.Speed(terrain->MaxSpeed, L"MaxSpeed");
  rows.Speed(terrain->MaxAcceleration, L"MaxAcceleration");
}

}  // namespace descriptors
}  // namespace objects
