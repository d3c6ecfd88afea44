#include <gtest/gtest.h>

#include <filesystem>

#include "DescFolder.h"
#include "DescTestUtil.h"
#include "Descs/objects/WeaponDesc.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/FieldDescriptor.h"
#include "LuaTestState.h"
#include "Scripts/LuaState.h"
#include "Scripts/ScriptBudgets.h"

namespace {
using namespace descs;
using namespace descs::testing;
using scripts::LuaValue;

LuaValue KeyedTable(std::initializer_list<std::pair<const wchar_t*, LuaValue>> pairs) {
  LuaValue::Table table;
  for (const auto& pair : pairs) table.SetKeyed(pair.first, pair.second);
  return LuaValue(table);
}

TEST(BasicDesc, ReadsEveryFormOfScriptData) {
  LuaValue::Table v2;
  v2.Numbered.push_back(LuaValue(1.0));
  v2.SetKeyed(L"name", LuaValue(L"tiger"));
  const std::pair<const char*, LuaValue> cases[] = {
      {"basic/v0-null.dsc", LuaValue()},
      {"basic/v0.dsc", KeyedTable({{L"armor", LuaValue(2.5)}, {L"name", LuaValue(L"tiger")}})},
      {"basic/v1.dsc", KeyedTable({{L"name", LuaValue(L"tiger")}})},
      {"basic/v2.dsc", LuaValue(v2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const auto desc = ReadFixtureAs<objects::WeaponDesc>(c.first);
    ASSERT_TRUE(desc);
    EXPECT_EQ(desc->LuaData, c.second);
    EXPECT_EQ(desc->Type, 7);
    EXPECT_FLOAT_EQ(desc->Speed, 5.0f);
    // Written back in the current form, the data survive.
    EXPECT_EQ(FromXml(ToXml(*desc))->LuaData, c.second);
    EXPECT_EQ(FromBinary(ToBinary(*desc))->LuaData, c.second);
  }
  EXPECT_THROW(ReadFixture("damaged/basic-v3.dsc"), common::failure);
}

TEST(BasicDesc, EditorViewIsAnEmptyStructureNamedByTheClass) {
  objects::WeaponDesc weapon;
  std::unique_ptr<common::FieldDescriptor> view(weapon.BasicDesc::CreateFieldDescriptor());
  auto& root = dynamic_cast<common::StructFieldDescriptor&>(*view);
  EXPECT_EQ(root.name, L"WeaponDesc");
  EXPECT_EQ(root.type, 8);
  EXPECT_EQ(root.data, static_cast<BasicDesc*>(&weapon));
  EXPECT_TRUE(root.members.empty());
}

class DescTableTest : public ::testing::Test {
 protected:
  // Pushes the descriptor's table as the global "d".
  void Push(const BasicDescPtr& desc, const std::wstring& fileName, bool withMetatable = true) {
    if (withMetatable) {
      desc->PushToLua(lua.state, fileName);
    } else {
      desc->ToLua(lua.state, fileName);
    }
    lua.state.SetGlobal("d");
  }
  bool Exists(const std::string& relative) { return std::filesystem::exists(folder.Path(relative)); }

  DescFolder folder;
  LuaTestState lua;
};

TEST_F(DescTableTest, TableFields) {
  BasicDescPtr weapon(new objects::WeaponDesc);
  weapon->LuaData = KeyedTable({{L"x", LuaValue(5.0)}});
  Push(weapon, L"Weapons/rifle.dsc");
  EXPECT_EQ(lua.Eval("d.DescFileName"), "Weapons/rifle.dsc");
  EXPECT_EQ(lua.Eval("d.Class"), "Weapon");
  EXPECT_EQ(lua.Eval("type(d.Pointer)"), "userdata");
  EXPECT_EQ(lua.Eval("d.LuaData.x"), "5");
  EXPECT_EQ(weapon->use_count(), 2);  // the userdata holds a reference
  lua.Run("d = nil collectgarbage()");
  EXPECT_EQ(weapon->use_count(), 1);
}

TEST_F(DescTableTest, OnlyPushedTablesHaveTheSharedMetatable) {
  BasicDescPtr weapon(new objects::WeaponDesc);
  Push(weapon, L"w.dsc", false);
  lua.Run("d:Release()");
  ASSERT_EQ(lua.Alerts().size(), 1u);
  EXPECT_EQ(lua.Eval("getmetatable(d)"), "nil");

  Push(weapon, L"w.dsc");
  lua.Run("first = d");
  Push(weapon, L"w.dsc");
  EXPECT_EQ(lua.Eval("getmetatable(first) == getmetatable(d)"), "true");
  EXPECT_EQ(lua.Eval("type(d.Release) .. type(d.Save)"), "functionfunction");
}

TEST_F(DescTableTest, ReleaseDropsTheCacheEntryAndEmptiesTheTable) {
  folder.WriteDesc("w.dsc", objects::WeaponDesc());
  const auto cached = FindDesc(L"w.dsc");
  Push(cached, L"w.dsc");
  EXPECT_EQ(lua.Eval("d:Release()"), "true");
  EXPECT_FALSE(folder.Cache().IsCached(L"w.dsc"));
  EXPECT_EQ(lua.Eval("d.DescFileName"), "nil");
  EXPECT_EQ(lua.Eval("d.Pointer"), "nil");
  EXPECT_EQ(lua.Eval("d.Class"), "nil");
  EXPECT_EQ(cached->GetClassName(), L"Weapon");  // holders keep the descriptor

  // Without "Pointer", Save and Release do nothing at all.
  lua.Run("d:Save('after.dsc')");
  EXPECT_FALSE(Exists("Descs/after.dsc"));
  EXPECT_EQ(lua.Eval("(d:Release())"), "nil");

  // A descriptor the cache never had is released all the same.
  Push(BasicDescPtr(new objects::WeaponDesc), L"never.dsc");
  EXPECT_EQ(lua.Eval("d:Release()"), "true");
  EXPECT_EQ(lua.Eval("d.Pointer"), "nil");
  EXPECT_TRUE(lua.Alerts().empty());
}

TEST_F(DescTableTest, WrongArgumentsGiveNothing) {
  Push(BasicDescPtr(new objects::WeaponDesc), L"");
  lua.Run("r1 = d.Release() r2 = d.Release(5) r3 = d.Release({Pointer = 1}) d:Save()");
  EXPECT_EQ(lua.Eval("r1 == nil and r2 == nil and r3 == nil"), "true");
  lua.Run("d.Save({Pointer = d.Pointer})");  // no name anywhere
  EXPECT_TRUE(lua.Alerts().empty());
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path("Descs")));
}

// Save writes into the descriptor folder of the cache, where the game reads descriptors: what a
// script saves takes effect (the next read of the name reads it), in XML or binary.
TEST_F(DescTableTest, SaveWritesXmlOrBinaryIntoTheDescriptorFolder) {
  folder.WriteDesc("w.dsc", objects::WeaponDesc());
  std::filesystem::create_directories(folder.Path("Descs/Sub"));
  const auto cached = FindDesc(L"w.dsc");
  Push(cached, L"w.dsc");
  lua.Run("d.LuaData = {tag = 'x'} d:Save() d:Save('b.dsc', true) d:Save('x.dsc', false) d:Save('Sub/y', nil)");
  EXPECT_TRUE(lua.Alerts().empty());
  EXPECT_EQ(cached->LuaData, KeyedTable({{L"tag", LuaValue(L"x")}}));
  EXPECT_EQ(FindDesc(L"w.dsc"), cached);  // the cache is not changed
  EXPECT_FALSE(Exists("ScriptData/Descs"));

  folder.Cache().ClearCache();
  for (const wchar_t* xml : {L"w.dsc", L"x.dsc", L"Sub/y"}) EXPECT_EQ(FindDesc(xml)->LuaData, cached->LuaData) << xml;
  EXPECT_THROW(FindDesc(L"b.dsc"), common::failure);  // binary, and the cache reads XML
  folder.Cache().Initialize(false);
  EXPECT_EQ(FindDesc(L"b.dsc")->LuaData, cached->LuaData);
}

// Names that leave the descriptor folder by what they say (a "..") are refused, the alerts naming
// the files as the script named them, never where the game is installed. A write the disk refuses (a
// folder that is not there, a link out of the folder) is logged and unseen by the script: what it sees
// must not depend on the machine's disk. The table's values are taken all the same, and the script
// goes on.
TEST_F(DescTableTest, FailedSaveKeepsTheTakenValuesAndAlerts) {
  std::filesystem::create_directories(folder.Path("outside"));
  std::filesystem::create_directory_symlink(folder.Path("outside"), folder.Path("Descs/Link"));
  BasicDescPtr weapon(new objects::WeaponDesc);
  Push(weapon, L"w.dsc");
  lua.Run("d.LuaData = 3 d:Save('New/w.dsc') d:Save('../outside.dsc') d:Save('Link/escape.dsc') "
          "d:Save('Link/../../outside.dsc') r = 1");
  EXPECT_EQ(weapon->LuaData, LuaValue(3.0));
  const auto alerts = lua.Alerts();
  ASSERT_EQ(alerts.size(), 2u);
  for (const std::string& alert : alerts) EXPECT_NE(alert.find("Access violation"), std::string::npos) << alert;
  EXPECT_NE(alerts[0].find("../outside.dsc"), std::string::npos) << alerts[0];
  for (const std::string& alert : alerts) EXPECT_EQ(alert.find(folder.Path("").string()), std::string::npos) << alert;
  EXPECT_FALSE(Exists("Descs/New"));
  EXPECT_FALSE(Exists("outside.dsc"));
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path("outside")));
  EXPECT_EQ(lua.Eval("r"), "1");  // the script goes on
}

