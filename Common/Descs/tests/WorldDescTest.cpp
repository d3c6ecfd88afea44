/*
 * Loads stored world descriptors through FindDesc, the lookup that also follows the names they
 * hold, and checks the fields each file version yields. The WorldDescTest fixture builds a data
 * tree first; Place copies a file into it and Load places, finds and casts in one step. Further
 * tests cover what happens after loading: reference cycles, binding to a model, and copies made
 * through XML and binary. Loaded descriptors stay in the cache of the folder, so the order of
 * loads within a test can change what a later lookup returns.
 */
#include <gtest/gtest.h>

#include <functional>

#include "DescFolder.h"
#include "DescTestUtil.h"
#include "Descs/objects/BridgeDesc.h"
#include "Descs/objects/DemolitionDesc.h"
#include "Descs/objects/DetonationDesc.h"
#include "Descs/objects/EffectDesc.h"
#include "Descs/objects/HouseDesc.h"
#include "Descs/objects/MineDesc.h"
#include "Descs/objects/RuineDesc.h"
#include "Descs/objects/ShellObjectDesc.h"
#include "Descs/objects/StandDesc.h"
#include "Descs/objects/TorpedoDesc.h"
#include "Descs/objects/TracerDesc.h"
#include "Descs/objects/TreeDesc.h"
#include "Descs/objects/TrenchDesc.h"
#include "Descs/objects/TriggerDesc.h"
#include "LuaTestState.h"
#include "ObjectDescSupport.h"

namespace {

using namespace objects;
using descs::BasicDescPtr;
using descs::testing::DescFolder;
using descs::testing::LuaTestState;
using Names = std::vector<std::wstring>;

// The world fixtures placed in a data tree: a tree, its ruin and an effect name one another, and the
// tree and the ruin name themselves.
class WorldDescTest : public ::testing::Test {
 protected:
  // Only writes files and reads none, so the order does not matter although the descriptors name
  // one another. The folder member already exists when this body runs.
  WorldDescTest() {
    Place("world/tree-v1.dsc", "Trees/oak.dsc");
    Place("world/ruine-v2.dsc", "Ruins/oak.dsc");
    Place("world/effect-v1.dsc", "Effects/fire.dsc");
    folder.WriteText("Scripts/ruin.lua", L"-- ruin");
    folder.WriteText("Scripts/trigger.lua", L"-- trigger");
  }

  // The name is relative to Descs/ and is the same text that FindDesc takes afterwards. The bytes
  // are copied unchanged, so binary fixtures survive too.
  void Place(const std::string& fixture, const std::string& name) {
    folder.WriteBytes("Descs/" + name, descs::testing::ReadBytes(std::string(TEST_DATA_DIR) + "/" + fixture));
  }

  // Goes through the real lookup instead of parsing the file directly, so references are resolved
  // as well. A descriptor of another class fails the test and comes back as null, which callers
  // check before use. The count lives in the object, so the returned pointer keeps it alive after
  // desc is gone. The name is widened character by character, which suits plain ASCII names only.
  template <class T>
  boost::intrusive_ptr<T> Load(const std::string& fixture) {
    const std::string name = "Fixtures/" + fixture;
    Place(fixture, name);
    const BasicDescPtr desc = descs::FindDesc(std::wstring(name.begin(), name.end()));
    auto* typed = dynamic_cast<T*>(desc.get());
    EXPECT_NE(typed, nullptr) << fixture << " is a " << common::WideToNarrow(desc->GetClassName());
    return boost::intrusive_ptr<T>(typed);
  }

