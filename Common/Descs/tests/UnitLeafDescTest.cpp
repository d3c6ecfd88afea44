/*
 * Checks the concrete unit classes built on the common unit part: their names and creation by
 * name, their own archive entries in current and old versions, and what binding a model fills in.
 * RoundTrip writes and reads a leaf in one of the two forms. ReadOldLeaf makes an old file out of
 * a current one, by setting the class version back and swapping the leaf's own entries for
 * hand-written ones. The model tests fill a ModelLibrary first, then call GetModel and look at the
 * indices it found by name, with -1 for an optional name that is absent.
 */
#include <gtest/gtest.h>

#include <regex>

#include "DescFolder.h"
#include "DescTestUtil.h"
#include "Descs/objects/AirfieldDesc.h"
#include "Descs/objects/AirplaneDesc.h"
#include "Descs/objects/CannonDesc.h"
#include "Descs/objects/ShipDesc.h"
#include "Descs/objects/SoldierDesc.h"
#include "Descs/objects/SubmarineDesc.h"
#include "Descs/objects/TankDesc.h"
#include "Descs/objects/TrainDesc.h"
#include "Descs/objects/VehicleDesc.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/TextConversion.h"
#include "ObjectDescSupport.h"

namespace {

using objects::testing::LogCapture;
using objects::testing::ModelLibrary;

// The file of a leaf of an older class version: the unit part as written now, then the leaf's own
// entries as the old version holds them. "#0", "#1", ... in the entries stand for class ids not used
// by the unit part.
template <class Leaf>
boost::intrusive_ptr<Leaf> ReadOldLeaf(unsigned version, std::wstring entries) {
  // Starts from a default desc on purpose. Further down the first "</Desc>" is taken as the end of
  // the whole desc, and a tracer in the unit part would bring a Desc entry of its own and end that
  // search too early.
  boost::intrusive_ptr<Leaf> current(new Leaf);
  std::wstring xml = descs::testing::ToXml(*current);
  int next = 0;
  const std::wregex classId(L"class_id=\"(\\d+)\"");
  // Finds the first free class id: if the highest in the unit part is 20, next becomes 21, and
  // "#0" and "#1" turn into 21 and 22. The iterator points into xml, so the text must not be
  // changed until this loop is done.
  for (std::wsregex_iterator it(xml.begin(), xml.end(), classId), end; it != end; ++it)
    next = std::max(next, std::stoi((*it)[1].str()) + 1);
  // Ten marks at most, "#0" to "#9"; a "#10" would be taken for "#1" followed by a 0. The inner
  // loop ends because the digits put in never contain a '#'.
  for (int i = 9; i >= 0; --i) {
    const std::wstring mark = L"#" + std::to_wstring(i);
    for (auto at = entries.find(mark); at != std::wstring::npos; at = entries.find(mark))
      entries.replace(at, mark.size(), std::to_wstring(next + i));
  }
  const auto desc = xml.find(L"<Desc ");
  // 9 is the length of version=" and leads to the first digit. The search starts at the outer Desc
  // tag, so it is the leaf's class version that changes and not that of a nested record.
  const auto versionAt = xml.find(L"version=\"", desc) + 9;
  xml.replace(versionAt, xml.find(L'"', versionAt) - versionAt, std::to_wstring(version));
  // 11 is the length of "</BaseType>". What follows it up to the end of Desc belongs to the leaf,
  // so replacing that stretch leaves the unit part as written now. With empty entries the leaf has
  // nothing of its own.
  const auto own = xml.find(L"</BaseType>") + 11;
  xml.replace(own, xml.find(L"</Desc>") - own, entries);
  auto read = descs::testing::FromXml(xml);
  // The new pointer adds its own reference to the object, which keeps it alive when `read` goes
  // away. If the archive gave another class the cast yields null, and the callers test for that.
  return boost::intrusive_ptr<Leaf>(dynamic_cast<Leaf*>(read.get()));
}

// Sends a leaf through one archive form and back. The result is null if the class changed on the
// way, and otherwise holds its own reference to the object that was read.
template <class Leaf>
boost::intrusive_ptr<Leaf> RoundTrip(const Leaf& leaf, bool binary) {
  auto read = binary ? descs::testing::FromBinary(descs::testing::ToBinary(leaf))
                     : descs::testing::FromXml(descs::testing::ToXml(leaf));
  return boost::intrusive_ptr<Leaf>(dynamic_cast<Leaf*>(read.get()));
}

TEST(UnitLeafDescs, ClassNamesExportKeysAndRegistry) {
  descs::testing::DescFolder folder;
  const struct {
    descs::BasicDescPtr desc;
    const wchar_t* className;
    const wchar_t* exportKey;
  } leaves[] = {
      {new objects::AirfieldDesc, L"Airfield", L"AirfieldDesc"}, {new objects::AirplaneDesc, L"Airplane", L"AirplaneDesc"},
      {new objects::CannonDesc, L"Cannon", L"CannonDesc"},       {new objects::ShipDesc, L"Ship", L"ShipDesc"},
      {new objects::SoldierDesc, L"Soldier", L"SoldierDesc"},    {new objects::SubmarineDesc, L"Submarine", L"SubmarineDesc"},
      {new objects::TankDesc, L"Tank", L"TankDesc"},             {new objects::TrainDesc, L"Train", L"TrainDesc"},
      {new objects::VehicleDesc, L"Vehicle", L"VehicleDesc"},
  };
  // Each class is known by three names that have to agree: the class name without Desc that the
  // cache creates it from, the export key with Desc in the XML, and the C++ type that must come
  // back from the binary form.
  for (const auto& leaf : leaves) {
    EXPECT_EQ(leaf.desc->GetClassName(), leaf.className);
    const std::wstring xml = descs::testing::ToXml(*leaf.desc);
    EXPECT_NE(xml.find(std::wstring(L"class_name=\"") + leaf.exportKey + L"\""), std::wstring::npos);
    const auto created = folder.Cache().CreateDesc(leaf.className);
    ASSERT_TRUE(created) << common::WideToNarrow(leaf.className);
    EXPECT_EQ(created->GetClassName(), leaf.className);
    const auto back = descs::testing::FromBinary(descs::testing::ToBinary(*leaf.desc));
    // typeid on the dereferenced pointers compares the dynamic types, so a leaf read back as one
    // of its base classes would fail here.
    EXPECT_EQ(typeid(*back), typeid(*leaf.desc));
  }
}

TEST(UnitLeafDescs, TankAirfieldAndVehicleDifferOnlyInClass) {
  const std::wstring tank = descs::testing::ToXml(objects::TankDesc());
  std::wstring airfield = descs::testing::ToXml(objects::AirfieldDesc());
  std::wstring vehicle = descs::testing::ToXml(objects::VehicleDesc());
  // 12 is the length of AirfieldDesc. Once the class is renamed the texts must match to the last
  // character, which shows that the airfield adds no entries and has the tank's defaults.
  airfield.replace(airfield.find(L"AirfieldDesc"), 12, L"TankDesc");
  // The vehicle is at class version 2 and the tank at 0, so the version is replaced along with the
  // name. Despite the higher number a vehicle writes no entries of its own.
  const std::wstring vehicleKey = L"VehicleDesc\" tracking_level=\"1\" version=\"2\"";
  vehicle.replace(vehicle.find(vehicleKey), vehicleKey.size(), L"TankDesc\" tracking_level=\"1\" version=\"0\"");
  EXPECT_EQ(airfield, tank);
  EXPECT_EQ(vehicle, tank);
}

TEST(AirplaneDesc, CurrentAndOldVersions) {
  boost::intrusive_ptr<objects::AirplaneDesc> plane(new objects::AirplaneDesc);
  plane->ExplosionDescName = L"crash.dsc";
  plane->FallSmokeDesc = {L"smoke", 3, L"smoke.psy"};
  plane->AccelerationSound = L"roar";
  plane->SlowdownSound = L"brake";
  plane->BombLocator = 5;
  plane->StartedPropellerFrames = {1};
  plane->StoppedPropellerFrames = {2, 3};
  plane->WheelFrames = {4};
  plane->FlyingHeight = 120.0f;
  plane->SlowdownDistance = 90.0f;
  plane->AssaultAngle = 0.5f;
  plane->AssaultMinHeight = 30.0f;
  plane->HeightSpeed = 0.2f;
  plane->HeightAcceleration = 0.05f;
  for (bool binary : {false, true}) {
    const auto back = RoundTrip(*plane, binary);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ExplosionDescName, L"crash.dsc");
    EXPECT_EQ(back->FallSmokeDesc.ParticleSystem, L"smoke.psy");
    EXPECT_EQ(back->FallSmokeDesc.Locator, 3);
    EXPECT_EQ(back->SlowdownSound, L"brake");
    EXPECT_EQ(back->BombLocator, 5);
    EXPECT_EQ(back->StoppedPropellerFrames, (std::vector<int>{2, 3}));
    EXPECT_EQ(back->FlyingHeight, 120.0f);
    EXPECT_FLOAT_EQ(back->AssaultAngle, 0.5f);
    EXPECT_FLOAT_EQ(back->HeightSpeed, 0.2f);
    EXPECT_FLOAT_EQ(back->HeightAcceleration, 0.05f);
  }
  // The climb speed is held per tick and written per second, 0.2 * 10 = 2.
  EXPECT_NE(descs::testing::ToXml(*plane).find(L"<HeightSpeed>2.0000000"), std::wstring::npos);

