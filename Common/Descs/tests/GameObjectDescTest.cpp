/*
 * Tests the game object part that descriptors share: how it takes locators and animations from a
 * model, how it is stored, and which of the names in it survive a read. The model tests put
 * made-up models into a library, and the first GetModel call then fills in the locator fields. The
 * archive tests write a tank and read it back, or read stored files of older versions through a
 * small probe class. The last group writes descriptor files into a folder and loads them through
 * the cache or straight from a subfolder, so the files must exist before the first lookup.
 */
#include <gtest/gtest.h>

#include "DescFolder.h"
#include "DescTestUtil.h"
#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"
#include "Descs/objects/TankDesc.h"
#include "Descs/objects/WeaponDesc.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/TextConversion.h"
#include "ObjectDescSupport.h"

namespace objects::testing {

// The game object part alone, as the standing objects store it.
class ProbeDesc : public GameObjectDesc {
 public:
  // The name is returned by reference, so it lives in a static that outlasts the call.
  const std::wstring& GetClassName() const override {
    static const std::wstring name = L"Probe";
    return name;
  }
  template <class Archive>
  void serialize(Archive& ar, unsigned) {
    // Only the base part is written, under the name BaseType, so a stored probe file contains
    // nothing but game object fields and each version can be tested without a unit's data.
    ar& boost::serialization::make_nvp("BaseType", boost::serialization::base_object<GameObjectDesc>(*this));
  }
};

}  // namespace objects::testing

DESCS_REGISTER_DESC(objects::testing::ProbeDesc, L"Probe", "ProbeDesc")