  DescFolder folder;
};

TEST_F(WorldDescTest, BareClassesHoldTheirBaseOnly) {
  const std::pair<const char*, const wchar_t*> cases[] = {
      {"world/bridge-v0.dsc", L"Bridge"},
      {"world/stand-v0.dsc", L"Stand"},
      {"world/demolition-v0.dsc", L"Demolition"},
      {"world/trench-v0.dsc", L"Trench"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    // Loaded as the common base, so the cast says nothing about the class; the class name below
    // tells the four apart.
    const auto desc = Load<GameObjectDesc>(c.first);
    ASSERT_TRUE(desc);
    EXPECT_EQ(desc->GetClassName(), c.second);
    // The default is 100, so 55 shows that the value came from the file.
    EXPECT_FLOAT_EQ(desc->Health, 55);
    EXPECT_EQ(desc->Name, L"thing");
  }
}

TEST_F(WorldDescTest, TreeVersions) {
  const auto old = Load<TreeDesc>("world/tree-v0.dsc");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->GetClassName(), L"Tree");
  // A version 0 tree stores none of these, so they equal the defaults of a new TreeDesc. Version 1
  // below brings its own values.
  EXPECT_EQ(old->CrownLevel, 20);
  EXPECT_EQ(old->WaveEffect, L"Effects/trees/green_tree_touch.dsc");
  EXPECT_EQ(old->DestructionEffect, L"Effects/trees/tree.dsc");
  EXPECT_EQ(old->LeavesEffect, L"Effects/trees/green_tree_splash.dsc");
  // Stays at -1 until a model is bound and its crown group is found.
  EXPECT_EQ(old->CrownGroup, -1);

  const auto tree = Load<TreeDesc>("world/tree-v1.dsc");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->CrownLevel, 35);
  EXPECT_EQ(tree->WaveEffect, L"Effects/wave.dsc");
  EXPECT_EQ(tree->DestructionEffect, L"Effects/fall.dsc");
  EXPECT_EQ(tree->LeavesEffect, L"Effects/leaves.dsc");
}

// The ruin names itself and the tree; the tree names itself and the ruin. Each read ends, every name
// that leads back into a descriptor being read is dropped with a line in the log, the rest are kept.
TEST_F(WorldDescTest, SelfAndMutualReferencesAreDroppedNotFollowed) {
  objects::testing::LogCapture log;
  // This one call reads both: the tree is still being read when its reference leads to the ruin,
  // and the ruin then finds the tree unfinished.
  const auto tree = boost::static_pointer_cast<TreeDesc>(descs::FindDesc(L"Trees/oak.dsc"));
  EXPECT_EQ(tree->RuinDescs, Names{L"Ruins/oak.dsc"});
  EXPECT_EQ(tree->EffectDescs, Names{L"Effects/fire.dsc"});
  const auto ruin = boost::static_pointer_cast<RuineDesc>(descs::FindDesc(L"Ruins/oak.dsc"));
  // The ruin comes from the cache as the nested read left it, without the tree. A fresh read
  // starting at the ruin would have kept that name, as the second half shows.
  EXPECT_TRUE(ruin->RuinDescs.empty());
  EXPECT_EQ(ruin->EffectDescs, Names{L"Effects/fire.dsc"});
  EXPECT_EQ(log.Count("Descriptor Trees/oak.dsc refers to itself"), 3);  // twice itself, once from the ruin
  // One fewer than for the tree, because the tree's own reference to the ruin is followed and
  // kept.
  EXPECT_EQ(log.Count("Descriptor Ruins/oak.dsc refers to itself"), 2);

  // Read the other way round, the cycle closes at the tree instead.
  folder.Cache().ClearCache();
  // With the cache emptied the ruin is now the outer read. It keeps the tree's name, and the tree,
  // read inside it, loses the ruin's. Which side loses its link therefore depends on which is
  // asked for first.
  const auto ruinFirst = boost::static_pointer_cast<RuineDesc>(descs::FindDesc(L"Ruins/oak.dsc"));
  EXPECT_EQ(ruinFirst->RuinDescs, Names{L"Trees/oak.dsc"});
  const auto treeAfter = boost::static_pointer_cast<TreeDesc>(descs::FindDesc(L"Trees/oak.dsc"));
  EXPECT_TRUE(treeAfter->RuinDescs.empty());
}

TEST_F(WorldDescTest, HouseVersionsAndFirePositions) {
  // Indexed by version: the garrison arrives with version 1 and the rules with version 2.
  const int garrisons[] = {0, 3, 3};
  const wchar_t* rules[] = {L"", L"", L"burn"};
  for (int version = 0; version < 3; ++version) {
    const auto house = Load<HouseDesc>("world/house-v" + std::to_string(version) + ".dsc");
    ASSERT_TRUE(house);
    EXPECT_EQ(house->Garrison, garrisons[version]);
    EXPECT_EQ(house->DestructionRules, rules[version]);
  }

  objects::testing::ModelLibrary library;
  // The positions in this list are what FirePositions holds. A garrison of 3 asks for numbers 01
  // to 03: 01 is at index 2, 02 is absent and gives -1, and 03 is at index 1, hence {2, -1, 1}.
  // Upper and lower case match alike, and pivot_a is passed over.
  library.Add(L"Houses/barn.mdl", L"barn").LocatorNames = {L"pivot_a", L"LOCATOR_FIREPOSITION_03",
                                                           L"locator_fireposition_01"};
  const auto house = Load<HouseDesc>("world/house-v2.dsc");
  ASSERT_TRUE(house->GetModel());
  EXPECT_EQ(house->FirePositions, (std::vector<int>{2, -1, 1}));
}

