/*
 * Checks a weapon descriptor from four sides: files stored in versions 0 to 5, writing to XML and
 * binary, the rows shown in an editor, and the table handed to Lua scripts. Apart from the factory
 * test, each one starts from a fixture file read by ReadFixtureAs and then compares public fields
 * of the object. The speed links them: the object and the editor hold it per tick, while the
 * current XML and scripts see ten times that number, so 2.5 in memory is 25 outside.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "DescTestUtil.h"
#include "LuaTestState.h"
#include "Descs/objects/WeaponDesc.h"
#include "Foundation/common/FieldDescriptor.h"

namespace {
using namespace descs::testing;
using objects::WeaponDesc;
using Names = std::vector<std::wstring>;

// Holds only what differs between versions; the other fields must come out the same from each
// fixture.
struct VersionCase {
  const char* file;
  float caliber, damage, speed;
  Names particles;
};

TEST(WeaponDesc, ReadsEveryClassVersion) {
  const VersionCase cases[] = {
      {"weapons/v0.dsc", 0, 0, 0, {L"fire"}},
      {"weapons/v1.dsc", 0, 40, 0, {L"fire"}},
      {"weapons/v2.dsc", 7.62f, 40, 0, {L"fire"}},
      {"weapons/v3.dsc", 7.62f, 40, 2.5f, {L"fire"}},  // version 3 held the speed per tick
      {"weapons/v4.dsc", 7.62f, 40, 2.5f, {L""}},      // an empty single name is still one name
      {"weapons/v5.dsc", 7.62f, 40, 2.5f, {L"smoke", L"flash"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto w = ReadFixtureAs<WeaponDesc>(c.file);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->GetClassName(), L"Weapon");
    EXPECT_EQ(w->Type, 3);
    EXPECT_FLOAT_EQ(w->Caliber, c.caliber);
    EXPECT_FLOAT_EQ(w->Damage, c.damage);
    EXPECT_FLOAT_EQ(w->Distance, 100);
    EXPECT_FLOAT_EQ(w->Dispersion, 2);
    EXPECT_FLOAT_EQ(w->Speed, c.speed);
    EXPECT_EQ(w->Particles, c.particles);
    EXPECT_EQ(w->DetonationDescName, L"Detonations/small.dsc");
    EXPECT_EQ(w->FirstSoundScheme, L"first");
    EXPECT_EQ(w->MiddleSoundScheme, L"middle");
    EXPECT_EQ(w->LastSoundScheme, L"last");
    EXPECT_EQ(w->ShellDesc, L"Shells/bullet.dsc");
  }
}

TEST(WeaponDesc, WritesTheCurrentVersionWithSpeedPerSecond) {
  const auto old = ReadFixtureAs<WeaponDesc>("weapons/v3.dsc");
  const std::wstring xml = ToXml(*old);
  // The source was a version 3 file, yet the header must say 5: writing does not keep the version
  // that was read.
  EXPECT_NE(xml.find(L"class_name=\"WeaponDesc\" tracking_level=\"1\" version=\"5\""), std::wstring::npos);
  EXPECT_NE(xml.find(L"<Speed>2.500000000e+01</Speed>"), std::wstring::npos);
  EXPECT_EQ(xml.find(L"PartSysName"), std::wstring::npos);

  for (const auto& copy : {FromXml(xml), FromBinary(ToBinary(*old))}) {
    const auto* w = dynamic_cast<const WeaponDesc*>(copy.get());
    ASSERT_NE(w, nullptr);
    // Reading must undo the factor of the writer: 25 / 10 = 2.5. A factor missed on reading would
    // give 25, one missed on writing 0.25.
    EXPECT_FLOAT_EQ(w->Speed, 2.5f);
    EXPECT_FLOAT_EQ(w->Caliber, 7.62f);
    EXPECT_EQ(w->Particles, Names{L"fire"});
    EXPECT_EQ(w->ShellDesc, L"Shells/bullet.dsc");
  }
}

TEST(WeaponDesc, FactoryAndDefaults) {
  const auto desc = WeaponDesc::Create();
  ASSERT_TRUE(desc);
  EXPECT_EQ(desc->use_count(), 1);
  const auto& w = static_cast<const WeaponDesc&>(*desc);
  EXPECT_EQ(w.Type, 1);
  EXPECT_EQ(w.Speed, 0);
  EXPECT_TRUE(w.Particles.empty());
}

TEST(WeaponDesc, EditorRowsInTableOrder) {
  const auto w = ReadFixtureAs<WeaponDesc>("weapons/v5.dsc");
  // The caller owns the returned tree, but its data pointer leads into the weapon, as checked
  // below. The weapon is declared first and so outlives the tree.
  std::unique_ptr<common::FieldDescriptor> tree(w->CreateFieldDescriptor());
  auto& root = dynamic_cast<common::StructFieldDescriptor&>(*tree);
  EXPECT_EQ(root.name, L"WeaponDesc");
  EXPECT_EQ(root.data, w.get());
  const std::pair<const wchar_t*, int> rows[] = {
      {L"Type", 1},          {L"Damage", 2},           {L"Caliber", 2},           {L"Distance", 2},
      {L"Dispersion", 2},    {L"Speed", 2},            {L"Particles", 9},         {L"DetonationDescName", 5},
      {L"FirstSoundScheme", 3}, {L"MiddleSoundScheme", 3}, {L"LastSoundScheme", 3}, {L"ShellDesc", 5},
  };
  // Guards the loop below and the fixed positions 5, 6 and 7 used after it, which rely on this row
  // order.
  ASSERT_EQ(root.members.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(root.members[i]->name, rows[i].first);
    EXPECT_EQ(root.members[i]->type, rows[i].second) << rows[i].first;
  }
  // Speed is shown as stored, per tick.
  auto& speed = dynamic_cast<common::FloatFieldDescriptor&>(*root.members[5]);
  EXPECT_FLOAT_EQ(*speed.GetValue(), 2.5f);
  EXPECT_FLOAT_EQ(speed.step, 0.1f);
  EXPECT_EQ(speed.min, 0);
  EXPECT_EQ(speed.max, std::numeric_limits<float>::max());

  auto& particles = dynamic_cast<common::ArrayFieldDescriptor&>(*root.members[6]);
  ASSERT_EQ(particles.items.size(), 2u);
  EXPECT_EQ(particles.itemName, L"Particle");
  auto& first = dynamic_cast<common::FileFieldDescriptor&>(*particles.items[0]);
  EXPECT_EQ(first.name, L"Particle");
  EXPECT_EQ(first.folder, L"Particles/");
  EXPECT_EQ(first.filter, L"Particle Systems|*.psy||");
  EXPECT_EQ(*first.GetValue(), L"smoke");
  // Index 2 is the end of a list of two, so this appends. The insert goes through particles.data
  // and grows the weapon's own vector, while the new row comes back as an object that the caller
  // must delete.
  std::unique_ptr<common::FieldDescriptor> added(
      particles.itemDescriptor->InsertElement(particles.data, 2, particles.itemName));
  EXPECT_EQ(w->Particles.size(), 3u);
  EXPECT_EQ(dynamic_cast<common::FileFieldDescriptor&>(*added).folder, L"Particles/");

  auto& detonation = dynamic_cast<common::FileFieldDescriptor&>(*root.members[7]);
  EXPECT_EQ(detonation.folder, L"Descs/");
  EXPECT_EQ(detonation.filter, L"Desc files (*.dsc)|*.dsc||");
}

}  // namespace

namespace {
using descs::testing::LuaTestState;

TEST(WeaponDesc, ScriptView) {
  LuaTestState lua;
  const auto w = ReadFixtureAs<WeaponDesc>("weapons/v5.dsc");
  w->Speed = 0.3f;
  w->PushToLua(lua.state, L"Weapons/rifle.dsc");
  lua.state.SetGlobal("w");
  EXPECT_EQ(lua.Eval("w.Class"), "Weapon");
  EXPECT_EQ(lua.Eval("w.Type"), "3");
  EXPECT_EQ(lua.Eval("w.Damage"), "40");
  EXPECT_EQ(lua.Eval("string.format('%.2f', w.Caliber)"), "7.62");
  EXPECT_EQ(lua.Eval("string.format('%.3f', w.Speed)"), "3.000");
  // Script lists count from 0, as the vector does. Index 2 is past the end and gives nil, which
  // Lua cannot concatenate without tostring.
  EXPECT_EQ(lua.Eval("w.Particles[0] .. ',' .. w.Particles[1] .. ',' .. tostring(w.Particles[2])"),
            "smoke,flash,nil");
  EXPECT_EQ(lua.Eval("w.DetonationDesc .. '|' .. w.ShellDesc"), "Detonations/small.dsc|Shells/bullet.dsc");
  EXPECT_EQ(lua.Eval("w.FirstSound .. w.MiddleSound .. w.LastSound"), "firstmiddlelast");
}

TEST(WeaponDesc, ScriptReadBack) {
  struct Case {
    const char* change;
    void (*check)(const WeaponDesc&);
  };
  // Number and text fields keep their value when the script leaves another type there, and '9'
  // does not count as a number. Particles becomes empty instead, except that a single string makes
  // a list of one. In the fourth case the unkeyed items take indices 1, 2 and 3, so the 7 at index
  // 2 ends the list before 'c'. 9.7 is cut to 9, and a speed of 3 is divided by ten.
  const Case cases[] = {
      {"w.Particles = 'smoke'", [](const WeaponDesc& w) { EXPECT_EQ(w.Particles, Names{L"smoke"}); }},
      {"w.Particles = nil", [](const WeaponDesc& w) { EXPECT_TRUE(w.Particles.empty()); }},
      {"w.Particles = 5", [](const WeaponDesc& w) { EXPECT_TRUE(w.Particles.empty()); }},
      {"w.Particles = {[0] = 'a', 'b', 7, 'c'}", [](const WeaponDesc& w) { EXPECT_EQ(w.Particles, (Names{L"a", L"b"})); }},
      {"w.Type = '9'", [](const WeaponDesc& w) { EXPECT_EQ(w.Type, 3); }},
      {"w.Type = 9.7", [](const WeaponDesc& w) { EXPECT_EQ(w.Type, 9); }},
      {"w.Speed = 3", [](const WeaponDesc& w) { EXPECT_FLOAT_EQ(w.Speed, 0.3f); }},
      {"w.Speed = 'fast'", [](const WeaponDesc& w) { EXPECT_FLOAT_EQ(w.Speed, 2.5f); }},
      {"w.Damage = nil w.ShellDesc = 4", [](const WeaponDesc& w) {
         EXPECT_FLOAT_EQ(w.Damage, 40);
         EXPECT_EQ(w.ShellDesc, L"Shells/bullet.dsc");
       }},
      {"w.DetonationDesc = 'd' w.FirstSound = 'f' w.MiddleSound = 'm' w.LastSound = 'l' w.Caliber = 1",
       [](const WeaponDesc& w) {
         EXPECT_EQ(w.DetonationDescName + w.FirstSoundScheme + w.MiddleSoundScheme + w.LastSoundScheme, L"dfml");
         EXPECT_FLOAT_EQ(w.Caliber, 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    LuaTestState lua;
    const auto w = ReadFixtureAs<WeaponDesc>("weapons/v5.dsc");
    w->ToLua(lua.state, L"w.dsc");
    lua.state.SetGlobal("w");
    lua.Run(c.change);
    lua.state.GetGlobal("w");
    w->FromLua(lua.state);
    // Only the table fetched by GetGlobal may remain: FromLua has to pop what it pushes and leave
    // its argument in place.
    EXPECT_EQ(lua.state.GetTop(), 1);
    c.check(*w);
  }
}

}  // namespace