// What the scripts of one game save into the descriptor folder is bounded: so many new files, so
// many bytes; past it Save is a script error that writes nothing. Saving a file again makes no new one.
// Judged by what this game's scripts saved, never by what the folder holds: files an earlier game
// left count as the files they are (they made a refusal come later on one machine than on another).
TEST_F(DescTableTest, SavesOfAGameAreBounded) {
  Push(BasicDescPtr(new objects::WeaponDesc), L"w.dsc");
  for (const int earlier : {0, 10}) {
    SCOPED_TRACE(earlier);
    for (int i = 0; i < earlier; ++i) folder.WriteDesc("n" + std::to_string(i) + ".dsc", objects::WeaponDesc());
    scripts::ResetGameBudgets();
    lua.Run("n = 0 ok, m = pcall(function() while true do d:Save('n' .. n .. '.dsc') n = n + 1 end end)");
    EXPECT_EQ(lua.Eval("n"), std::to_string(scripts::SavedFilesPerGame));
    EXPECT_NE(lua.Eval("m").find("Save: refused, the scripts of this game have saved"), std::string::npos)
        << lua.Eval("m");
    EXPECT_FALSE(Exists("Descs/n" + std::to_string(scripts::SavedFilesPerGame) + ".dsc"));
    lua.Run("ok = pcall(d.Save, d, 'n0.dsc')");
    EXPECT_EQ(lua.Eval("ok"), "true");
  }
  scripts::ResetGameBudgets();
}

TEST_F(DescTableTest, FromLuaReplacesTheScriptData) {
  BasicDescPtr weapon(new objects::WeaponDesc);
  weapon->LuaData = LuaValue(1.0);
  Push(weapon, L"w.dsc");
  lua.Run("d.LuaData = nil");
  lua.state.GetGlobal("d");
  weapon->FromLua(lua.state);
  EXPECT_TRUE(weapon->LuaData.IsNil());
  EXPECT_EQ(lua.state.GetTop(), 1);
}

}  // namespace