  // With no own entries at all the plane keeps its defaults, such as a flying height of 100.
  const auto v0 = ReadOldLeaf<objects::AirplaneDesc>(0, L"");
  ASSERT_TRUE(v0);
  EXPECT_EQ(v0->FlyingHeight, 100.0f);
  const auto v4 = ReadOldLeaf<objects::AirplaneDesc>(
      4, L"<ExplosionDescName>x.dsc</ExplosionDescName>"
         L"<FallSmokeDesc class_id=\"#0\" tracking_level=\"0\" version=\"0\"><Name>s</Name><Locator>2</Locator>"
         L"<ParticleSystem>p.psy</ParticleSystem></FallSmokeDesc>"
         L"<AccelerationSound>a</AccelerationSound><BombLocator>7</BombLocator>");
  ASSERT_TRUE(v4);
  EXPECT_EQ(v4->FallSmokeDesc.ParticleSystem, L"p.psy");
  EXPECT_EQ(v4->BombLocator, 7);
  EXPECT_TRUE(v4->WheelFrames.empty());
  // The entries must stand in the order in which this version reads them. The first frame list
  // carries the class attributes and the two after it go without, as the type is already known by
  // then. HeightSpeed is not part of version 8 and stays 0.
  const auto v8 = ReadOldLeaf<objects::AirplaneDesc>(
      8, L"<ExplosionDescName></ExplosionDescName>"
         L"<FallSmokeDesc class_id=\"#0\" tracking_level=\"0\" version=\"0\"><Name></Name><Locator>0</Locator>"
         L"<ParticleSystem></ParticleSystem></FallSmokeDesc>"
         L"<AccelerationSound></AccelerationSound><BombLocator>-1</BombLocator>"
         L"<StartedPropellerFrames class_id=\"#1\" tracking_level=\"0\" version=\"0\"><count>1</count>"
         L"<item_version>0</item_version><item>6</item></StartedPropellerFrames>"
         L"<StoppedPropellerFrames><count>0</count><item_version>0</item_version></StoppedPropellerFrames>"
         L"<WheelFrames><count>0</count><item_version>0</item_version></WheelFrames>"
         L"<SlowdownSound>s</SlowdownSound><FlyingHeight>200</FlyingHeight><SlowdownDistance>50</SlowdownDistance>"
         L"<AssaultAngle>45</AssaultAngle><AssaultMinHeight>10</AssaultMinHeight>");
  ASSERT_TRUE(v8);
  EXPECT_EQ(v8->StartedPropellerFrames, std::vector<int>{6});
  EXPECT_EQ(v8->FlyingHeight, 200.0f);
  // 45 degrees in the file become about 0.7854 radians.
  EXPECT_FLOAT_EQ(v8->AssaultAngle, 45.0f * 0.0174532924f);
  EXPECT_EQ(v8->HeightSpeed, 0.0f);
}

