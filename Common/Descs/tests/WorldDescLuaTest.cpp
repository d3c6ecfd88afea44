/*
 * Hands world object descriptors to Lua, lets a script change the table and reads it back into the
 * same object. RoundTrip makes the full circle through the global d; tests call ToLua directly
 * where they only look at values or expect a failure. What a wrongly typed value does depends on
 * the field: it may leave the old value, give a default or end a list.
 */
#include <gtest/gtest.h>

#include "Descs/objects/DetonationDesc.h"
#include "Descs/objects/EffectDesc.h"
#include "Descs/objects/HouseDesc.h"
#include "Descs/objects/MineDesc.h"
#include "Descs/objects/ShellObjectDesc.h"
#include "Descs/objects/TorpedoDesc.h"
#include "Descs/objects/TreeDesc.h"
#include "Foundation/common/Exception.h"
#include "LuaTestState.h"

namespace {

using namespace objects;
using descs::testing::LuaTestState;
using Names = std::vector<std::wstring>;

// Pushes the descriptor's table as the global "d", runs the change and reads the table back. The
// table holds a counted reference: descriptors shown to scripts live on the heap.
template <class T>
void RoundTrip(LuaTestState& lua, T& desc, const std::string& change) {
  desc.ToLua(lua.state, L"x.dsc");
  lua.state.SetGlobal("d");
  lua.Run(change);
  lua.state.GetGlobal("d");
  desc.FromLua(lua.state);
  // Holds only if the stack was empty at the start, since FromLua must leave the table and nothing
  // else. The table is dropped next, so that another call on the same state passes this check too.
  EXPECT_EQ(lua.state.GetTop(), 1);
  lua.state.SetTop(0);
  EXPECT_TRUE(lua.Alerts().empty());
}

TEST(WorldDescLua, TreeAndHouse) {
  LuaTestState lua;
  const boost::intrusive_ptr<TreeDesc> tree(new TreeDesc);
  tree->ToLua(lua.state, L"tree.dsc");
  lua.state.SetGlobal("d");
  EXPECT_EQ(lua.Eval("d.Class .. d.CrownLevel .. d.WaveEffect"), "Tree20Effects/trees/green_tree_touch.dsc");
  EXPECT_EQ(lua.Eval("d.Health"), "100");  // the game object fields come first
  // 'high' and 3 are of the wrong type, so the level and the destruction effect keep their
  // defaults; the two proper strings beside them are still taken.
  RoundTrip(lua, *tree, "d.CrownLevel = 'high' d.WaveEffect = 'w.dsc' d.DestructionEffect = 3 d.LeavesEffect = 'l.dsc'");
  EXPECT_EQ(tree->CrownLevel, 20);
  EXPECT_EQ(tree->WaveEffect, L"w.dsc");
  EXPECT_EQ(tree->DestructionEffect, L"Effects/trees/tree.dsc");
  EXPECT_EQ(tree->LeavesEffect, L"l.dsc");

  const boost::intrusive_ptr<HouseDesc> house(new HouseDesc);
  RoundTrip(lua, *house, "assert(d.Garrison == 0 and d.DestructionRules == '') d.Garrison = 4 d.DestructionRules = 'r'");
  EXPECT_EQ(house->Garrison, 4);
  EXPECT_EQ(house->DestructionRules, L"r");
  // Written out instead of using RoundTrip because FromLua must throw here, which would skip the
  // clearing of the stack; SetTop(0) does that below.
  house->ToLua(lua.state, L"x.dsc");
  lua.state.SetGlobal("d");
  lua.Run("d.Garrison = 2147483647");
  lua.state.GetGlobal("d");
  EXPECT_THROW(house->FromLua(lua.state), common::failure);
  lua.state.SetTop(0);
  EXPECT_EQ(house->Garrison, 4) << "refused, not taken";

  // A mine shows the game object fields only.
  const boost::intrusive_ptr<MineDesc> mine(new MineDesc);
  mine->ToLua(lua.state, L"mine.dsc");
  lua.state.SetGlobal("d");
  EXPECT_EQ(lua.Eval("d.Class .. tostring(d.DetonationDescName) .. tostring(d.Type)"), "Minenilnil");
}

TEST(WorldDescLua, EffectTimesAreSeconds) {
  LuaTestState lua;
  const boost::intrusive_ptr<EffectDesc> effect(new EffectDesc);
  effect->TimeToLive = 12;
  effect->ParticleSystems = {L"a.psy"};
  effect->ToLua(lua.state, L"e.dsc");
  lua.state.SetGlobal("d");
  // The field counts tenths of a second: 12 shows as 1.2, and 2.5 set by a script comes back as
  // 25.
  EXPECT_EQ(lua.Eval("string.format('%.1f', d.TimeToLive) .. d.Particles[0]"), "1.2a.psy");
  RoundTrip(lua, *effect, "d.TimeToLive = 2.5 d.Particles = {[0] = 'b.psy', 'c.psy'}");
  EXPECT_EQ(effect->TimeToLive, 25);
  EXPECT_EQ(effect->ParticleSystems, (Names{L"b.psy", L"c.psy"}));
  // Neither value fits its field, so both stay. A bare string does not become a list of one here,
  // unlike the Particles of a weapon.
  RoundTrip(lua, *effect, "d.TimeToLive = 'long' d.Particles = 'x'");
  EXPECT_EQ(effect->TimeToLive, 25);
  EXPECT_EQ(effect->ParticleSystems, (Names{L"b.psy", L"c.psy"}));
}

TEST(WorldDescLua, DetonationTerrains) {
  LuaTestState lua;
  const boost::intrusive_ptr<DetonationDesc> detonation(new DetonationDesc);
  detonation->Terrains[3].Particles = {L"rut.psy"};
  detonation->Terrains[12].Sound = L"flak";
  detonation->ToLua(lua.state, L"d.dsc");
  lua.state.SetGlobal("d");
  EXPECT_EQ(lua.Eval("d.Terrains[3].Particles[0] .. d.Terrains[12].Sound .. tostring(d.Terrains[13])"), "rut.psyflaknil");
  EXPECT_EQ(lua.Eval("d.DecalSize"), "-1");
  // Entry 0 is replaced by a table whose DecalDescs is no list and so reads as empty. The string
  // in entry 1 must not stop the entries after it, and a nil Sound in entry 12 leaves "flak" in
  // place.
  RoundTrip(lua, *detonation,
            "d.Damage = 50 d.ObjectSound = 'boom' d.Terrains[0] = {Particles = {[0] = 'p'}, DecalDescs = 5, Sound = 's'} "
            "d.Terrains[1] = 'none' d.Terrains[12].Sound = nil");
  EXPECT_FLOAT_EQ(detonation->Damage, 50);
  EXPECT_EQ(detonation->ObjectSound, L"boom");
  EXPECT_EQ(detonation->Terrains[0].Particles, Names{L"p"});
  EXPECT_TRUE(detonation->Terrains[0].DecalDescs.empty());
  EXPECT_EQ(detonation->Terrains[0].Sound, L"s");
  EXPECT_EQ(detonation->Terrains[3].Particles, Names{L"rut.psy"});
  EXPECT_EQ(detonation->Terrains[12].Sound, L"flak");
}

TEST(WorldDescLua, ShellTracesAndSpeed) {
  for (const bool shell : {false, true}) {
    SCOPED_TRACE(shell);
    LuaTestState lua;
    boost::intrusive_ptr<ShellObjectDesc> desc;
    if (shell) {
      desc.reset(new ShellDesc);
    } else {
      desc.reset(new TorpedoDesc);
    }
    desc->Speed = 2.0f;
    desc->Traces = {{3, L"trail.psy", L"left"}};
    desc->ToLua(lua.state, L"s.dsc");
    lua.state.SetGlobal("d");
    EXPECT_EQ(lua.Eval("d.Speed .. d.Traces[0].Name .. d.Traces[0].Particles .. d.Traces[0].Locator"), "20lefttrail.psy3");
    // The unkeyed items follow [0] at indices 1 and 2. The 5 is not a table and ends the list,
    // leaving two traces; the text 'x' gives locator 0. The speed of 50 is stored as 5.
    RoundTrip(lua, *desc, "d.Speed = 50 d.Traces = {[0] = {Name = 'a', Particles = 'p.psy', Locator = 7}, {Locator = 'x'}, 5}");
    EXPECT_FLOAT_EQ(desc->Speed, 5.0f);
    ASSERT_EQ(desc->Traces.size(), 2u);
    EXPECT_EQ(desc->Traces[0].Name, L"a");
    EXPECT_EQ(desc->Traces[0].ParticleSystem, L"p.psy");
    EXPECT_EQ(desc->Traces[0].Locator, 7);
    EXPECT_EQ(desc->Traces[1].Locator, 0);
    // For the list as a whole nil means empty, while a nil Sound of a terrain keeps the old text.
    RoundTrip(lua, *desc, "d.Traces = nil");
    EXPECT_TRUE(desc->Traces.empty());
  }
}

}  // namespace