// A garrison count no house can have (binding its model looped for ever over two billion places) is
// a load error naming the file and the field.
TEST_F(WorldDescTest, AGarrisonOfMorePlacesThanAnyHouseHasIsALoadErrorNamingFileAndField) {
  std::string xml = descs::testing::ReadBytes(std::string(TEST_DATA_DIR) + "/world/house-v2.dsc");
  const std::string field = "<Garrison>3</Garrison>";
  // Without this check a changed fixture would make replace throw out_of_range on npos, which says
  // nothing about the cause.
  ASSERT_NE(xml.find(field), std::string::npos);
  xml.replace(xml.find(field), field.size(), "<Garrison>2147483647</Garrison>");
  folder.WriteBytes("Descs/Houses/fort.dsc", xml);
  try {
    descs::FindDesc(L"Houses/fort.dsc");
    // Reached only if the load did not throw. The exception is caught by hand because its message
    // has to be searched; any other exception type leaves the test and fails it.
    ADD_FAILURE() << "loaded";
  } catch (const common::failure& e) {
    EXPECT_NE(e.message().find(L"Houses/fort.dsc"), std::wstring::npos) << common::WideToNarrow(e.message());
    EXPECT_NE(e.message().find(L"Garrison 2147483647"), std::wstring::npos) << common::WideToNarrow(e.message());
  }
}

TEST_F(WorldDescTest, TreeBindingFindsTheCrownAndPreloadsItsEffects) {
  objects::testing::LogCapture log;
  // The tree also names Effects/fall.dsc, which is not placed; that is the missing effect checked
  // at the end.
  Place("world/effect-v0.dsc", "Effects/wave.dsc");
  Place("world/effect-v1.dsc", "Effects/leaves.dsc");
  // The model must be known before GetModel is called, since the crown and the effects are looked
  // up when the tree is bound to it.
  objects::testing::ModelLibrary library;
  library.Add(L"Trees/oak.mdl", L"oak").FrameGroupNames = {L"trunk", L"CROWN"};
  const auto tree = boost::static_pointer_cast<TreeDesc>(descs::FindDesc(L"Trees/oak.dsc"));
  ASSERT_TRUE(tree->GetModel());
  // The index of CROWN in the list of frame groups, counted from 0.
  EXPECT_EQ(tree->CrownGroup, 1);
  EXPECT_TRUE(folder.Cache().IsCached(L"Effects/wave.dsc"));
  EXPECT_TRUE(folder.Cache().IsCached(L"Effects/leaves.dsc"));
  // The missing one costs its effect only.
  EXPECT_FALSE(folder.Cache().IsCached(L"Effects/fall.dsc"));
  EXPECT_EQ(log.Count("Incorrect tree effect Effects/fall.dsc"), 1);
}

TEST_F(WorldDescTest, MineAndTrigger) {
  const auto mine = Load<MineDesc>("world/mine-v0.dsc");
  EXPECT_EQ(mine->GetClassName(), L"Mine");
  EXPECT_EQ(mine->DetonationDescName, L"Detonations/mine.dsc");
  EXPECT_EQ(mine->Type, 1);
  // A new mine has type 0, so the 1 above was read from the file.
  EXPECT_EQ(MineDesc().Type, 0);

  const auto trigger = Load<TriggerDesc>("world/trigger-v0.dsc");
  EXPECT_EQ(trigger->LuaScriptName, L"trigger.lua");
  EXPECT_TRUE(trigger->ModelFile.empty());
  EXPECT_FLOAT_EQ(trigger->Health, 100);
  EXPECT_TRUE(Load<TriggerDesc>("world/trigger-v0-noscript.dsc")->LuaScriptName.empty());
}