TEST(CannonDesc, OldCrewIsDroppedAndAnimationsAreBound) {
  // The old crew list has to be read even though nothing keeps it, because DeadAnimation comes
  // after it in the file. The 4 arriving intact proves that the list was consumed exactly.
  const auto v0 = ReadOldLeaf<objects::CannonDesc>(
      0, L"<GunCrew class_id=\"#0\" tracking_level=\"0\" version=\"0\"><count>1</count><item_version>0</item_version>"
         L"<item class_id=\"#1\" tracking_level=\"0\" version=\"0\"><Locator>3</Locator><DescName>gunner.dsc</DescName>"
         L"<Type>1</Type></item></GunCrew><DeadAnimation>4</DeadAnimation>");
  ASSERT_TRUE(v0);
  EXPECT_EQ(v0->DeadAnimation, 4);
  EXPECT_EQ(descs::testing::ToXml(*v0).find(L"GunCrew"), std::wstring::npos);

  ModelLibrary library;
  // The position in this list is the index that binding stores. Battle_To_March is at 1 and is
  // found whatever its case; there is no march-to-battle name, so that field becomes -1.
  library.Add(L"gun.mdl", L"gun").AnimationNames = {L"fire", L"Battle_To_March"};
  v0->ModelFile = L"gun.mdl";
  v0->GetModel();
  EXPECT_EQ(v0->MarchToBattleAnimation, -1);
  EXPECT_EQ(v0->BattleToMarchAnimation, 1);
  EXPECT_EQ(v0->DeadAnimation, 4) << "kept from the file";
}

