// Editor trees of the game object descriptor and of the descriptors of world objects.
#include <gtest/gtest.h>

#include <memory>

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
#include "Descs/objects/editor/GameObjectFields.h"
#include "EditorRows.h"

namespace {

using namespace objects;
using namespace objects::testing;

// BridgeDesc adds no rows of its own, so its tree shows the base table alone.
TEST(GameObjectEditorTable, RowsSoundsAndRotations) {
  BridgeDesc d;
  d.Rotations.resize(2);
  d.Rotations[0].Name = L"fan";
  d.Rotations[1].Name = L"wheel";
  Tree tree(d);
  EXPECT_EQ(tree.root().name, L"BridgeDesc");
  EXPECT_EQ(tree.root().data, &d);
  ExpectRows(tree.root(), GameObjectRows(d));
  // Positions follow GameObjectRows, counted from zero: Rotations is row 19 and Sounds is row 20.
  // A row put in before them shifts these numbers.
  ExpectRows(StructAt(tree.root(), 20), {
                                            StringRow(L"IdleSound", &d.GameObjectSound.IdleSound),
                                            StringRow(L"DeathSound", &d.GameObjectSound.DeathSound),
                                        });
  const auto& rotations = ArrayAt(tree.root(), 19);
  ASSERT_EQ(rotations.items.size(), 2u);
  const auto& wheel = ItemAt(rotations, 1);
  // A rotation that has a name shows it as its label, in place of the array's element text
  // Rotation.
  EXPECT_EQ(wheel.name, L"wheel");
  EXPECT_EQ(wheel.data, &d.Rotations[1]);
  ExpectRows(wheel, {
                        StringRow(L"Name", &d.Rotations[1].Name),
                        IntRow(L"Locator", &d.Rotations[1].Locator, 1, 0, IntMax),
                        SpeedRow(L"Speed", &d.Rotations[1].Speed),
                    });
}

TEST(GameObjectEditorTable, FileArraysHaveOneRowPerName) {
  // EffectDescs is left empty, so the last case expects an array without rows and then an
  // insertion into an empty vector.
  StandDesc d;
  d.RuinDescs = {L"Ruins/a.dsc", L"Ruins/b.dsc"};
  d.DecalDescs = {L"crater.dcd"};
  Tree tree(d);
  const struct {
    std::size_t row;
    std::vector<std::wstring>* names;
    const wchar_t* label;
    const wchar_t* folder;
  } arrays[] = {
      {15, &d.RuinDescs, L"RuinDesc", L"Descs/"},
      {16, &d.DecalDescs, L"DecalDesc", L"Decals/"},
      {17, &d.EffectDescs, L"EffectDesc", L"Descs/"},
  };
  for (const auto& a : arrays) {
    SCOPED_TRACE(common::WideToNarrow(a.label));
    const auto& array = ArrayAt(tree.root(), a.row);
    ASSERT_EQ(array.items.size(), a.names->size());
    for (std::size_t i = 0; i < a.names->size(); ++i) {
      const auto& file = dynamic_cast<const common::FileFieldDescriptor&>(*array.items[i]);
      // The row carries the element label, not the file name: both ruins are labelled RuinDesc and
      // differ only in the string they point at.
      EXPECT_EQ(file.name, a.label);
      EXPECT_EQ(file.data, &(*a.names)[i]);
      EXPECT_EQ(file.folder, a.folder);
      EXPECT_EQ(file.filter, FilterOf(a.folder));
    }
    // The array's item descriptor makes file rows of its own kind.
    std::unique_ptr<common::FieldDescriptor> added(array.itemDescriptor->InsertElement(array.data, 0, a.label));
    EXPECT_EQ(dynamic_cast<common::FileFieldDescriptor&>(*added).folder, a.folder);
    // Inserting at 0 puts a new string in front and may move the storage, so the rows read above
    // can be stale from here on. The new row is compared with the front as it is after the
    // insertion.
    EXPECT_EQ(added->data, &a.names->front());
  }
}

TEST(GameObjectEditorTable, EveryPlainObjectClassUsesIt) {
  BridgeDesc bridge;
  DemolitionDesc demolition;
  StandDesc stand;
  TrenchDesc trench;
  EffectDesc effect;
  for (GameObjectDesc* d : std::initializer_list<GameObjectDesc*>{&bridge, &demolition, &stand, &trench, &effect}) {
    SCOPED_TRACE(common::WideToNarrow(d->GetClassName()));
    Tree tree(*d);
    // Pins that the root is the shared table class or one derived from it, beyond merely having
    // equal rows.
    EXPECT_NE(dynamic_cast<const descriptors::GameObjectDescFieldDescriptor*>(&tree.root()), nullptr);
    // For a bridge GetClassName gives Bridge, and the root is labelled BridgeDesc.
    EXPECT_EQ(tree.root().name, d->GetClassName() + L"Desc");
    ExpectRows(tree.root(), GameObjectRows(*d));
  }
}

TEST(WorldObjectEditorTables, HouseMineAndTree) {
  HouseDesc house;
  // The temporary Tree lives until the end of the whole statement, so the reference from root()
  // stays valid while ExpectRows runs. Storing that reference in a variable would leave it
  // dangling.
  ExpectRows(Tree(house).root(),
             Joined(GameObjectRows(house), {
                                               IntRow(L"Garrison", &house.Garrison, 1, 0, IntMax),
                                               StringRow(L"DestructionRules", &house.DestructionRules),
                                           }));
  MineDesc mine;
  // Names in an enum row count from 0: Tank is 0 and Personal is 1.
  ExpectRows(Tree(mine).root(),
             Joined(GameObjectRows(mine), {
                                              FileRow(L"DetonationDescName", &mine.DetonationDescName, L"Descs/"),
                                              EnumRow(L"Type", &mine.Type, L"Tank,Personal"),
                                          }));
  TreeDesc tree;
  ExpectRows(Tree(tree).root(),
             Joined(GameObjectRows(tree), {
                                              IntRow(L"CrownLevel", &tree.CrownLevel, 5, 0, 100),
                                              FileRow(L"WaveEffect", &tree.WaveEffect, L"Descs/"),
                                              FileRow(L"DestructionEffect", &tree.DestructionEffect, L"Descs/"),
                                              FileRow(L"LeavesEffect", &tree.LeavesEffect, L"Descs/"),
                                          }));
}

TEST(WorldObjectEditorTables, ProjectilesShareTheShellRows) {
  ShellDesc shell;
  TorpedoDesc torpedo;
  TracerDesc tracer;
  for (ShellObjectDesc* d : std::initializer_list<ShellObjectDesc*>{&shell, &torpedo, &tracer}) {
    SCOPED_TRACE(common::WideToNarrow(d->GetClassName()));
    // Filled before the tree is built, because CreateFieldDescriptor makes one row per element
    // that exists at that time.
    d->Traces.resize(2);
    d->Traces[1].Locator = 4;
    d->Traces[1].ParticleSystem = L"smoke.psy";
    d->Traces[1].Name = L"tail";
    Tree tree(*d);
    ExpectRows(tree.root(), Joined(GameObjectRows(*d), {
                                                           SpeedRow(L"Speed", &d->Speed),
                                                           ArrayRow(L"Traces", &d->Traces, L"Trace", 2),
                                                       }));
    // The 24 game object rows take positions 0 to 23, Speed is 24 and Traces is 25.
    const auto& traces = ArrayAt(tree.root(), 25);
    ASSERT_EQ(traces.items.size(), 2u);
    const auto& tail = ItemAt(traces, 1);
    EXPECT_EQ(tail.name, L"tail");
    // The trace's name appears only as the label tail; there is no row to edit it. Its locator may
    // be any int, while a rotation's starts at 0.
    ExpectRows(tail, {
                         IntRow(L"Locator", &d->Traces[1].Locator, 1, IntMin, IntMax),
                         FileRow(L"ParticleSystem", &d->Traces[1].ParticleSystem, L"Particles/"),
                     });
  }
}

TEST(WorldObjectEditorTables, RuinAndTriggerShowOnlyTheirFields) {
  RuineDesc ruin;
  // A ruin lists its own rows rather than adding to GameObjectRows, so name, model and health are
  // absent. The positions used for other objects don't apply: RuinDescs is row 5 here, not 15.
  ExpectRows(Tree(ruin).root(), {
                                    TimeRow(L"TimeToLive", &ruin.TimeToLive),
                                    FloatRow(L"Transparency", &ruin.Transparency, 0.01f, 0, 1),
                                    IntRow(L"VehiclePassability", &ruin.Passability, 1, 0, 100),
                                    IntRow(L"HumanPassability", &ruin.HumanPassability, 1, 0, 100),
                                    FileRow(L"LuaScriptName", &ruin.LuaScriptName, L"Scripts"),
                                    ArrayRow(L"RuinDescs", &ruin.RuinDescs, L"RuinDesc", 0),
                                    ArrayRow(L"DecalDescs", &ruin.DecalDescs, L"DecalDesc", 0),
                                    ArrayRow(L"EffectDescs", &ruin.EffectDescs, L"EffectDesc", 0),
                                    IntRow(L"EffectLocator", &ruin.EffectLocator, 1, -1, IntMax),
                                });
  EXPECT_EQ(Tree(ruin).root().name, L"RuineDesc");
  TriggerDesc trigger;
  ExpectRows(Tree(trigger).root(), {FileRow(L"LuaScriptName", &trigger.LuaScriptName, L"Scripts")});
}

TEST(WorldObjectEditorTables, DetonationHasThirteenTerrains) {
  DetonationDesc d;
  d.ObjectParticles = {L"sparks.psy"};
  // Terrain 12 is the last, so its two particles also show that the rows reach the end of the
  // array.
  d.Terrains[12].Particles = {L"a.psy", L"b.psy"};
  Tree tree(d);
  // Terrains has a fixed size, and its row points at the first element; ObjectParticles is a
  // vector, and its row points at the vector object.
  ExpectRows(tree.root(), {
                              FloatRow(L"Damage", &d.Damage, 1, 0, FloatMax),
                              FloatRow(L"Radius", &d.Radius, 1, 0, FloatMax),
                              ArrayRow(L"ObjectParticles", &d.ObjectParticles, L"ObjectParticle", 0),
                              StringRow(L"ObjectSound", &d.ObjectSound),
                              FloatRow(L"DecalSize", &d.DecalSize, 1, -1, FloatMax),
                              ArrayRow(L"Terrains", &d.Terrains[0], L"Terrain", 3),
                          });
  // The order is the index order of Terrains: names[9], Water, is the label of Terrains[9].
  const wchar_t* const names[] = {L"No_pasaran", L"Heavy_going", L"Asphalt", L"Rut",   L"Sand",  L"Swampland", L"Dirt",
                                  L"Grass",      L"Stones",      L"Water",   L"Armor", L"House", L"AntiAir"};
  const auto& terrains = ArrayAt(tree.root(), 5);
  ASSERT_EQ(terrains.items.size(), 13u);
  for (std::size_t i = 0; i < 13; ++i) {
    const auto& terrain = ItemAt(terrains, i);
    EXPECT_EQ(terrain.name, names[i]);
    EXPECT_EQ(terrain.data, &d.Terrains[i]);
    ExpectRows(terrain, {
                            ArrayRow(L"Particles", &d.Terrains[i].Particles, L"Particle", 0),
                            ArrayRow(L"DecalDescs", &d.Terrains[i].DecalDescs, L"DecalDesc", 0),
                        });
  }
  // ExpectRows compares an array's own row but not its items, so the item counts are checked
  // apart: two for AntiAir, one for the object particles.
  EXPECT_EQ(ArrayAt(ItemAt(terrains, 12), 0).items.size(), 2u);
  EXPECT_EQ(ArrayAt(tree.root(), 2).items.size(), 1u);
}

}  // namespace