TEST_F(WorldDescTest, RuinVersions) {
  for (int version = 0; version < 3; ++version) {
    SCOPED_TRACE(version);
    const auto ruin = Load<RuineDesc>("world/ruine-v" + std::to_string(version) + ".dsc");
    ASSERT_TRUE(ruin);
    EXPECT_EQ(ruin->GetClassName(), L"Ruine");
    EXPECT_EQ(ruin->GameObjectSound.IdleSound, L"creak");
    // Version 0 has no death sound, so the field stays empty; the idle sound is there from the
    // start.
    EXPECT_EQ(ruin->GameObjectSound.DeathSound, version == 0 ? L"" : L"crash");
    EXPECT_EQ(ruin->TimeToLive, 25);
    EXPECT_FLOAT_EQ(ruin->Transparency, 0.5f);
    EXPECT_EQ(ruin->Passability, 40);
    EXPECT_EQ(ruin->HumanPassability, 60);
    EXPECT_EQ(ruin->LuaScriptName, L"ruin.lua");
    EXPECT_EQ(ruin->Name, L"");  // game object fields a ruin does not store keep their defaults
    EXPECT_FLOAT_EQ(ruin->Health, 100);
  }
  const auto ruin = Load<RuineDesc>("world/ruine-v2.dsc");
  EXPECT_EQ(ruin->DecalDescs, Names{L"crater.dcd"});
  EXPECT_EQ(ruin->EffectLocator, 3);
}

TEST_F(WorldDescTest, EffectVersions) {
  for (int version = 0; version < 2; ++version) {
    SCOPED_TRACE(version);
    const auto effect = Load<EffectDesc>("world/effect-v" + std::to_string(version) + ".dsc");
    ASSERT_TRUE(effect);
    // Both versions must give the same object, so these values do not depend on the version. The
    // time is the raw count, which a script would see as 1.2.
    EXPECT_EQ(effect->GameObjectSound.IdleSound, L"fire");
    EXPECT_EQ(effect->GameObjectSound.DeathSound, L"out");
    EXPECT_EQ(effect->ParticleSystems, (Names{L"fire.psy", L"smoke.psy"}));
    EXPECT_EQ(effect->TimeToLive, 12);
  }
}

TEST_F(WorldDescTest, ProjectileVersions) {
  // The three classes share ShellObjectDesc, so one loop serves them and the class name tells them
  // apart. Both shell versions must yield the same speed.
  const std::tuple<const char*, const wchar_t*, float> cases[] = {
      {"world/shell-v0.dsc", L"Shell", 30.0f},
      {"world/shell-v1.dsc", L"Shell", 30.0f},
      {"world/torpedo-v0.dsc", L"Torpedo", 2.0f},
      {"world/tracer-v0.dsc", L"Tracer", 80.0f},
  };
  for (const auto& [file, name, speed] : cases) {
    SCOPED_TRACE(file);
    const auto shell = Load<ShellObjectDesc>(file);
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->GetClassName(), name);
    EXPECT_FLOAT_EQ(shell->Speed, speed);
    // Must stop the test when the count is wrong, because the lines below index the second trace.
    ASSERT_EQ(shell->Traces.size(), 2u);
    EXPECT_EQ(shell->Traces[1].Locator, 5);
    EXPECT_EQ(shell->Traces[1].ParticleSystem, L"smoke.psy");
  }
  // The default differs from the 30 expected above, so that number cannot be a leftover default.
  EXPECT_FLOAT_EQ(ShellDesc().Speed, 15.0f);
}

TEST_F(WorldDescTest, DetonationVersions) {
  for (int version = 0; version < 4; ++version) {
    SCOPED_TRACE(version);
    const auto detonation = Load<DetonationDesc>("world/detonation-v" + std::to_string(version) + ".dsc");
    ASSERT_TRUE(detonation);
    EXPECT_FLOAT_EQ(detonation->Damage, version == 0 ? 0.0f : 120.0f);
    EXPECT_FLOAT_EQ(detonation->Radius, 7.5f);
    // Version 0 lacks both the damage and the decal size; -1 is the value a new descriptor has.
    EXPECT_FLOAT_EQ(detonation->DecalSize, version == 0 ? -1.0f : 3.0f);
    EXPECT_EQ(detonation->ObjectParticles, Names{L"boom.psy"});
    EXPECT_EQ(detonation->ObjectSound, L"bang");
    const auto& first = detonation->Terrains[0];
    EXPECT_EQ(first.Particles, Names{L"p0.psy"});
    EXPECT_EQ(first.Sound, L"s0");
    // Files before version 2 give one decal for each terrain checked here, later ones a list of
    // two.
    EXPECT_EQ(first.DecalDescs, version < 2 ? Names{L"d0.dcd"} : (Names{L"d0.dcd", L"x.dcd"}));
    EXPECT_EQ(detonation->Terrains[11].Sound, L"s11");
    const auto& antiAir = detonation->Terrains[12];
    if (version < 3) {
      // Older files stop at eleven; the anti-air entry takes the object effects.
      EXPECT_EQ(antiAir.Particles, Names{L"boom.psy"});
      EXPECT_EQ(antiAir.Sound, L"bang");
      EXPECT_TRUE(antiAir.DecalDescs.empty());
    } else {
      EXPECT_EQ(antiAir.Sound, L"s12");
    }
  }
}