namespace {

using descs::testing::DescFolder;
using objects::testing::ProbeDesc;
using objects::testing::LogCapture;
using objects::testing::ModelLibrary;

// Sets the file name only. The model is looked up when GetModel is called, so a test can still
// preset fields between the two.
boost::intrusive_ptr<objects::TankDesc> TankWithModel(const std::wstring& modelFile) {
  boost::intrusive_ptr<objects::TankDesc> tank(new objects::TankDesc);
  tank->ModelFile = modelFile;
  return tank;
}

// The lookup runs start, end, spawn and then the landing pair, and writes -1 for the first of the
// three airfield locators it cannot find and leaves the rest alone. Names are matched without
// regard to case, as the second case shows. Without landing locators the strip is used the other
// way round: with start 0 and end 1, landing starts at 1 and ends at 0.
TEST(GameObjectDescModel, AirfieldLocatorsStopAtTheFirstMissingOne) {
  struct Case {
    std::vector<std::wstring> locators;
    int spawn, start, end, landingStart, landingEnd;
  };
  // Locator ids are positions in the list; -7 marks a field left as it was.
  const Case cases[] = {
      {{L"x"}, -7, -1, -7, -7, -7},
      {{L"AIRFIELD_START"}, -7, 0, -1, -7, -7},
      {{L"airfield_start", L"airfield_end"}, -1, 0, 1, -7, -7},
      {{L"airfield_start", L"airfield_end", L"airfield_spawn"}, 2, 0, 1, 1, 0},
      {{L"airfield_start", L"airfield_end", L"airfield_spawn", L"landing_end", L"landing_start"}, 2, 0, 1, 4, 3},
  };
  for (const Case& c : cases) {
    // Each case gets a library of its own, because all of them use the same file name with
    // different locators.
    ModelLibrary library;
    library.Add(L"field.mdl", L"field").LocatorNames = c.locators;
    auto tank = TankWithModel(L"field.mdl");
    // The start locator needs no mark, since it is looked up first and written in every case.
    tank->AirfieldSpawnLocator = tank->AirfieldEndLocator = tank->LandingStartLocator = tank->LandingEndLocator = -7;
    ASSERT_TRUE(tank->GetModel());
    EXPECT_EQ(tank->AirfieldSpawnLocator, c.spawn);
    EXPECT_EQ(tank->AirfieldStartLocator, c.start);
    EXPECT_EQ(tank->AirfieldEndLocator, c.end);
    EXPECT_EQ(tank->LandingStartLocator, c.landingStart);
    EXPECT_EQ(tank->LandingEndLocator, c.landingEnd);
  }
}

// Pivots are stored by letter, whatever their order in the model, and PivotCount is 4 only when
// all four are there. The first model lacks pivot_d, so its last entry is -1 and the count stays
// 0, though three locators are found.
TEST(GameObjectDescModel, PivotsUnloadLocatorAndOneBindingPerModel) {
  ModelLibrary library;
  library.Add(L"three.mdl", L"three").LocatorNames = {L"pivot_a", L"pivot_b", L"locator_unload", L"pivot_c"};
  library.Add(L"four.mdl", L"four").LocatorNames = {L"pivot_d", L"pivot_c", L"pivot_b", L"pivot_a"};

  auto three = TankWithModel(L"three.mdl");
  const common::ModelInfoPtr model = three->GetModel();
  EXPECT_EQ(three->PivotCount, 0);
  EXPECT_EQ(three->PivotLocators, (std::array<int, 4>{{0, 1, 3, -1}}));
  EXPECT_EQ(three->UnloadLocator, 2);
  // The value 9 cannot come from the model, so a second binding would put back 2 and be noticed.
  three->UnloadLocator = 9;
  EXPECT_EQ(three->GetModel(), model);
  EXPECT_EQ(three->UnloadLocator, 9) << "a model is bound once";

  auto four = TankWithModel(L"four.mdl");
  four->GetModel();
  EXPECT_EQ(four->PivotCount, 4);
  EXPECT_EQ(four->PivotLocators, (std::array<int, 4>{{3, 2, 1, 0}}));
}

TEST(GameObjectDescModel, NoModelFileOrNoModelMeansNoBinding) {
  ModelLibrary library;
  auto none = TankWithModel(L"");
  EXPECT_FALSE(none->GetModel());
  auto missing = TankWithModel(L"missing.mdl");
  // The preset 5 must survive: a missing model leaves the locators untouched and does not reset
  // them to -1.
  missing->UnloadLocator = 5;
  EXPECT_FALSE(missing->GetModel());
  EXPECT_EQ(missing->UnloadLocator, 5);
}

// The search ignores case, so "walk" finds "Walk" at index 0. The model is passed in directly, and
// the tank only supplies the file name that appears in the message about a missing animation.
TEST(GameObjectDescModel, FindAnimationLogsAMissingOne) {
  LogCapture log;
  const models::ModelPtr walking = objects::testing::MakeModel({L"m", {}, {L"Walk"}, {}});
  const models::Model& model = *walking;
  auto tank = TankWithModel(L"Units/t34.mdl");
  EXPECT_EQ(tank->FindAnimation(model, L"walk"), 0);
  EXPECT_EQ(tank->FindAnimation(model, L"run"), -1);
  EXPECT_EQ(log.Count("run animation is absent in Units/t34.mdl"), 1);
}

// Any number selects an entry by its remainder: 7 modulo 3 is 1, which gives "b", and every number
// gives the only decal. An empty list returns an empty name, so no division by zero takes place.
TEST(GameObjectDesc, RemainsArePickedModuloTheList) {
  objects::TankDesc tank;
  EXPECT_EQ(tank.GetRuinDesc(7), L"");
  tank.RuinDescs = {L"a", L"b", L"c"};
  tank.DecalDescs = {L"d"};
  EXPECT_EQ(tank.GetRuinDesc(7), L"b");
  EXPECT_EQ(tank.GetDecalDesc(12345), L"d");
  EXPECT_EQ(tank.GetEffectDesc(0), L"");
}

TEST(GameObjectDescArchive, WrittenAndReadBackInBothForms) {
  objects::TankDesc tank;
  // The model file has to be set: as the version 14 file below shows, a descriptor without a model
  // loses its rotations when it is read.
  tank.ModelFile = L"Units/t34.mdl";
  tank.Name = L"T-34";
  tank.Tag = 3;
  tank.TargetType = 2;
  tank.TargetCost = 40;
  tank.Fuel = 300;
  tank.Ammo = 80;
  tank.Health = 250.0f;
  tank.HealthBarSize = 2;
  tank.Transparency = 0.5f;
  tank.Passability = 20;
  tank.HumanPassability = 60;
  tank.BoundingRadius = 3.5f;
  tank.StoppedAnimationIndex = 4;
  // No such decal file exists here, yet the name is expected back, since decal names are not
  // checked against files. Ruins and effects are, so they are left to the tests that work with a
  // folder.
  tank.DecalDescs = {L"crater.dcd"};
  tank.EffectLocator = 6;
  tank.Rotations = {{L"fan", 2, 0.25f}};
  tank.GameObjectSound.IdleSound = L"idle";
  tank.GameObjectSound.DeathSound = L"boom";
  tank.IconIndex = 11;
  tank.StrategicIconIndex = 12;
  tank.UnloadDelay = 7;

  // The same expectations hold for the text and the binary form, so a field added to only one of
  // them fails in one pass of the loop.
  for (bool binary : {false, true}) {
    const auto read = binary ? descs::testing::FromBinary(descs::testing::ToBinary(tank))
                             : descs::testing::FromXml(descs::testing::ToXml(tank));
    const auto& back = dynamic_cast<const objects::TankDesc&>(*read);
    EXPECT_EQ(back.ModelFile, tank.ModelFile);
    EXPECT_EQ(back.Name, tank.Name);
    EXPECT_EQ(back.Tag, 3);
    EXPECT_EQ(back.TargetType, 2);
    EXPECT_EQ(back.TargetCost, 40);
    EXPECT_EQ(back.Fuel, 300);
    EXPECT_EQ(back.Ammo, 80);
    EXPECT_EQ(back.Health, 250.0f);
    EXPECT_EQ(back.HealthBarSize, 2);
    EXPECT_EQ(back.Transparency, 0.5f);
    EXPECT_EQ(back.Passability, 20);
    EXPECT_EQ(back.HumanPassability, 60);
    EXPECT_EQ(back.BoundingRadius, 3.5f);
    EXPECT_EQ(back.StoppedAnimationIndex, 4);
    EXPECT_EQ(back.DecalDescs, tank.DecalDescs);
    EXPECT_EQ(back.EffectLocator, 6);
    ASSERT_EQ(back.Rotations.size(), 1u);
    EXPECT_EQ(back.Rotations[0].Name, L"fan");
    EXPECT_EQ(back.Rotations[0].Locator, 2);
    // The speed is converted to a value per second and back, so it is compared with a tolerance,
    // unlike the floats stored as they are.
    EXPECT_FLOAT_EQ(back.Rotations[0].Speed, 0.25f);
    EXPECT_EQ(back.GameObjectSound.IdleSound, L"idle");
    EXPECT_EQ(back.GameObjectSound.DeathSound, L"boom");
    EXPECT_EQ(back.IconIndex, 11);
    EXPECT_EQ(back.StrategicIconIndex, 12);
    EXPECT_EQ(back.UnloadDelay, 7);
    // The default box follows the bounding radius on every read.
    EXPECT_EQ(back.DefaultBox.centre.y, 0.0f);
    EXPECT_EQ(back.DefaultBox.half.x, 3.5f);
  }
  // 0.25 per tick at ten ticks a second is written as 2.5.
  EXPECT_NE(descs::testing::ToXml(tank).find(L"<Speed>2.500000000e+00</Speed>"), std::wstring::npos)
      << "rotation speeds are stored per second";
}

// Hand-written files of every class-version gate of the game object part.
TEST(GameObjectDescArchive, OldVersions) {
  {
    SCOPED_TRACE("version 2: one ruin, airfield locators at the end, no box with a model");
    const auto tank = descs::testing::ReadFixtureAs<ProbeDesc>("objects/gameobject-v2.dsc");
    ASSERT_TRUE(tank);
    EXPECT_EQ(tank->RuinDescs, std::vector<std::wstring>{}) << "the ruin file is missing and dropped";
    EXPECT_EQ(tank->AirfieldSpawnLocator, 4);
    EXPECT_EQ(tank->AirfieldStartLocator, 5);
    EXPECT_EQ(tank->AirfieldEndLocator, 6);
    EXPECT_EQ(tank->IconIndex, 9);
    EXPECT_EQ(tank->Health, 80.0f);
    // The value 5 is the default that remains when a file has no such field.
    EXPECT_EQ(tank->UnloadDelay, 5) << "no unload delay in old files";
  }
  {
    SCOPED_TRACE("version 7 without a model: the box gives the radius");
    const auto tank = descs::testing::ReadFixtureAs<ProbeDesc>("objects/gameobject-v7-box.dsc");
    ASSERT_TRUE(tank);
    // Without a model the radius comes from the stored box, and the default box is then built
    // again from that radius, which is why both read 5.
    EXPECT_FLOAT_EQ(tank->BoundingRadius, 5.0f);
    EXPECT_FLOAT_EQ(tank->DefaultBox.half.z, 5.0f);
    EXPECT_EQ(tank->DefaultBox.centre.y, 0.0f);
    EXPECT_EQ(tank->Fuel, 12);
    EXPECT_EQ(tank->StoppedAnimationIndex, -1) << "skipped with the box";
    EXPECT_EQ(tank->GameObjectSound.DeathSound, L"crash");
  }
  {
    SCOPED_TRACE("version 9: radius after the rotations, health bar, dropped pivots");
    const auto tank = descs::testing::ReadFixtureAs<ProbeDesc>("objects/gameobject-v9.dsc");
    ASSERT_TRUE(tank);
    EXPECT_EQ(tank->BoundingRadius, 2.5f);
    EXPECT_EQ(tank->HealthBarSize, 3);
    EXPECT_EQ(tank->StoppedAnimationIndex, 2);
    // Pivots stored in the file are read past and not kept; the fields stay at -1 until a model is
    // bound.
    EXPECT_EQ(tank->PivotLocators, (std::array<int, 4>{{-1, -1, -1, -1}}));
    EXPECT_EQ(tank->DecalDescs, std::vector<std::wstring>{L"hole.dcd"});
    EXPECT_EQ(tank->EffectLocator, 3);
    EXPECT_EQ(tank->AirfieldStartLocator, 8);
    EXPECT_EQ(tank->StrategicIconIndex, -1);
  }
  {
    SCOPED_TRACE("version 13: no airfield locators, no unload delay");
    const auto tank = descs::testing::ReadFixtureAs<ProbeDesc>("objects/gameobject-v13.dsc");
    ASSERT_TRUE(tank);
    EXPECT_EQ(tank->BoundingRadius, 4.0f);
    EXPECT_EQ(tank->EffectLocator, 5);
    EXPECT_EQ(tank->AirfieldSpawnLocator, -1);
    EXPECT_EQ(tank->AirfieldStartLocator, -1);
    EXPECT_EQ(tank->IconIndex, 4);
    EXPECT_EQ(tank->StrategicIconIndex, 6);
    EXPECT_EQ(tank->UnloadDelay, 5);
  }
  {
    SCOPED_TRACE("version 14 without a model: rotations and ruins are emptied");
    const auto tank = descs::testing::ReadFixtureAs<ProbeDesc>("objects/gameobject-v14-nomodel.dsc");
    ASSERT_TRUE(tank);
    EXPECT_TRUE(tank->Rotations.empty());
    EXPECT_TRUE(tank->RuinDescs.empty());
    // The stored seconds are turned into whole ticks and the fraction is dropped: 0.26 seconds are
    // 2.6 ticks, which gives 2 and not 3.
    EXPECT_EQ(tank->UnloadDelay, 2) << "0.26 seconds";
    EXPECT_EQ(tank->DecalDescs, std::vector<std::wstring>{L"a.dcd"}) << "empty decal names are dropped";
  }
}

// GoogleTest makes a new object of this class for each test, so no test sees the files or log
// lines of another.
class GameObjectDescChecks : public ::testing::Test {
 protected:
  DescFolder folder;
  LogCapture log;
};

// Ruins and effects are kept only if the named file loads and holds a game object descriptor; the
// weapon loads but is of another kind. Decals lose only their empty names. A script name is
// cleared when the file under Scripts is missing or empty.
TEST_F(GameObjectDescChecks, KeepOnlyRemainsThatLoadAsObjectDescriptors) {
  objects::TankDesc ruin;
  folder.WriteDesc("ruin.dsc", ruin);
  folder.WriteDesc("weapon.dsc", objects::WeaponDesc());
  folder.WriteText("Scripts/empty.lua", L"");
  folder.WriteText("Scripts/tank.lua", L"function Main() end");

  objects::TankDesc tank;
  tank.ModelFile = L"tank.mdl";
  tank.RuinDescs = {L"", L"missing.dsc", L"weapon.dsc", L"ruin.dsc"};
  tank.EffectDescs = {L"ruin.dsc", L"weapon.dsc"};
  tank.DecalDescs = {L"", L"x.dcd"};
  tank.LuaScriptName = L"tank.lua";
  folder.WriteDesc("tank.dsc", tank);
  tank.LuaScriptName = L"empty.lua";
  folder.WriteDesc("tank-empty-script.dsc", tank);
  tank.LuaScriptName = L"missing.lua";
  folder.WriteDesc("tank-missing-script.dsc", tank);

  const auto& read = dynamic_cast<const objects::TankDesc&>(*descs::FindDesc(L"tank.dsc"));
  EXPECT_EQ(read.RuinDescs, std::vector<std::wstring>{L"ruin.dsc"});
  EXPECT_EQ(read.EffectDescs, std::vector<std::wstring>{L"ruin.dsc"});
  EXPECT_EQ(read.DecalDescs, std::vector<std::wstring>{L"x.dcd"});
  EXPECT_EQ(read.LuaScriptName, L"tank.lua");
  // Checking the ruin loaded it through the cache, so it is there already, although the test never
  // asked for it.
  EXPECT_TRUE(folder.Cache().IsCached(L"ruin.dsc"));
  EXPECT_EQ(dynamic_cast<const objects::TankDesc&>(*descs::FindDesc(L"tank-empty-script.dsc")).LuaScriptName, L"");
  EXPECT_EQ(dynamic_cast<const objects::TankDesc&>(*descs::FindDesc(L"tank-missing-script.dsc")).LuaScriptName, L"");
}

// A descriptor read from a folder of its own (an editor's, a mod's) finds what it names in that
// folder, not in the game's descriptors, and leaves the cache alone.
TEST_F(GameObjectDescChecks, ReadFromAFolderFindsRemainsInThatFolder) {
  // The same name stands for a weapon in the main folder and for a tank in the subfolder, so the
  // result tells which of the two was read.
  folder.WriteDesc("ruin.dsc", objects::WeaponDesc());
  objects::TankDesc tank;
  tank.ModelFile = L"tank.mdl";
  tank.RuinDescs = {L"ruin.dsc", L"self.dsc", L"missing.dsc"};
  folder.WriteDesc("Other/self.dsc", tank);
  folder.WriteDesc("Other/ruin.dsc", objects::TankDesc());
  const poly::PolyContext other = poly::PolyContext().GetSubContext(L"Descs/Other");
  for (bool xml : {true, false}) {
    // The second pass replaces both files with their binary form, because the ruin is looked up
    // while its owner is being read.
    if (!xml) {
      std::stringbuf binary;
      descs::WriteDescBinary(binary, tank);
      folder.WriteBytes("Descs/Other/self.dsc", binary.str());
      std::stringbuf ruin;
      descs::WriteDescBinary(ruin, objects::TankDesc());
      folder.WriteBytes("Descs/Other/ruin.dsc", ruin.str());
    }
    const auto read = xml ? descs::LoadDescXml(L"self.dsc", other) : descs::LoadDescBinary(L"self.dsc", other);
    EXPECT_EQ(dynamic_cast<const objects::TankDesc&>(*read).RuinDescs, std::vector<std::wstring>{L"ruin.dsc"}) << xml;
    EXPECT_FALSE(folder.Cache().IsCached(L"ruin.dsc"));
  }
  // Read by the cache, the same names come from the cache's folder.
  folder.WriteDesc("self.dsc", tank);
  // In the main folder nothing is left of the list: ruin.dsc is a weapon there, self.dsc is the
  // file being read, and missing.dsc does not exist.
  const auto cached = descs::FindDesc(L"self.dsc");
  EXPECT_TRUE(dynamic_cast<const objects::TankDesc&>(*cached).RuinDescs.empty());
}

TEST_F(GameObjectDescChecks, Version4HoldsOneRuinAndTheRemainsLists) {
  // The ruin must be written first, since the stored file names it and a name that cannot be
  // loaded would be dropped.
  folder.WriteDesc("ruin.dsc", objects::TankDesc());
  const auto tank = descs::testing::ReadFixtureAs<ProbeDesc>("objects/gameobject-v4.dsc");
  ASSERT_TRUE(tank);
  EXPECT_EQ(tank->Tag, 6);
  EXPECT_EQ(tank->TargetType, 0) << "from version 5";
  EXPECT_EQ(tank->Fuel, 0) << "from version 7";
  EXPECT_EQ(tank->Health, 150.0f);
  EXPECT_EQ(tank->BoundingRadius, 1.0f);
  EXPECT_EQ(tank->StoppedAnimationIndex, 3);
  EXPECT_EQ(tank->RuinDescs, std::vector<std::wstring>{L"ruin.dsc"});
  EXPECT_EQ(tank->DecalDescs, std::vector<std::wstring>{L"hole.dcd"});
  EXPECT_EQ(tank->EffectDescs, std::vector<std::wstring>{L"ruin.dsc"});
  EXPECT_EQ(tank->EffectLocator, -1) << "from version 6";
  EXPECT_EQ(tank->AirfieldSpawnLocator, 1);
  EXPECT_EQ(tank->AirfieldEndLocator, 3);
  EXPECT_EQ(tank->GameObjectSound.DeathSound, L"death");
  EXPECT_EQ(tank->IconIndex, 7);
}

// A descriptor that names itself among its remains, directly or through another, would make the
// checks ask for it again and again; the link is reported and dropped instead.
TEST_F(GameObjectDescChecks, SelfReferencesAreDroppedAndReported) {
  objects::TankDesc tank;
  tank.ModelFile = L"tank.mdl";
  tank.RuinDescs = {L"self.dsc"};
  tank.EffectDescs = {L"self.dsc"};
  folder.WriteDesc("self.dsc", tank);
  tank.RuinDescs = {L"b.dsc"};
  // The effects are cleared so that the next two files contain one link each and the count of
  // messages stays clear.
  tank.EffectDescs = {};
  folder.WriteDesc("a.dsc", tank);
  tank.RuinDescs = {L"a.dsc"};
  folder.WriteDesc("b.dsc", tank);

  const auto& self = dynamic_cast<const objects::TankDesc&>(*descs::FindDesc(L"self.dsc"));
  EXPECT_TRUE(self.RuinDescs.empty());
  EXPECT_TRUE(self.EffectDescs.empty());
  // One message comes from the ruins and one from the effects.
  EXPECT_EQ(log.Count("self.dsc refers to itself"), 2);

  // The order of the two lookups matters. Reading a.dsc loads b.dsc, which asks for a.dsc while
  // that is still unfinished, so b loses its link and a keeps its own. Starting with b.dsc would
  // turn this round.
  const auto& a = dynamic_cast<const objects::TankDesc&>(*descs::FindDesc(L"a.dsc"));
  const auto& b = dynamic_cast<const objects::TankDesc&>(*descs::FindDesc(L"b.dsc"));
  EXPECT_EQ(a.RuinDescs, std::vector<std::wstring>{L"b.dsc"});
  EXPECT_TRUE(b.RuinDescs.empty()) << "b was read while a was being read";
  EXPECT_EQ(log.Count("a.dsc refers to itself"), 1);
}

TEST_F(GameObjectDescChecks, DamagedFilesNameTheFile) {
  objects::TankDesc tank;
  tank.ModelFile = L"tank.mdl";
  std::wstring xml = descs::testing::ToXml(tank);
  // A time field that gives no tick count.
  const auto at = xml.find(L"<UnloadDelay>");
  // Replaces the opening tag and the value but leaves the closing tag, so the text stays well
  // formed and only the number is impossible.
  xml.replace(at, xml.find(L"</UnloadDelay>") - at, L"<UnloadDelay>1e30");
  folder.WriteText("Descs/huge.dsc", xml);
  // The second file simply ends after 900 characters, so it fails as a document and not because of
  // a value.
  folder.WriteText("Descs/cut.dsc", descs::testing::ToXml(tank).substr(0, 900));
  for (const wchar_t* name : {L"huge.dsc", L"cut.dsc"}) {
    try {
      descs::FindDesc(name);
      ADD_FAILURE() << "no error for a damaged file";
    } catch (const common::exception& e) {
      EXPECT_NE(e.message().find(name), std::wstring::npos) << common::WideToNarrow(e.message());
    }
    // A failed read must leave nothing in the cache, or a later lookup would get a half-read
    // descriptor instead of the error.
    EXPECT_FALSE(folder.Cache().IsCached(name));
  }
}

}  // namespace

namespace {

// The descriptors find models only through the registration the models library makes: without it,
// a descriptor simply has no model.
TEST(GameObjectDescModel, ModelsComeThroughTheRegisteredSource) {
  ModelLibrary library;
  library.Add(L"three.mdl", L"three").LocatorNames = {L"pivot_a"};
  // The previous source is kept so that it can be put back while the library still exists.
  const common::ModelSource previous = common::SetModelSource(nullptr);
  // This is an EXPECT on purpose of order: a failing ASSERT would leave the test before the source
  // is restored.
  EXPECT_FALSE(TankWithModel(L"three.mdl")->GetModel());
  common::SetModelSource(previous);
  const auto model = TankWithModel(L"three.mdl")->GetModel();
  ASSERT_TRUE(model);
  EXPECT_EQ(model->GetModelName(), L"three");
}

}  // namespace
