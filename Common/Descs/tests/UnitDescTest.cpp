/*
 * Checks that unit descs survive the XML and binary archives, that files of older class versions
 * still load, and that bad input is caught. Fill gives a TankDesc recognisable values, the archive
 * helpers write and read it, and ExpectSameUnit compares the copy with its source, while
 * ChildElements looks at the layout of the written XML. The version tests load stored fixtures and
 * state what was read, converted or left at its default. Further tests feed in damaged text, cut
 * bytes or out-of-range numbers and expect an error naming the file or a logged repair.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "DescTestUtil.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/TextConversion.h"
#include "Descs/objects/TankDesc.h"
#include "ObjectDescSupport.h"

namespace {

using objects::ArmamentDesc;
using objects::TankDesc;
using objects::testing::LogCapture;
using objects::testing::ModelLibrary;

// A null result is reported here with the fixture's name but still returned, because a fatal
// ASSERT cannot be used in a function that returns a value. Callers therefore repeat ASSERT_TRUE
// before they dereference the pointer.
boost::intrusive_ptr<TankDesc> Fixture(const char* name) {
  auto tank = descs::testing::ReadFixtureAs<TankDesc>(std::string("objects/") + name);
  EXPECT_TRUE(tank) << name;
  return tank;
}

// The values are tied to other places. ExpectSameUnit repeats some as literals (-1.0f, 25) and
// asserts the list sizes, and the tests that search or damage the XML look for the exact text
// these numbers produce. Change them together.
void Fill(TankDesc& tank) {
  tank.UnitType = L"heavy";
  tank.FuelRate = 0.25f;
  tank.SupplyingRate = 0.5f;
  tank.CriticalSupplying = 3;
  tank.SupplyType = 2;
  tank.SupplyRepairCost = 4;
  tank.SupplyAmmo1Cost = 5;
  tank.SupplyAmmo2Cost = 6;
  // The sector is held as the cosine of its angle, so one radian is stored as about 0.5403. By the
  // same rule the 180 degrees of the version 1 fixture are held as -1.
  tank.VisibleSector = std::cos(1.0f);
  tank.VisibleRange = 30.0f;
  tank.AlarmRange = 60.0f;
  tank.MaxTurnSpeed = 0.07f;
  tank.TurnAcceleration = 0.03f;
  tank.AngleToDestination = 0.5f;
  tank.DistanceToDestination = 6.0f;
  tank.SmoothingFactor = 4;
  tank.ObstacleExtent = 0.7f;
  tank.PathfindDelay = 12;
  tank.WaterDepth = 1.5f;
  tank.UnitBattleState = 0;
  tank.BackMovingAngle = 2.0f;
  tank.BackMovingSpeedCoef = 0.6f;
  tank.MaxPassability = 80;
  tank.Armor = {10.0f, 5.0f, 7.0f, 12.0f};
  tank.AcknowledgeSound.UnitSelected = L"sel";
  tank.AcknowledgeSound.AmmoIsFull = L"full";
  tank.UnitSound.Moving = L"engine";
  tank.Crew = 2;
  tank.Passengers = 1;
  tank.CrewDescName = L"crew.dsc";
  // Three locators for a crew of two, and none for one passenger. The mismatch is wanted: reading
  // a current file must keep the lists as written and not resize them to Crew or Passengers.
  tank.CrewLocators = {3, 4, 5};
  tank.PassengersLocators = {};
  tank.IsAmphibian = true;
  tank.WaterlineLocator = 9;
  tank.BattleFrameGroupId = 1;
  tank.MarchFrameGroupId = 2;
  // Index 9 is the last of the ten terrain records, so a loop that stops early on writing or
  // reading loses this value and shows up in the comparison.
  tank.TerrainDescriptors[9] = {0.5f, 0.1f, 0.2f, 0.3f};
  tank.Traces = {{L"track", 3, {}}};
  tank.Traces[0].ParticleSystems[9] = L"splash.psy";
  tank.Exhausts = {{L"pipe", 4, L"smoke.psy"}};
  tank.ConnectorLocator = 8;
  tank.Tracers = {{L"t", 2, L"tracer.dsc"}};
  ArmamentDesc::TurretDescriptor turret;
  turret.Name = L"main";
  turret.TurnLeftAngle = -1.0f;
  turret.TurnRightAngle = 1.5707964f;
  turret.TurnTurretSound = L"whirr";
  tank.Armament.TurretDescs = {turret};
  ArmamentDesc::GunDescriptor gun;
  gun.Name = L"76mm";
  // With one turret, 0 is the only index that fits the list. A number past the end would be
  // replaced by -1 on reading.
  gun.TurretNumber = 0;
  gun.FireLocators = {6, 7};
  gun.ReloadTime = 25;
  gun.StockBallisticAngle = 0.3f;
  gun.LeftFiringSector = 0.2f;
  gun.Speed = 40.0f;
  gun.Particles = {L"fire.psy"};
  gun.ShellDesc = L"shell.dsc";
  // The same gun twice, so that ExpectSameUnit can look at index 1 and prove that list items after
  // the first are stored and read in full.
  tank.Armament.GunDescs = {gun, gun};
  // Sixteen rows with one column for each of the two guns. A table of another shape would be
  // repaired on reading, and the copy would then differ from the source.
  tank.Armament.PriorityTable.assign(16, {1.0f, 2.0f});
  tank.Armament.FiringTimeOut = 25;
  tank.Armament.TargetPriorities = {0.5f};
  tank.Armament.GrenadeSecondaryFire = true;
}

// Takes the copy that was read as a and the source as b. The order matters, since sizes and a few
// literals are asserted on a alone. A failed ASSERT leaves only this function; the calling test
// goes on with its next step.
void ExpectSameUnit(const TankDesc& a, const TankDesc& b) {
  EXPECT_EQ(a.UnitType, b.UnitType);
  // The rate is scaled by ten on its way to the file and back again, so the last bits may change.
  // EXPECT_FLOAT_EQ accepts a difference of four units in the last place.
  EXPECT_FLOAT_EQ(a.FuelRate, b.FuelRate);
  EXPECT_FLOAT_EQ(a.SupplyingRate, b.SupplyingRate);
  EXPECT_EQ(a.CriticalSupplying, b.CriticalSupplying);
  EXPECT_EQ(a.SupplyType, b.SupplyType);
  EXPECT_EQ(a.SupplyAmmo2Cost, b.SupplyAmmo2Cost);
  // The cosine goes through an angle in the file and back, which costs more precision than a plain
  // scale factor, hence an absolute tolerance.
  EXPECT_NEAR(a.VisibleSector, b.VisibleSector, 1e-6f);
  EXPECT_EQ(a.VisibleRange, b.VisibleRange);
  EXPECT_EQ(a.AlarmRange, b.AlarmRange);
  EXPECT_FLOAT_EQ(a.MaxTurnSpeed, b.MaxTurnSpeed);
  EXPECT_FLOAT_EQ(a.TurnAcceleration, b.TurnAcceleration);
  EXPECT_FLOAT_EQ(a.AngleToDestination, b.AngleToDestination);
  EXPECT_EQ(a.SmoothingFactor, b.SmoothingFactor);
  EXPECT_EQ(a.ObstacleExtent, b.ObstacleExtent);
  EXPECT_EQ(a.PathfindDelay, b.PathfindDelay);
  EXPECT_EQ(a.WaterDepth, b.WaterDepth);
  EXPECT_EQ(a.UnitBattleState, b.UnitBattleState);
  EXPECT_FLOAT_EQ(a.BackMovingAngle, b.BackMovingAngle);
  EXPECT_EQ(a.MaxPassability, b.MaxPassability);
  EXPECT_EQ(a.Armor.Turret, b.Armor.Turret);
  EXPECT_EQ(a.AcknowledgeSound.UnitSelected, b.AcknowledgeSound.UnitSelected);
  EXPECT_EQ(a.AcknowledgeSound.AmmoIsFull, b.AcknowledgeSound.AmmoIsFull);
  EXPECT_EQ(a.UnitSound.Moving, b.UnitSound.Moving);
  EXPECT_EQ(a.Crew, b.Crew);
  EXPECT_EQ(a.Passengers, b.Passengers);
  EXPECT_EQ(a.CrewDescName, b.CrewDescName);
  EXPECT_EQ(a.CrewLocators, b.CrewLocators) << "lengths need not match the crew";
  EXPECT_EQ(a.PassengersLocators, b.PassengersLocators);
  EXPECT_EQ(a.IsAmphibian, b.IsAmphibian);
  EXPECT_EQ(a.WaterlineLocator, b.WaterlineLocator);
  EXPECT_EQ(a.BattleFrameGroupId, b.BattleFrameGroupId);
  EXPECT_EQ(a.MarchFrameGroupId, b.MarchFrameGroupId);
  EXPECT_FLOAT_EQ(a.TerrainDescriptors[9].MaxSpeed, b.TerrainDescriptors[9].MaxSpeed);
  EXPECT_FLOAT_EQ(a.TerrainDescriptors[9].MaxSideAcceleration, b.TerrainDescriptors[9].MaxSideAcceleration);
  // The size has to be asserted before the element is used: with an empty list the index in the
  // next line would be undefined behaviour, where ASSERT_EQ just ends the comparison. The later
  // lists follow the same pattern.
  ASSERT_EQ(a.Traces.size(), 1u);
  EXPECT_EQ(a.Traces[0].ParticleSystems[9], b.Traces[0].ParticleSystems[9]);
  ASSERT_EQ(a.Exhausts.size(), 1u);
  EXPECT_EQ(a.Exhausts[0].ParticleSystem, b.Exhausts[0].ParticleSystem);
  EXPECT_EQ(a.ConnectorLocator, b.ConnectorLocator);
  ASSERT_EQ(a.Tracers.size(), 1u);
  EXPECT_EQ(a.Tracers[0].Desc, b.Tracers[0].Desc);
  const ArmamentDesc &x = a.Armament, &y = b.Armament;
  ASSERT_EQ(x.TurretDescs.size(), 1u);
  EXPECT_EQ(x.TurretDescs[0].TurnLeftAngle, -1.0f);
  EXPECT_FLOAT_EQ(x.TurretDescs[0].TurnRightAngle, y.TurretDescs[0].TurnRightAngle);
  EXPECT_EQ(x.TurretDescs[0].TurnTurretSound, y.TurretDescs[0].TurnTurretSound);
  ASSERT_EQ(x.GunDescs.size(), 2u);
  EXPECT_EQ(x.GunDescs[1].FireLocators, y.GunDescs[1].FireLocators);
  EXPECT_EQ(x.GunDescs[1].ReloadTime, 25);
  EXPECT_FLOAT_EQ(x.GunDescs[1].StockBallisticAngle, y.GunDescs[1].StockBallisticAngle);
  EXPECT_FLOAT_EQ(x.GunDescs[1].LeftFiringSector, y.GunDescs[1].LeftFiringSector);
  EXPECT_FLOAT_EQ(x.GunDescs[1].Speed, y.GunDescs[1].Speed);
  EXPECT_EQ(x.GunDescs[1].Particles, y.GunDescs[1].Particles);
  EXPECT_EQ(x.GunDescs[1].ShellDesc, y.GunDescs[1].ShellDesc);
  EXPECT_EQ(x.PriorityTable, y.PriorityTable);
  EXPECT_EQ(x.FiringTimeOut, 25);
  EXPECT_EQ(x.TargetPriorities, y.TargetPriorities);
  EXPECT_EQ(x.GrenadeSecondaryFire, y.GrenadeSecondaryFire);
}

TEST(UnitDescArchive, WrittenAndReadBackInBothForms) {
  TankDesc tank;
  Fill(tank);
  const auto fromXml = descs::testing::FromXml(descs::testing::ToXml(tank));
  // The cast to a reference throws std::bad_cast if the archive gave back another class, so a
  // wrong type fails the test before any field is compared.
  ExpectSameUnit(dynamic_cast<const TankDesc&>(*fromXml), tank);
  const auto fromBinary = descs::testing::FromBinary(descs::testing::ToBinary(tank));
  ExpectSameUnit(dynamic_cast<const TankDesc&>(*fromBinary), tank);

  const std::wstring xml = descs::testing::ToXml(tank);
  // The file form uses other units than the desc. 25 ticks of a tenth of a second become 2.5
  // seconds, 0.25 fuel per tick becomes 2.5 per second, and 1.5707964 radians become 90 degrees.
  // The -1 of TurnLeftAngle is a marker and is written unchanged; converted like an angle it would
  // read about -57.3.
  for (const wchar_t* written : {L"<FiringTimeOut>2.500000000e+00</FiringTimeOut>",
                                 L"<TurnLeftAngle>-1.000000000e+00</TurnLeftAngle>",
                                 L"<TurnRightAngle>9.000000000e+01</TurnRightAngle>",
                                 L"<FuelRate>2.500000000e+00</FuelRate>", L"<ReloadTime>2.500000000e+00</ReloadTime>"}) {
    EXPECT_NE(xml.find(written), std::wstring::npos) << common::WideToNarrow(written);
  }
  // Entries of old files are never written; the fuel and health bar stay in the game object part.
  for (const wchar_t* dropped : {L"<Experience>", L"<Weapons", L"<VulnerabilitySpeedZero>", L"<SupplyingPerEpoch>",
                                 L"<MarchToBattleAnimation>", L"<WeaponIndices>", L"<PartSysLocator>"}) {
    EXPECT_EQ(xml.find(dropped), std::wstring::npos) << common::WideToNarrow(dropped);
  }
  // Equal positions from both ends mean that the entry does not occur twice. They are also equal
  // when it is missing altogether; that case is covered by the ordered list of the game object
  // part in CurrentFilesHoldTheirEntriesInOrder.
  for (const wchar_t* once : {L"<Fuel>", L"<HealthBarSize>", L"<UnloadDelay>"}) {
    EXPECT_EQ(xml.find(once), xml.rfind(once)) << common::WideToNarrow(once);
  }
}

// The names of the direct children of the element that opens at `at`, in file order.
std::vector<std::wstring> ChildElements(const std::wstring& xml, std::size_t at) {
  // Walks from one '<' to the next and counts the open elements. For "<a><b/><c>1</c></a>" a
  // raises depth to 1, b and c are recorded at depth 1, c raises it to 2 and its end tag lowers it
  // again, and the end tag of a brings 0 and stops the walk with {b, c}. The element at `at` needs
  // an end tag of its own, as a self-closing one would leave depth at 0. With npos the result is
  // empty.
  std::vector<std::wstring> names;
  int depth = 0;
  for (at = xml.find(L'<', at); at != std::wstring::npos; at = xml.find(L'<', at + 1)) {
    const std::size_t end = xml.find(L'>', at);
    if (xml[at + 1] == L'/') {
      if (--depth == 0) break;
      continue;
    }
    // The name ends at the first space, slash or bracket, so "<item class_id=..." gives item, and
    // "<Name/>" and "<Name>" both give Name. Deeper elements are passed over because only depth 1
    // is recorded.
    if (depth == 1) names.push_back(xml.substr(at + 1, xml.find_first_of(L" />", at + 1) - at - 1));
    // A self-closing element has no end tag to lower the depth again, so it must not raise it.
    if (xml[end - 1] != L'/') ++depth;
  }
  return names;
}

// A file written now holds the entries of the current versions, in their order.
TEST(UnitDescArchive, CurrentFilesHoldTheirEntriesInOrder) {
  TankDesc tank;
  Fill(tank);
  const std::wstring xml = descs::testing::ToXml(tank);
  // Matches the start of a tag without its end, so that elements with attributes are found too. It
  // gives the first tag beginning with that name, which means a longer name with the same start
  // would also match if it came earlier.
  const auto element = [&](const wchar_t* name) { return xml.find(std::wstring(L"<") + name); };
  // For lists, `at` is the first "<item " after the list's own tag. The space matters: it picks
  // the item that carries class attributes and keeps the search from stopping at an item_version
  // entry.
  const struct {
    const char* record;
    std::size_t at;
    std::vector<std::wstring> entries;
  } cases[] = {
      {"game object", element(L"GameObjectDesc"),
       {L"BasicDesc", L"ModelFile", L"Name", L"TargetType", L"TargetCost", L"Tag", L"Fuel", L"Ammo", L"Health",
        L"HealthBarSize", L"Transparency", L"Passability", L"HumanPassability", L"LuaScriptName", L"BoundingRadius",
        L"StoppedAnimationIndex", L"RuinDescs", L"DecalDescs", L"EffectDescs", L"EffectLocator", L"Rotations",
        L"GameObjectSound", L"IconIndex", L"StrategicIconIndex", L"UnloadDelay"}},
      {"unit", xml.find(L"<BaseType"),
       {L"GameObjectDesc", L"UnitType", L"FuelRate", L"SupplyingRate", L"CriticalSupplying", L"SupplyRepairCost",
        L"SupplyAmmo1Cost", L"SupplyAmmo2Cost", L"MaxTurnSpeed", L"TurnAcceleration", L"AngleToDestination",
        L"DistanceToDestination", L"SmoothingFactor", L"TerrainDescriptors", L"VisibleSector", L"VisibleRange",
        L"AlarmRange", L"ArmamentDesc", L"Armor", L"Traces", L"Exhausts", L"Tracers", L"UnitBattleState",
        L"BattleFrameGroupId", L"MarchFrameGroupId", L"AcknowledgeSound", L"UnitSound", L"BackMovingAngle",
        L"BackMovingSpeedCoef", L"WaterDepth", L"ObstacleExtent", L"Crew", L"CrewDescName", L"CrewLocators",
        L"Passengers", L"PassengersLocators", L"ConnectorLocator", L"IsAmphibian", L"WaterlineLocator", L"SupplyType",
        L"PathfindDelay", L"MaxPassability"}},
      {"armament", element(L"ArmamentDesc"),
       {L"TurretDescs", L"GunDescs", L"FiringTimeOut", L"NumberOfTries", L"Ammo1", L"Ammo2", L"DispersionDecCoef",
        L"BurstReloadDecCoef", L"PriorityTable", L"TargetPriorities", L"GrenadeSecondaryFire"}},
      {"turret", xml.find(L"<item ", element(L"TurretDescs")),
       {L"Name", L"BaseLocator", L"TurnLeftAngle", L"TurnRightAngle", L"RotationSpeed", L"TurnTurretSound"}},
      {"gun", xml.find(L"<item ", element(L"GunDescs")),
       {L"Name", L"Caliber", L"Damage", L"Accuracy", L"Speed", L"Particles", L"DetonationDesc", L"ShellDesc", L"Sound",
        L"CanFireDirect", L"CanFireBallistic", L"CanFireZenith", L"DirectOrder", L"TurretNumber", L"FireLocators",
        L"BarrelLocator", L"StockLocator", L"StockDirectAngle", L"StockBallisticAngle", L"StockZenithAngle",
        L"StockRotationSpeed", L"ReloadTime", L"BurstReloadTime", L"BurstShots", L"BurstDispersion", L"DelayTime",
        L"RecoilSpeed", L"RecoilSpring", L"DefaultFireType", L"DirectDeadZone", L"DirectMaxRadius",
        L"BallisticDeadZone", L"BallisticMaxRadius", L"LeftFiringSector", L"RightFiringSector", L"UseAmmo",
        L"AmmoAmount"}},
      {"armour", element(L"Armor"), {L"Front", L"Back", L"Side", L"Turret"}},
      {"acknowledgements", element(L"AcknowledgeSound"),
       {L"UnitSelected", L"CommandAccepted", L"CommandFailed", L"FireObjectAccepted", L"FirePointAccepted",
        L"FireFailed", L"FireBlocked", L"OutOfAmmo", L"UnitIsFull", L"LowFuel", L"MovingFailed",
        L"RefuellerCriticalLevel", L"FuelTankIsFull", L"HealthIsFull", L"AmmoIsFull"}},
      {"unit sound", element(L"UnitSound"),
       {L"Moving", L"StartMoving", L"StopMoving", L"Moving", L"AckStopping", L"AckFiring", L"Atacked", L"EnemyFound",
        L"LightShot", L"MediumShot", L"LargeShot", L"GunShot", L"MGShot", L"MGEndBurst"}},
      {"trace", xml.find(L"<item ", element(L"Traces")), {L"Name", L"Locator", L"ParticleSystems"}},
      {"exhaust", xml.find(L"<item ", element(L"Exhausts")), {L"Name", L"Locator", L"ParticleSystem"}},
      {"tracer", xml.find(L"<item ", element(L"Tracers")), {L"Name", L"Locator", L"Desc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    // A position that was not found has to stop here, as ChildElements would return an empty list
    // for it and the failure would look like a record without entries.
    ASSERT_NE(c.at, std::wstring::npos);
    // Comparing whole vectors checks order and repetition as well as names. The unit sound needs
    // this: its record holds Moving twice, and both must stay in place for the archive to read the
    // entries in sequence.
    EXPECT_EQ(ChildElements(xml, c.at), c.entries);
  }
  const auto terrains = ChildElements(xml, element(L"TerrainDescriptors"));
  EXPECT_EQ(terrains.size(), 11u) << "count and ten items";
  EXPECT_EQ(ChildElements(xml, xml.find(L"<item ", element(L"TerrainDescriptors"))),
            (std::vector<std::wstring>{L"MaxSpeed", L"MaxAcceleration", L"MaxSideSpeed", L"MaxSideAcceleration"}));
}

TEST(UnitDescArchive, Version1) {
  const auto tank = Fixture("unit-v1.dsc");
  ASSERT_TRUE(tank);
  EXPECT_EQ(tank->Fuel, 60);
  EXPECT_EQ(tank->Crew, 2);
  // This version gives one -1 for each crew member, so Crew 2 yields two entries. Compare the
  // version 13 fixture, where the list holds real locator numbers.
  EXPECT_EQ(tank->CrewLocators, (std::vector<int>{-1, -1}));
  EXPECT_EQ(tank->CrewDescName, L"") << "from version 2";
  EXPECT_EQ(tank->Passengers, 0) << "from version 5";
  EXPECT_TRUE(tank->PassengersLocators.empty());
  EXPECT_EQ(tank->UnloadDelay, 5) << "the game object part's, from version 3 on in this part";
  EXPECT_EQ(tank->ConnectorLocator, -1) << "from version 4";
  EXPECT_FLOAT_EQ(tank->MaxTurnSpeed, 0.2f);
  EXPECT_FLOAT_EQ(tank->TerrainDescriptors[0].MaxSpeed, 1.0f);
  EXPECT_EQ(tank->VisibleSector, -1.0f) << "180 degrees";
  EXPECT_EQ(tank->UnitSound.Moving, L"engine") << "a version 0 record has one Moving";
  EXPECT_EQ(tank->AcknowledgeSound.OutOfAmmo, L"empty");
  EXPECT_EQ(tank->AcknowledgeSound.FireBlocked, L"");

  // Only version 0 armaments take the guns' stocks from their turrets.
  const ArmamentDesc& armament = tank->Armament;
  ASSERT_EQ(armament.TurretDescs.size(), 1u);
  EXPECT_FLOAT_EQ(armament.TurretDescs[0].TurnLeftAngle, 3.1415927f);
  // The turret's stock locator is 7 and the gun's is 4. Because they differ, a copy from turret to
  // gun that must not happen in this armament version would be seen in the StockLocator check of
  // the gun.
  EXPECT_EQ(armament.TurretDescs[0].StockLocator, 7);
  ASSERT_EQ(armament.GunDescs.size(), 1u);
  const auto& gun = armament.GunDescs[0];
  EXPECT_EQ(gun.FireLocators, (std::vector<int>{5, 6}));
  EXPECT_TRUE(gun.DirectOrder);
  EXPECT_EQ(gun.StockLocator, 4);
  EXPECT_EQ(gun.StockDirectAngle, -1.0f);
  // 0.0174532924 is pi / 180, so the expected value is 60 degrees, about 1.0472 radians.
  EXPECT_FLOAT_EQ(gun.StockBallisticAngle, 60.0f * 0.0174532924f);
  EXPECT_EQ(gun.BurstDispersion, 0) << "from version 5";
  EXPECT_EQ(gun.Caliber, 0.0f) << "from version 6";
  EXPECT_FLOAT_EQ(gun.LeftFiringSector, 30.0f * 0.0174532924f);
  EXPECT_EQ(armament.FiringTimeOut, 15);
  EXPECT_EQ(armament.DispersionDecCoef, 1.0f);
  EXPECT_TRUE(armament.TargetPriorities.empty());
}

TEST(UnitDescArchive, Version5) {
  const auto tank = Fixture("unit-v5.dsc");
  ASSERT_TRUE(tank);
  EXPECT_EQ(tank->Fuel, 70) << "kept in the game object part";
  EXPECT_EQ(tank->Crew, 3);
  EXPECT_EQ(tank->CrewLocators, (std::vector<int>{-1, -1, -1}));
  EXPECT_EQ(tank->PassengersLocators, (std::vector<int>{-1, -1}));
  EXPECT_EQ(tank->CrewDescName, L"Soldiers/crew.dsc");
  // Seconds turn into ticks by cutting, not rounding: 2.55 * 10 = 25.5 gives 25.
  EXPECT_EQ(tank->UnloadDelay, 25) << "2.55 seconds";
  EXPECT_EQ(tank->ConnectorLocator, 6);
  EXPECT_FLOAT_EQ(tank->MaxTurnSpeed, 0.1f);
  EXPECT_FLOAT_EQ(tank->AngleToDestination, 1.5707964f);
  // The cosine of 90 degrees in floating point is a tiny number rather than 0, and a comparison by
  // units in the last place would reject it. An absolute tolerance is needed.
  EXPECT_NEAR(tank->VisibleSector, 0.0f, 1e-6f);
  EXPECT_EQ(tank->AlarmRange, 100.0f) << "not in version 5";
  EXPECT_FLOAT_EQ(tank->TerrainDescriptors[1].MaxSpeed, 3.0f);
  EXPECT_FLOAT_EQ(tank->TerrainDescriptors[0].MaxSideAcceleration, 0.2f);
  EXPECT_EQ(tank->TerrainDescriptors[2].MaxSpeed, 0.0f) << "a short array leaves the rest";
  EXPECT_EQ(tank->UnitBattleState, 0);
  EXPECT_EQ(tank->UnitSound.Moving, L"engine") << "the later Moving wins";
  EXPECT_EQ(tank->AcknowledgeSound.FireBlocked, L"blocked") << "last in a version 3 record";
  EXPECT_EQ(tank->AcknowledgeSound.UnitIsFull, L"full");
  EXPECT_EQ(tank->AcknowledgeSound.LowFuel, L"");

  const ArmamentDesc& armament = tank->Armament;
  ASSERT_EQ(armament.TurretDescs.size(), 1u);
  EXPECT_EQ(armament.TurretDescs[0].TurnLeftAngle, -1.0f);
  EXPECT_FLOAT_EQ(armament.TurretDescs[0].TurnRightAngle, 1.5707964f);
  // The three guns cover the cases of the stock copy in version 0 armaments: gun 0 sits on the one
  // turret and takes its stock, gun 1 is on no turret, and gun 2 names a turret that the list does
  // not have.
  ASSERT_EQ(armament.GunDescs.size(), 3u);
  const auto& onTurret = armament.GunDescs[0];
  EXPECT_EQ(onTurret.FireLocators, std::vector<int>{7}) << "the turret's stock";
  EXPECT_FLOAT_EQ(onTurret.StockDirectAngle, 20.0f * 0.0174532924f);
  // The turret's angle is converted even though it is negative, giving about -0.0524. On a gun a
  // negative angle ends up as -1 instead, as the next gun's StockBallisticAngle shows, so the two
  // must not share one conversion.
  EXPECT_FLOAT_EQ(onTurret.StockBallisticAngle, -3.0f * 0.0174532924f) << "no negative rule on old turrets";
  EXPECT_FLOAT_EQ(onTurret.StockZenithAngle, 45.0f * 0.0174532924f);
  EXPECT_EQ(onTurret.ReloadTime, 25);
  EXPECT_EQ(onTurret.DelayTime, 3);
  EXPECT_EQ(onTurret.DefaultFireType, 1);
  // A gun on no turret has nothing to copy: it keeps what it read.
  const auto& onNoTurret = armament.GunDescs[1];
  EXPECT_EQ(onNoTurret.FireLocators, std::vector<int>{5});
  EXPECT_FLOAT_EQ(onNoTurret.StockDirectAngle, 0.17453292f);
  EXPECT_EQ(onNoTurret.StockBallisticAngle, -1.0f);
  // The turret number has to be compared with the length of the list before the copy. This gun
  // then keeps its own locator 6 and its own 10 degrees, just like the gun on no turret.
  EXPECT_EQ(armament.GunDescs[2].FireLocators, std::vector<int>{6}) << "turret 3 of one";
  EXPECT_FLOAT_EQ(armament.GunDescs[2].StockDirectAngle, 0.17453292f);
  EXPECT_EQ(armament.FiringTimeOut, 25);
  EXPECT_EQ(armament.NumberOfTries, 4);
  EXPECT_EQ(armament.Ammo2, 500);
  // Files before the table get the default one, with or without a model.
  EXPECT_EQ(armament.PriorityTable,
            std::vector<std::vector<float>>(ArmamentDesc::PriorityRows, std::vector<float>(armament.GunDescs.size(), 1.0f)));
}

TEST(UnitDescArchive, Version13) {
  const auto tank = Fixture("unit-v13.dsc");
  ASSERT_TRUE(tank);
  EXPECT_FLOAT_EQ(tank->FuelRate, 1.0f) << "whole numbers per second";
  EXPECT_FLOAT_EQ(tank->SupplyingRate, 2.0f);
  EXPECT_EQ(tank->SupplyAmmo2Cost, 6);
  EXPECT_EQ(tank->CrewLocators, (std::vector<int>{9, 8}));
  EXPECT_TRUE(tank->IsAmphibian);
  EXPECT_EQ(tank->WaterlineLocator, 12);
  EXPECT_EQ(tank->SupplyType, 3);
  EXPECT_EQ(tank->BattleFrameGroupId, 4);
  EXPECT_EQ(tank->UnitSound.Moving, L"engine");
  EXPECT_EQ(tank->AcknowledgeSound.FireBlocked, L"blocked");
  EXPECT_EQ(tank->AcknowledgeSound.AmmoIsFull, L"ammo");

  const ArmamentDesc& armament = tank->Armament;
  // The default is PriorityRows rows of 1.0f with one column per gun, here a single column. The
  // target priorities are a separate entry and are read as stored.
  EXPECT_EQ(armament.PriorityTable,
            std::vector<std::vector<float>>(ArmamentDesc::PriorityRows, std::vector<float>(armament.GunDescs.size(), 1.0f)))
      << "the old table leaves no trace";
  EXPECT_EQ(armament.TargetPriorities, (std::vector<float>{1.0f, 2.0f}));
  EXPECT_TRUE(armament.GrenadeSecondaryFire);
  EXPECT_EQ(armament.DispersionDecCoef, 0.5f);
  ASSERT_EQ(armament.TurretDescs.size(), 1u);
  EXPECT_EQ(armament.TurretDescs[0].TurnTurretSound, L"whirr");
  EXPECT_EQ(armament.TurretDescs[0].TurnRightAngle, -1.0f);
  ASSERT_EQ(armament.GunDescs.size(), 1u);
  const auto& gun = armament.GunDescs[0];
  EXPECT_EQ(gun.FireLocators, std::vector<int>{4}) << "from PartSysLocator";
  EXPECT_EQ(gun.StockLocator, 8);
  EXPECT_EQ(gun.StockBallisticAngle, -1.0f) << "the negative rule on guns";
  EXPECT_EQ(gun.ReloadTime, 1);
  EXPECT_EQ(gun.BurstReloadTime, 15);
  EXPECT_FLOAT_EQ(gun.RightFiringSector, 45.0f * 0.0174532924f);
}

TEST(UnitDescArchive, Version16) {
  const auto tank = Fixture("unit-v16.dsc");
  ASSERT_TRUE(tank);
  EXPECT_EQ(tank->Fuel, 75);
  EXPECT_EQ(tank->HealthBarSize, 4);
  EXPECT_EQ(tank->UnloadDelay, 25);
  EXPECT_FLOAT_EQ(tank->FuelRate, 0.25f);
  EXPECT_FLOAT_EQ(tank->SupplyingRate, 0.4f);
  EXPECT_EQ(tank->AcknowledgeSound.UnitSelected, L"hello");
  EXPECT_EQ(tank->SupplyType, 1);
  // The fixture predates the entry, so the 10 is the default set by the desc and not a number from
  // the file. Changing that default changes how such files load.
  EXPECT_EQ(tank->PathfindDelay, 10) << "from version 21";
}

TEST(UnitDescArchive, Version22) {
  const auto tank = Fixture("unit-v22.dsc");
  ASSERT_TRUE(tank);
  // A version 22 unit part has no place for Fuel or HealthBarSize any more, so neither may be read
  // here. Trying to read them would take the following entries out of step.
  EXPECT_EQ(tank->Fuel, 0) << "up to version 16";
  EXPECT_EQ(tank->HealthBarSize, 0) << "up to version 17";
  EXPECT_EQ(tank->UnloadDelay, 5) << "0.5 seconds in the game object part; up to version 21 in this one";
  EXPECT_EQ(tank->UnitType, L"");
  EXPECT_FLOAT_EQ(tank->FuelRate, 0.25f);
  EXPECT_FLOAT_EQ(tank->SupplyingRate, 0.4f);
  EXPECT_EQ(tank->AlarmRange, 80.0f);
  EXPECT_NEAR(tank->VisibleSector, -0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(tank->TerrainDescriptors[9].MaxSpeed, 0.5f);
  EXPECT_FLOAT_EQ(tank->TerrainDescriptors[0].MaxSideAcceleration, 0.3f);
  EXPECT_EQ(tank->UnitBattleState, 0);
  EXPECT_EQ(tank->MarchFrameGroupId, 5);
  EXPECT_EQ(tank->AcknowledgeSound.FireBlocked, L"blocked");
  EXPECT_EQ(tank->AcknowledgeSound.RefuellerCriticalLevel, L"dry");
  EXPECT_EQ(tank->AcknowledgeSound.FuelTankIsFull, L"") << "from version 7";
  EXPECT_EQ(tank->UnitSound.Moving, L"engine");
  EXPECT_EQ(tank->CrewLocators, std::vector<int>{9});
  EXPECT_EQ(tank->Passengers, 2);
  EXPECT_TRUE(tank->PassengersLocators.empty()) << "lengths need not match the places";
  EXPECT_EQ(tank->ConnectorLocator, 7);
  EXPECT_EQ(tank->WaterlineLocator, 8);
  EXPECT_EQ(tank->SupplyType, 2);
  EXPECT_EQ(tank->PathfindDelay, 15);
  EXPECT_EQ(tank->MaxPassability, 100) << "from version 23";
  EXPECT_EQ(tank->Armor.Front, 0.0f) << "from version 24";
  ASSERT_EQ(tank->Traces.size(), 1u);
  EXPECT_EQ(tank->Traces[0].ParticleSystems[9], L"j");
  ASSERT_EQ(tank->Tracers.size(), 1u);
  EXPECT_EQ(tank->Tracers[0].Desc, L"tracer.dsc");

  const ArmamentDesc& armament = tank->Armament;
  ASSERT_EQ(armament.TurretDescs.size(), 1u);
  EXPECT_EQ(armament.TurretDescs[0].TurnRightAngle, -1.0f);
  EXPECT_EQ(armament.TurretDescs[0].TurnTurretSound, L"whirr");
  ASSERT_EQ(armament.GunDescs.size(), 1u);
  const auto& gun = armament.GunDescs[0];
  EXPECT_EQ(gun.Caliber, 76.0f);
  EXPECT_FLOAT_EQ(gun.Speed, 30.0f);
  EXPECT_EQ(gun.Particles, std::vector<std::wstring>{L"fire.psy"});
  EXPECT_EQ(gun.Sound, L"bang");
  EXPECT_EQ(gun.BurstDispersion, 2);
  EXPECT_EQ(gun.DelayTime, 5);
  EXPECT_EQ(gun.UseAmmo, 1);
  // Only the number of rows decides here: a table that does not have PriorityRows rows is replaced
  // as a whole by 1.0f, while single rows of the wrong length are mended in place, as the
  // ArmamentDescModel test shows.
  EXPECT_EQ(armament.PriorityTable, std::vector<std::vector<float>>(ArmamentDesc::PriorityRows, std::vector<float>{1.0f}))
      << "a table of too few rows is rebuilt";
  EXPECT_EQ(armament.BurstReloadDecCoef, 0.75f);
  EXPECT_TRUE(armament.GrenadeSecondaryFire);
}

TEST(UnitDescArchive, DamagedNestedRecordsNameTheFile) {
  TankDesc tank;
  Fill(tank);
  const std::wstring xml = descs::testing::ToXml(tank);
  const struct {
    const wchar_t* from;
    const wchar_t* to;
  } damages[] = {
      {L"version=\"8\"", L"version=\"9\""},  // an acknowledgement record newer than the program
      {L"<count>10</count>", L"<count>11</count>"},  // eleven terrain types
      {L"<ReloadTime>2.500000000e+00", L"<ReloadTime>1e12"},  // no tick count
  };
  for (const auto& damage : damages) {
    std::wstring bad = xml;
    // Finds the first match only, so each round damages one spot of an otherwise intact file. The
    // ReloadTime pattern stops before the end tag, which keeps the XML well formed and leaves the
    // number itself as the one thing to reject.
    const auto at = bad.find(damage.from);
    ASSERT_NE(at, std::wstring::npos);
    bad.replace(at, std::wcslen(damage.from), damage.to);
    try {
      descs::testing::FromXml(bad, L"Units/bad.dsc");
      // Reached only if the damaged text was accepted. ADD_FAILURE records that without leaving
      // the loop, so the other damages are still tried.
      ADD_FAILURE() << "read " << common::WideToNarrow(damage.to);
    } catch (const common::exception& e) {
      EXPECT_NE(e.message().find(L"Units/bad.dsc"), std::wstring::npos) << common::WideToNarrow(e.message());
    }
  }
}

TEST(UnitDescArchive, EveryCutOfABinaryFileIsANamedError) {
  TankDesc tank;
  Fill(tank);
  const std::string bytes = descs::testing::ToBinary(tank);
  // Starts with an empty file and goes up to one byte short of the whole, so the cut falls inside
  // numbers, strings and counts alike. Each length must end in common::exception with the file
  // name; another exception type would escape the handler and fail the test.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    try {
      descs::testing::FromBinary(bytes.substr(0, length), L"Units/cut.dsc");
      ADD_FAILURE() << "read " << length << " of " << bytes.size() << " bytes";
    } catch (const common::exception& e) {
      if (e.message().find(L"Units/cut.dsc") == std::wstring::npos) ADD_FAILURE() << common::WideToNarrow(e.message());
    }
  }
  // The complete bytes must still load, otherwise the errors above would prove nothing about the
  // cuts.
  EXPECT_NO_THROW(descs::testing::FromBinary(bytes));
}

TEST(UnitDescArchive, ANumberOfPlacesNoUnitHasIsDamage) {
  const std::string bytes = descs::testing::ReadBytes(std::string(TEST_DATA_DIR) + "/objects/unit-v5.dsc");
  std::wstring xml(bytes.begin(), bytes.end());
  // 14 is the length of "<Crew>3</Crew>". The version 5 file is used because its locator list is
  // made from Crew, one -1 per place. Two billion still fits a 32-bit int, so parsing succeeds and
  // the range has to be checked before a list of that length is built.
  xml.replace(xml.find(L"<Crew>3</Crew>"), 14, L"<Crew>2000000000</Crew>");
  try {
    descs::testing::FromXml(xml, L"Units/crowded.dsc");
    ADD_FAILURE() << "two billion crew places";
  } catch (const common::exception& e) {
    EXPECT_NE(e.message().find(L"Units/crowded.dsc"), std::wstring::npos) << common::WideToNarrow(e.message());
    EXPECT_NE(e.message().find(L"Crew 2000000000 is no number of places"), std::wstring::npos);
  }
}

TEST(ArmamentDescModel, PriorityTableIsRepairedWhenItDoesNotFitTheGuns) {
  struct Case {
    const char* what;
    std::size_t guns;
    std::vector<std::vector<float>> table;
    std::vector<std::vector<float>> expected;
    bool logged;
  };
  const std::vector<float> two(2, 1.0f);
  // Sixteen rows, so the table is kept and only two rows are mended for two guns: {7} is filled up
  // with 1 to {7, 1}, and {7, 8, 9} is cut to {7, 8}. The other rows must come through unchanged.
  std::vector<std::vector<float>> wrongRows(16, {3.0f, 4.0f});
  wrongRows[5] = {7.0f};
  wrongRows[6] = {7.0f, 8.0f, 9.0f};
  std::vector<std::vector<float>> repairedRows(16, {3.0f, 4.0f});
  repairedRows[5] = {7.0f, 1.0f};
  repairedRows[6] = {7.0f, 8.0f};
  const Case cases[] = {
      {"no guns", 0, {}, {}, false},
      {"two guns, empty table", 2, {}, std::vector<std::vector<float>>(16, two), true},
      {"two guns, short table", 2, {{5.0f, 5.0f}}, std::vector<std::vector<float>>(16, two), true},
      {"fitting table", 2, std::vector<std::vector<float>>(16, {2.0f, 3.0f}),
       std::vector<std::vector<float>>(16, {2.0f, 3.0f}), false},
      {"rows of the wrong length", 2, wrongRows, repairedRows, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log and the library are new in each round, so the count below concerns this case alone.
    LogCapture log;
    ModelLibrary library;
    library.Add(L"t34.mdl", L"T-34 model");
    TankDesc tank;
    tank.ModelFile = L"t34.mdl";
    tank.Armament.GunDescs.resize(c.guns);
    tank.Armament.PriorityTable = c.table;
    tank.GetModel();
    EXPECT_EQ(tank.Armament.PriorityTable, c.expected);
    // One message per table, however many rows were wrong: the last case has two bad rows and
    // still expects 1. The text carries the model's name, as a model is bound here.
    EXPECT_EQ(log.Count("Incorrect PriorityArray in T-34 model"), c.logged ? 1 : 0);
  }
}

// The values the simulation indexes with hold their invariants after a file read and after a
// script read-back, with no model bound; what was out of range is reported under the file's name.
TEST(ArmamentDescInvariants, HoldAfterEveryChangeWithoutAModel) {
  // Two turrets allow the numbers 0 and 1, so gun 0 is valid and must stay as it is. Gun 1 lies
  // just past the upper ends and gun 2 below the lower ones, which tests both sides of each range.
  TankDesc tank;
  tank.Armament.TurretDescs.resize(2);
  tank.Armament.GunDescs.resize(3);
  tank.Armament.GunDescs[0].TurretNumber = 1;
  tank.Armament.GunDescs[1].TurretNumber = 2;
  tank.Armament.GunDescs[1].DefaultFireType = 4;
  tank.Armament.GunDescs[1].UseAmmo = 2;
  tank.Armament.GunDescs[2].TurretNumber = -7;
  tank.Armament.GunDescs[2].DefaultFireType = -1;
  tank.Armament.GunDescs[2].UseAmmo = -1;
  // One column for three guns: the 5 is kept and the rest filled with 1, giving {5, 1, 1} in each
  // of the sixteen rows.
  tank.Armament.PriorityTable.assign(16, {5.0f});
  auto check = [](const ArmamentDesc& armament) {
    EXPECT_EQ(armament.GunDescs[0].TurretNumber, 1);
    for (int gun : {1, 2}) {
      EXPECT_EQ(armament.GunDescs[gun].TurretNumber, -1) << gun;
      EXPECT_EQ(armament.GunDescs[gun].DefaultFireType, 0) << gun;
      EXPECT_EQ(armament.GunDescs[gun].UseAmmo, 0) << gun;
    }
    ASSERT_EQ(armament.PriorityTable.size(), ArmamentDesc::PriorityRows);
    for (const auto& row : armament.PriorityTable) EXPECT_EQ(row, (std::vector<float>{5.0f, 1.0f, 1.0f}));
  };
  {
    LogCapture log;
    // Writing does not correct the values, so the wrong numbers reach the XML and it is the
    // reading side that has to put them right. With no model bound, the file name takes the
    // model's place in the table message.
    const auto read = boost::dynamic_pointer_cast<TankDesc>(descs::testing::FromXml(descs::testing::ToXml(tank), L"tanks/t34.dsc"));
    ASSERT_TRUE(read);
    check(read->Armament);
    EXPECT_EQ(log.Count("tanks/t34.dsc: gun  has TurretNumber 2, out of range; -1 is used"), 1);
    EXPECT_EQ(log.Count("tanks/t34.dsc: gun  has UseAmmo -1, out of range; 0 is used"), 1);
    EXPECT_EQ(log.Count("Incorrect PriorityArray in tanks/t34.dsc"), 1);
  }
  {
    // Through the script view: the table shows the values, a script sets them out of range again.
    LogCapture log;
    boost::intrusive_ptr<TankDesc> scripted(new TankDesc);  // the script table holds it too
    scripted->Armament = tank.Armament;
    objects::testing::ScriptView view(*scripted);
    // The script's gun indices start at 0 like GunDescs: Guns[1] and Guns[2] are the two guns that
    // check expects to be corrected, and gun 0 is left alone.
    view.Run("d.Armament.Guns[1].Turret = 2 d.Armament.Guns[1].DefaultFireType = 4 d.Armament.Guns[1].UseAmmo = 2"
             " d.Armament.Guns[2].Turret = -7 d.Armament.Guns[2].DefaultFireType = -1 d.Armament.Guns[2].UseAmmo = -1");
    // The check has to come after this call, because the ranges are promised for the state after a
    // read-back, not for the time while the script runs.
    view.ReadBack();
    check(scripted->Armament);
    EXPECT_EQ(log.Count("view.dsc: gun  has DefaultFireType 4, out of range; 0 is used"), 1);
  }
}

}  // namespace