TEST_F(WorldDescTest, EveryClassRoundTripsThroughBothArchives) {
  // Pairs a fixture with an extra comparison for fields of its own class. A nullptr makes an empty
  // function, which the loop tests before calling; those classes get the shared checks only.
  const std::vector<std::pair<const char*, std::function<void(const descs::BasicDesc&, const descs::BasicDesc&)>>>
      cases = {
          {"world/bridge-v0.dsc", nullptr},
          {"world/stand-v0.dsc", nullptr},
          {"world/demolition-v0.dsc", nullptr},
          {"world/trench-v0.dsc", nullptr},
          {"world/mine-v0.dsc", nullptr},
          {"world/torpedo-v0.dsc", nullptr},
          {"world/tracer-v0.dsc", nullptr},
          {"world/shell-v0.dsc", nullptr},
          {"world/trigger-v0.dsc", nullptr},
          {"world/house-v2.dsc",
           [](const descs::BasicDesc& a, const descs::BasicDesc& b) {
             EXPECT_EQ(static_cast<const HouseDesc&>(a).DestructionRules,
                       static_cast<const HouseDesc&>(b).DestructionRules);
           }},
          {"world/tree-v1.dsc",
           [](const descs::BasicDesc& a, const descs::BasicDesc& b) {
             EXPECT_EQ(static_cast<const TreeDesc&>(a).LeavesEffect, static_cast<const TreeDesc&>(b).LeavesEffect);
           }},
          {"world/ruine-v0.dsc",
           [](const descs::BasicDesc& a, const descs::BasicDesc& b) {
             EXPECT_EQ(static_cast<const RuineDesc&>(a).TimeToLive, static_cast<const RuineDesc&>(b).TimeToLive);
           }},
          {"world/effect-v0.dsc",
           [](const descs::BasicDesc& a, const descs::BasicDesc& b) {
             EXPECT_EQ(static_cast<const EffectDesc&>(a).ParticleSystems,
                       static_cast<const EffectDesc&>(b).ParticleSystems);
           }},
          {"world/detonation-v0.dsc",
           [](const descs::BasicDesc& a, const descs::BasicDesc& b) {
             // Runs over entry 12 as well. A version 0 file has no such entry and it is filled
             // from the object effects on loading, so the copies must carry it as data of their
             // own.
             for (int i = 0; i < DetonationDesc::TerrainCount; ++i)
               EXPECT_EQ(static_cast<const DetonationDesc&>(a).Terrains[i].Particles,
                         static_cast<const DetonationDesc&>(b).Terrains[i].Particles);
           }},
      };
  for (const auto& [file, same] : cases) {
    SCOPED_TRACE(file);
    const auto original = Load<GameObjectDesc>(file);
    ASSERT_TRUE(original);
    // Both copies are made before the first is compared, one through each archive, and the same
    // checks then run on either.
    for (const auto& copy : {descs::testing::FromXml(descs::testing::ToXml(*original)),
                             descs::testing::FromBinary(descs::testing::ToBinary(*original))}) {
      // Has to stop the test on a mismatch: the static casts below, and those in the extra
      // comparisons, rely on both objects being of the same class.
      ASSERT_EQ(copy->GetClassName(), original->GetClassName());
      const auto& object = static_cast<const GameObjectDesc&>(*copy);
      EXPECT_EQ(object.GameObjectSound.IdleSound, original->GameObjectSound.IdleSound);
      EXPECT_EQ(object.LuaScriptName, original->LuaScriptName);
      // Picks out the projectiles at run time, so shell, torpedo and tracer need no comparison of
      // their own in the table. The factor used for stored speeds must cancel out over the round
      // trip.
      if (const auto* shell = dynamic_cast<const ShellObjectDesc*>(copy.get())) {
        EXPECT_FLOAT_EQ(shell->Speed, static_cast<const ShellObjectDesc&>(*original).Speed);
      }
      if (same) same(*original, *copy);
    }
  }
}

}  // namespace