TEST(TrainAndSubmarineDesc, OwnFields) {
  const auto v0 = ReadOldLeaf<objects::TrainDesc>(0, L"");
  ASSERT_TRUE(v0);
  EXPECT_EQ(v0->ConnectorFront, -1);
  objects::TrainDesc train;
  train.ConnectorFront = 2;
  train.ConnectorBack = 3;
  EXPECT_EQ(RoundTrip(train, true)->ConnectorBack, 3);
  EXPECT_EQ(RoundTrip(train, false)->ConnectorFront, 2);

  objects::SubmarineDesc submarine;
  submarine.HeightSpeed = 1.5f;
  submarine.HeightAcceleration = 0.25f;
  // Unlike the plane's speed of the same name, the submarine's is not scaled for the file, so both
  // values must come back exactly.
  EXPECT_EQ(RoundTrip(submarine, false)->HeightSpeed, 1.5f) << "stored as held";
  EXPECT_EQ(RoundTrip(submarine, true)->HeightAcceleration, 0.25f);
}

TEST(ShipDesc, TurretsAndTheirLocators) {
  const auto v0 = ReadOldLeaf<objects::ShipDesc>(0, L"");
  ASSERT_TRUE(v0);
  EXPECT_TRUE(v0->ShipTurrets.empty());

  boost::intrusive_ptr<objects::ShipDesc> ship(new objects::ShipDesc);
  ship->ShipTurrets = {{L"Units/turret.dsc"}, {L"Units/turret2.dsc"}};
  const auto back = RoundTrip(*ship, false);
  ASSERT_EQ(back->ShipTurrets.size(), 2u);
  EXPECT_EQ(back->ShipTurrets[1].DescName, L"Units/turret2.dsc");

  ModelLibrary library;
  auto& model = library.Add(L"ship.mdl", L"ship");
  // The names are in reverse order and mixed case, so the result depends on the number in the name
  // and not on the position: turret 0 wants 01 and finds it at index 1, turret 1 wants 02 and
  // finds it at 0.
  model.LocatorNames = {L"locator_turret_main_02", L"LOCATOR_TURRET_MAIN_01"};
  model.FrameGroupNames = {L"trap_02"};
  ship->ModelFile = L"ship.mdl";
  ASSERT_TRUE(ship->GetModel());
  EXPECT_EQ(ship->TurretLocators, (std::vector<int>{1, 0}));
  EXPECT_EQ(ship->Trap01Group, -1);
  EXPECT_EQ(ship->Trap02Group, 0);

  boost::intrusive_ptr<objects::ShipDesc> third(new objects::ShipDesc);
  // Three turrets need a locator 03 that the model lacks. Missing trap groups are just -1, but a
  // turret without its place is an error, and it must leave `model` unset so that the half-bound
  // model is not used.
  third->ShipTurrets.resize(3);
  third->ModelFile = L"ship.mdl";
  try {
    third->GetModel();
    ADD_FAILURE() << "a turret without its locator";
  } catch (const common::failure& e) {
    EXPECT_NE(e.message().find(L"locator_turret_main_03 is absent in ship.mdl"), std::wstring::npos);
  }
  EXPECT_FALSE(third->model) << "a model that could not be bound is not kept";
}

TEST(SoldierDesc, CurrentAndOldVersions) {
  boost::intrusive_ptr<objects::SoldierDesc> soldier(new objects::SoldierDesc);
  soldier->Experience = 3.0f;
  soldier->SoldierType = 2;
  soldier->CanBeCrew = true;
  soldier->SapperDesc.SetMineTime = 25;
  soldier->SapperDesc.MineDescName = L"mine.dsc";
  soldier->SapperDesc.MineDisarmChance.PersonalDisarmChance = 0.5f;
  for (bool binary : {false, true}) {
    const auto back = RoundTrip(*soldier, binary);
    EXPECT_EQ(back->Experience, 3.0f);
    EXPECT_EQ(back->SoldierType, 2);
    EXPECT_TRUE(back->CanBeCrew);
    EXPECT_FALSE(back->CanBePilot);
    EXPECT_EQ(back->SapperDesc.SetMineTime, 25);
    // MineScanTime was not set, so this is the default -1. The conversion between ticks and
    // seconds has to carry it through both forms.
    EXPECT_EQ(back->SapperDesc.MineScanTime, -1);
    EXPECT_EQ(back->SapperDesc.MineDescName, L"mine.dsc");
    EXPECT_EQ(back->SapperDesc.MineDisarmChance.PersonalDisarmChance, 0.5f);
  }

  const std::wstring names = L"<count>1</count><item_version>0</item_version><item>walk</item>";
  const std::wstring secondaryPair =
      L"<FirstAnimation>" + names + L"</FirstAnimation><SecondAnimation>" + names + L"</SecondAnimation>";
  // The animation records of files below version 3: animation names, read and dropped.
  const auto oldAnimations = [&](int version, const std::wstring& secondary, const std::wstring& guncrewId) {
    return L"<Animations class_id=\"#0\" tracking_level=\"0\" version=\"" + std::to_wstring(version) + L"\">" +
           L"<MoveAnimation class_id=\"#1\" tracking_level=\"0\" version=\"0\">" + names + L"</MoveAnimation>" +
           L"<MoveToIdleAnimation>" + names + L"</MoveToIdleAnimation><AimAnimation>" + names +
           L"</AimAnimation><FireAnimation>" + names + L"</FireAnimation><DeathAnimation>" + names +
           L"</DeathAnimation>" + secondary + L"<IdleAnimation>" + names + L"</IdleAnimation></Animations>" +
           L"<GuncrewAnimations class_id=\"" + guncrewId + L"\" tracking_level=\"0\" version=\"0\"><CommanderAnimation>" +
           names + L"</CommanderAnimation><GunlayerAnimation>" + names + L"</GunlayerAnimation><LoaderAnimation>" +
           names + L"</LoaderAnimation></GuncrewAnimations>";
  };
  const auto v0 = ReadOldLeaf<objects::SoldierDesc>(
      0, oldAnimations(0,
                       L"<FireSecondaryAnimation class_id=\"#2\" tracking_level=\"0\" version=\"0\">" + secondaryPair +
                           L"</FireSecondaryAnimation>",
                       L"#3"));
  ASSERT_TRUE(v0);
  EXPECT_EQ(v0->SoldierType, 0);
  EXPECT_FALSE(v0->CanBeCrew);
  EXPECT_EQ(v0->SapperDesc.MineAmmoIndex, 1);

  // Version 1: the secondary fire animations as a list, no crew flags yet.
  const auto v1 = ReadOldLeaf<objects::SoldierDesc>(
      1, oldAnimations(1,
                       L"<FireSecondaryAnimations class_id=\"#2\" tracking_level=\"0\" version=\"0\"><count>1</count>"
                       L"<item_version>0</item_version><item class_id=\"#3\" tracking_level=\"0\" version=\"0\">" +
                           secondaryPair + L"</item></FireSecondaryAnimations>",
                       L"#4") +
             L"<SoldierType>4</SoldierType>"
             L"<MineAnimations class_id=\"#5\" tracking_level=\"0\" version=\"1\"></MineAnimations>");
  ASSERT_TRUE(v1);
  // SoldierType stands behind the animation records in the file, so the 4 shows that they were
  // read to their end. The crew flags are not in version 1 and stay false.
  EXPECT_EQ(v1->SoldierType, 4);
  EXPECT_FALSE(v1->CanBeCrew);
  EXPECT_FALSE(v1->CanBePilot);

  const auto v4 = ReadOldLeaf<objects::SoldierDesc>(
      4, std::wstring(L"<Animations class_id=\"#0\" tracking_level=\"0\" version=\"2\"></Animations>") +
             L"<SoldierType>3</SoldierType>"
             L"<MineAnimations class_id=\"#1\" tracking_level=\"0\" version=\"0\">"
             L"<SittingMineAnimation class_id=\"#2\" tracking_level=\"0\" version=\"0\">" + names +
             L"</SittingMineAnimation><LyingMineAnimation>" + names + L"</LyingMineAnimation></MineAnimations>" +
             L"<CrewIdleAnimation>" + names + L"</CrewIdleAnimation>" +
             L"<CanBeCrew>1</CanBeCrew><CanBePilot>1</CanBePilot>"
             L"<SapperDesc class_id=\"#3\" tracking_level=\"0\" version=\"0\"><MineScanTime>1.5</MineScanTime>"
             L"<SetMineTime>0.25</SetMineTime><MineScanRadius>4</MineScanRadius><MineAmmoIndex>0</MineAmmoIndex>"
             L"<MineAmmoAmount>2</MineAmmoAmount><MineDescName>m.dsc</MineDescName><SapperAnimation>" + names +
             L"</SapperAnimation><MineDisarmChance class_id=\"#4\" tracking_level=\"0\" version=\"0\">"
             L"<TankDisarmChance>0.25</TankDisarmChance><PersonalDisarmChance>0.75</PersonalDisarmChance>"
             L"</MineDisarmChance></SapperDesc>");
  ASSERT_TRUE(v4);
  EXPECT_EQ(v4->SoldierType, 3);
  EXPECT_TRUE(v4->CanBePilot);
  // 1.5 seconds are 15 ticks, while the 0.25 seconds of SetMineTime are 2.5 ticks and are cut to
  // 2.
  EXPECT_EQ(v4->SapperDesc.MineScanTime, 15);
  EXPECT_EQ(v4->SapperDesc.SetMineTime, 2) << "0.25 seconds";
  EXPECT_EQ(v4->SapperDesc.MineDisarmChance.TankDisarmChance, 0.25f);
  EXPECT_EQ(v4->Experience, 0.0f) << "from version 5";
  // Writes the old soldier again: the animation names were needed only to get through the old file
  // and must not appear in a new one.
  const std::wstring written = descs::testing::ToXml(*v4);
  EXPECT_EQ(written.find(L"SapperAnimation"), std::wstring::npos);
  EXPECT_EQ(written.find(L"CrewIdleAnimation"), std::wstring::npos);
}

TEST(SoldierDesc, AnimationsAreFoundByName) {
  LogCapture log;
  ModelLibrary library;
  auto& model = library.Add(L"soldier.mdl", L"soldier");
  // The expected numbers below are positions in this list. The stances are ordered walking or
  // standing, running, sitting, crawling, so aim_crawling at position 1 lands in Aim[3].
  model.AnimationNames = {L"move_walking", L"aim_crawling", L"firesecondary_running_second", L"mine_sitting",
                          L"idle_gunner",  L"standing_idle_01", L"standing_idle_02", L"sitting_idle_02",
                          L"running_idle_01"};
  boost::intrusive_ptr<objects::SoldierDesc> soldier(new objects::SoldierDesc);
  soldier->ModelFile = L"soldier.mdl";
  ASSERT_TRUE(soldier->GetModel());
  const auto& animations = soldier->Animations;
  EXPECT_EQ(animations.Move[0], 0);
  EXPECT_EQ(animations.Move[1], -1);
  EXPECT_EQ(animations.Aim[3], 1);
  EXPECT_EQ(animations.FireSecondarySecond[1], 2);
  EXPECT_EQ(soldier->MineAnimations.Sitting, 3);
  EXPECT_EQ(soldier->MineAnimations.Crawling, -1);
  EXPECT_EQ(soldier->IdleGunnerAnimation, 4);
  // Standing has 01 and 02 and counts 2, running counts 1. Sitting has only 02: its index 7 is
  // stored in the second slot, yet without 01 the count stays 0, and it is logged both as
  // incorrect and as absent. Crawling has none and is logged as absent only.
  EXPECT_EQ(animations.IdleCount, (objects::SoldierDesc::ByStance{{2, 1, 0, 0}}));
  EXPECT_EQ(animations.Idle[2][1], 7);
  EXPECT_EQ(log.Count("move_running animation is absent in soldier.mdl"), 1);
  EXPECT_EQ(log.Count("Incorrect sitting_idle animations in soldier.mdl"), 1);
  EXPECT_EQ(log.Count("sitting_idle animation is absent in soldier.mdl"), 1);
  EXPECT_EQ(log.Count("crawling_idle animation is absent in soldier.mdl"), 1);
  EXPECT_EQ(log.Count("standing_idle animation is absent"), 0);
}

}  // namespace
