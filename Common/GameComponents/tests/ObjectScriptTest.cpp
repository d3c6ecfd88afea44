// The object's script host: set-up and start order, the hook probe, "Main" in the tick, the damage,
// collision and carriage hooks with their arguments, saves and loads, errors and lifetimes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Descs/objects/GameObjectDesc.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Scripts/EventTable.h"
#include "Scripts/LuaValue.h"
#include "Scripts/ScriptBudgets.h"
#include "support/ScriptTestSupport.h"
#include "support/Simulation.h"

namespace {

using objects::GameObject;
using objects::GameObjectPtr;
using objects::testing::LogCapture;
using objects::testing::Results;
using objects::testing::Simulation;
namespace scriptflags = objects::scriptflags;

// Objects start when placed (the mission start would start them again, so these tests run without it).
class ObjectScriptTest : public ::testing::Test {
 protected:
  void SetUp() override { sim_.WriteFixtures(); }

  // A descriptor of the class whose script is the given text ("" names no script).
  std::wstring ScriptedDesc(const std::string& script, const std::wstring& className = L"Tank") {
    const std::wstring descName = L"scripted" + std::to_wstring(++descs_) + L".dsc";
    const std::wstring scriptName = L"script" + std::to_wstring(descs_) + L".lua";
    descs::BasicDescPtr desc = Simulation::NewDesc(className);
    auto& objectDesc = dynamic_cast<objects::GameObjectDesc&>(*desc);
    objectDesc.Name = className;
    if (!script.empty()) {
      sim_.WriteScript(scriptName, script);
      objectDesc.LuaScriptName = scriptName;
    }
    sim_.WriteDesc(descName, *desc);
    return descName;
  }

  GameObjectPtr Place(const std::string& script, const std::wstring& additional = std::wstring()) {
    return sim_.Place(ScriptedDesc(script), math::vec3(), 0.0f, additional);
  }

  LogCapture log_;
  Simulation sim_;
  int descs_ = 0;
};

// ---- Set-up and start ------------------------------------------------------------------------------

TEST_F(ObjectScriptTest, WithoutAnyScriptThereIsNoState) {
  const GameObjectPtr object = Place("");
  EXPECT_FALSE(object->GetScriptState().IsOpen());
  EXPECT_EQ(object->GetScriptFlags(), 0u);
  EXPECT_FALSE(object->HasScript());
  // Every entry point returns at once.
  object->DoScript(L"x = 1", L"=test");
  object->CheckDamage(10.0f);
  object->CheckCollision(*object);
  object->CallScriptDebug();
  scripts::LuaValue data(7);
  object->CallScriptPreSave(data);
  EXPECT_EQ(data, scripts::LuaValue(7));
  sim_.Run(2);
  EXPECT_FALSE(object->GetScriptState().IsOpen());
}

TEST_F(ObjectScriptTest, SetUpRunsTheDescriptorScriptThenTheStartRunsInitializeTheAdditionalScriptAndProbes) {
  const std::string script =
      "trace = 'desc'"
      " function Initialize() trace = trace .. ',init(' .. tostring(extra) .. ')' end";
  const GameObjectPtr object = Place(script, L"extra = true trace = trace .. ',additional'"
                                             L" function Initialize() trace = 'again' end"
                                             L" function CheckDamage() end");
  EXPECT_EQ(Results(*object, L"trace"), "desc,init(nil),additional");
  EXPECT_EQ(object->GetScriptFlags(),
            scriptflags::DescScript | scriptflags::AdditionalScript | scriptflags::CheckDamage);
}

TEST_F(ObjectScriptTest, TheStartFindsTheHooksBothScriptsLeft) {
  struct Case {
    const char* script;
    const wchar_t* additional;
    std::uint32_t hooks;
  };
  const Case cases[] = {
      {"function Main() end", L"", scriptflags::Main},
      {"function MainAI() end", L"", scriptflags::Main},
      {"", L"function MainAI() end function CheckCollision() end", scriptflags::Main | scriptflags::CheckCollision},
      {"function CheckSplashDamage() end function CheckSplashDamageZones() end", L"",
       scriptflags::CheckSplashDamage | scriptflags::CheckSplashDamageZones},
      {"function CheckDirectDamage() end CheckDamage = 5", L"", scriptflags::CheckDirectDamage},
      {"function CheckDamage() end", L"CheckDamage = nil function CheckDirectDamage() end",
       scriptflags::CheckDirectDamage},
      {"Main = 'not a function'", L"", 0},
  };
  for (const Case& c : cases) {
    const GameObjectPtr object = Place(c.script, c.additional);
    EXPECT_EQ(object->GetScriptFlags() & ~scriptflags::HasScript, c.hooks) << c.script << " + " << c.additional;
  }
}

TEST_F(ObjectScriptTest, MainAIServesAsMainUnlessTheScriptHasBoth) {
  const GameObjectPtr onlyAI = Place("ran = '' function MainAI() ran = ran .. 'ai' end");
  const GameObjectPtr both = Place("ran = '' function MainAI() ran = ran .. 'ai' end function Main() ran = ran .. 'main' end");
  EXPECT_EQ(Results(*onlyAI, L"Main == MainAI"), "true");
  sim_.Run(2);
  EXPECT_EQ(Results(*onlyAI, L"ran"), "aiai");
  EXPECT_EQ(Results(*both, L"ran"), "mainmain");
}

TEST_F(ObjectScriptTest, OnlyAnAdditionalScriptIsStartedWithoutInitialize) {
  const GameObjectPtr object = Place("", L"ran = true function Initialize() initialized = true end function Main() end");
  EXPECT_EQ(object->GetScriptFlags(), scriptflags::AdditionalScript | scriptflags::Main);
  EXPECT_EQ(Results(*object, L"ran, initialized"), "true,nil");
}

TEST_F(ObjectScriptTest, TheObjectTableCarriesTheDescriptorView) {
  const GameObjectPtr object = Place("seen = object.desc.Name");
  EXPECT_EQ(Results(*object, L"seen, type(object.desc), object.GetDescName()"), "Tank,table," +
                                                                                   std::string("scripted1.dsc"));
}

// The tables "object" and "unit" get their fields on first use; scripts see them as made whole.
TEST_F(ObjectScriptTest, TheObjectAndUnitTablesReadAsIfMadeWhole) {
  const GameObjectPtr fresh = Place("x = 1");
  EXPECT_EQ(Results(*fresh, L"unit.FireTo == unit.AttackPlace, type(unit.FireTo), type(object.FlagSoldier),"
                            L" getmetatable(object), getmetatable(unit), rawget(object, 'GetHealth') ~= nil"),
            "true,function,number,nil,nil,true");

  // What the script sets first stays the script's; a second name keeps the library's function.
  const GameObjectPtr replaced = Place("object.GetHealth = 'mine' unit.AttackPlace = nil object.desc = 5");
  EXPECT_EQ(Results(*replaced, L"object.GetHealth, unit.AttackPlace, type(unit.FireTo), object.desc"),
            "mine,nil,function,5");

  // A walk finds every field whether or not some were read before it.
  const std::wstring count = L"n = 0 for k in pairs(object) do n = n + 1 end for k in pairs(unit) do n = n + 1 end";
  const GameObjectPtr walked = Place("x = 1");
  const GameObjectPtr readFirst = Place("local read = object.GetHealth, object.desc, unit.FireTo");
  walked->DoScript(count, L"=count");
  readFirst->DoScript(count, L"=count");
  EXPECT_EQ(Results(*walked, L"n"), Results(*readFirst, L"n"));
  EXPECT_GT(std::stoi(Results(*walked, L"n")), 100);

  // A saved value of the table holds every field: the methods as keys, the descriptor view whole.
  const GameObjectPtr saved = Place("function PreSave() return object end");
  scripts::LuaValue data;
  saved->CallScriptPreSave(data);
  const scripts::LuaValue::Table* table = data.Get<scripts::LuaValue::Table>();
  ASSERT_NE(table, nullptr);
  EXPECT_NE(table->FindKeyed(L"GetHealth"), nullptr);
  ASSERT_NE(table->FindKeyed(L"desc"), nullptr);
  const auto* desc = table->FindKeyed(L"desc")->Get<scripts::LuaValue::Table>();
  ASSERT_NE(desc, nullptr);
  EXPECT_NE(desc->FindKeyed(L"DescFileName"), nullptr);
}

TEST_F(ObjectScriptTest, MathRandomDrawsFromTheObjectsOwnGenerator) {
  const std::wstring desc = ScriptedDesc("drawn = '' function Main() drawn = drawn .. math.random(0, 32767) .. ',' end");
  const GameObjectPtr first = sim_.Place(desc);
  const GameObjectPtr second = sim_.Place(desc, math::vec3(5.0f, 0.0f, 0.0f));
  const std::uint32_t calls = first->GetRandomGenerator().GetCalls();
  sim_.Run(3);
  // Each object's draws are its own generator's sequence, seeded from its id.
  for (const GameObjectPtr& object : {first, second}) {
    math::RandomGenerator expected(static_cast<std::uint32_t>(object->GetId() + managers::ObjectManager::SeedBase));
    std::string sequence;
    for (int i = 0; i < 3; ++i) sequence += std::to_string(expected.Next()) + ",";
    EXPECT_EQ(Results(*object, L"drawn"), sequence) << "object " << object->GetId();
    EXPECT_EQ(object->GetRandomGenerator().GetCalls(), calls + 3);
  }
  EXPECT_NE(Results(*first, L"drawn"), Results(*second, L"drawn"));
  // math.randomseed restarts the object's generator.
  first->DoScript(L"math.randomseed(42)", L"=test");
  EXPECT_EQ(first->GetRandomGenerator().GetSeed(), 42u);
}

TEST_F(ObjectScriptTest, AScriptThatCannotBeReadAtSetUpCountsAsEmpty) {
  const std::wstring descName = ScriptedDesc("x = 1");
  const GameObjectPtr first = sim_.Place(descName);
  EXPECT_TRUE(first->HasScript());
  // The cached descriptor now names a file that is not there: the next object is made without state.
  first->GetDesc()->LuaScriptName = L"missing.lua";
  const GameObjectPtr second = sim_.Place(descName);
  EXPECT_FALSE(second->GetScriptState().IsOpen());
  EXPECT_EQ(second->GetScriptFlags(), 0u);
  // With an additional script it has a state, and only that script.
  const GameObjectPtr third = sim_.Place(descName, math::vec3(), 0.0f, L"y = 2");
  EXPECT_EQ(third->GetScriptFlags(), scriptflags::AdditionalScript);
  EXPECT_EQ(Results(*third, L"x, y"), "nil,2");
}

TEST_F(ObjectScriptTest, ErrorsGoToAlertUnderTheirChunkNamesAndTheObjectGoesOn) {
  const GameObjectPtr broken = Place("function Main( end");
  const GameObjectPtr failing = Place("count = 0 function Main() count = count + 1 error('main failed') end",
                                      L"error('additional failed')");
  EXPECT_TRUE(broken->HasScript());
  EXPECT_EQ(broken->GetScriptFlags() & scriptflags::Main, 0u);
  sim_.Run(3);
  EXPECT_EQ(Results(*failing, L"count"), "3");

  const std::vector<std::string> lines = log_.Lines();
  auto count = [&](const std::string& part) {
    int n = 0;
    for (const std::string& line : lines) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  };
  EXPECT_EQ(count("script1.lua:1:"), 1);
  EXPECT_EQ(count("[string \"scripted2.dsc,2: additional script\"]:1: additional failed"), 1);
  EXPECT_EQ(count("script2.lua:1: main failed"), 3);
}

TEST_F(ObjectScriptTest, PrecompiledTextIsRefused) {
  const GameObjectPtr object = Place("\x1bLua\x51 not text", L"\x1bLua\x51 not text either");
  EXPECT_TRUE(object->HasScript());
  // The descriptor script at each of the two set-ups (made, then given its additional script), the
  // additional script at the start.
  int descriptorRefusals = 0;
  int additionalRefusals = 0;
  for (const std::string& line : log_.Lines()) {
    if (line.find("precompiled chunks are not accepted") == std::string::npos) continue;
    descriptorRefusals += line.find("script1.lua") != std::string::npos ? 1 : 0;
    additionalRefusals += line.find("additional script") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(descriptorRefusals, 2);
  EXPECT_EQ(additionalRefusals, 1);
}

TEST_F(ObjectScriptTest, ASetUpStartsTheScriptOver) {
  const GameObjectPtr object = Place("function Main() end function CheckDamage() end", L"kept = 1");
  object->DoScript(L"extra = 1", L"=test");
  object->ReinitializeFromDesc();
  // A fresh state; the hooks are unknown until the next start.
  EXPECT_EQ(object->GetScriptFlags(), scriptflags::DescScript | scriptflags::AdditionalScript);
  EXPECT_EQ(Results(*object, L"extra, kept, type(Main)"), "nil,nil,function");
  object->Start();
  EXPECT_EQ(Results(*object, L"kept"), "1");
  EXPECT_EQ(object->GetScriptFlags() & scriptflags::CheckDamage, scriptflags::CheckDamage);
}

// ---- The tick ---------------------------------------------------------------------------------------

TEST_F(ObjectScriptTest, MainRunsEveryTickAndMarksTheObjectChanged) {
  const GameObjectPtr object = Place("ticks = 0 function Main() ticks = ticks + 1 end");
  object->SetFlags(objects::flags::Changed, false);
  sim_.Run(1);
  EXPECT_TRUE(object->HasFlags(objects::flags::Changed));
  sim_.Run(4);
  EXPECT_EQ(Results(*object, L"ticks"), "5");
}

TEST_F(ObjectScriptTest, HooksDefinedAfterTheStartWaitForTheNextStart) {
  const GameObjectPtr object = Place("", L"x = 0");
  object->DoScript(L"ticks = 0 function Main() ticks = ticks + 1 end function CheckDamage() hit = true end", L"=late");
  sim_.Run(2);
  object->CheckDamage(5.0f);
  EXPECT_EQ(Results(*object, L"ticks, hit"), "0,nil");
  object->Start();
  sim_.Run(1);
  object->CheckDamage(5.0f);
  EXPECT_EQ(Results(*object, L"ticks, hit"), "1,true");
}

TEST_F(ObjectScriptTest, AMainReplacedAfterTheStartFailsInTheScriptEveryTick) {
  const GameObjectPtr object = Place("function Main() Main = 42 end");
  sim_.Run(3);
  int failures = 0;
  for (const std::string& line : log_.Lines()) failures += line.find("attempt to call") != std::string::npos ? 1 : 0;
  EXPECT_EQ(failures, 2);
}

TEST_F(ObjectScriptTest, AfterTheFinalDeathNoHookRuns) {
  scripts::EventTable& events = scripts::EventTable::Instance();
  events.ClearAll();
  const GameObjectPtr object = Place("ticks = 0 function Main() ticks = ticks + 1 SetEvent('ticks', ticks) end"
                                     " function CheckDamage() SetEvent('hit') end");
  sim_.Run(2);
  object->SetDead();
  sim_.Run(2);
  object->CheckDamage(1.0f);
  EXPECT_EQ(object->GetScriptFlags(), 0u);
  ASSERT_TRUE(events.Find(L"ticks"));
  EXPECT_EQ(events.Find(L"ticks")->Value, scripts::LuaValue(2));
  EXPECT_FALSE(events.IsPresent(L"hit"));
  events.ClearAll();
}

// A dead object's script is never called again: its state goes at the death, on every peer alike,
// however long something outside the simulation (a sound, the drawing; here the test) keeps the
// object, so its memory no longer counts against the scripts' budget.
TEST_F(ObjectScriptTest, TheStateOfADeadObjectGoesAtItsDeath) {
  const GameObjectPtr object = Place("held = {} for i = 1, 20000 do held[i] = {i} end");
  ASSERT_TRUE(object->GetScriptState().IsOpen());
  const std::int64_t before = scripts::MemoryInUse();
  object->SetDead();
  EXPECT_FALSE(object->GetScriptState().IsOpen());
  EXPECT_LT(scripts::MemoryInUse(), before - 20000 * 32);
  object->DoScript(L"x = 1", L"=after");
  sim_.Run(2);
}

// So does the state of an object whose map is unloaded while something still holds the object.
TEST_F(ObjectScriptTest, TheStateOfAnObjectGoesWithItsMap) {
  const GameObjectPtr object = Place("held = {} for i = 1, 20000 do held[i] = {i} end");
  ASSERT_TRUE(object->GetScriptState().IsOpen());
  const std::int64_t before = scripts::MemoryInUse();
  map::GameMap::Instance().Unload();
  EXPECT_FALSE(object->GetScriptState().IsOpen());
  EXPECT_LT(scripts::MemoryInUse(), before - 20000 * 32);
  object->DoScript(L"x = 1", L"=after");
}

// Scripts are the bytes their files hold, text or not: the script engine compiles any bytes in
// comments and strings. A descriptor script with one byte that is not UTF-8 was unreadable (the object
// had no script), and a chunk run by DoObjectScript had such bytes replaced.
TEST_F(ObjectScriptTest, ScriptBytesThatAreNotTextReachTheScriptAsTheyAre) {
  const GameObjectPtr object = Place("-- \xff comment\nlatin = '\xe9'");
  ASSERT_TRUE(object->HasScript());
  EXPECT_EQ(Results(*object, L"#latin, latin:byte(1)"), "1,233");
  const GameObjectPtr other = Place("x = 1");
  object->DoScript(std::string("DoObjectScript(") + std::to_string(other->GetId()) + ", 'bytes = \"\xfe\\255\"')",
                   L"=test");
  EXPECT_EQ(Results(*other, L"#bytes, bytes:byte(1), bytes:byte(2)"), "2,254,255");
}

// A test function of the object's state: the map goes while the script that called it runs.
int UnloadTheMap(scripts::LuaState&) {
  map::GameMap::Instance().Unload();
  return 0;
}

// A script whose own call ends its object (a soldier dies at once) reads the object afterwards: its
// methods answer as for a dead object, and its state goes once the outermost call in it has returned.
// The state was closed under the running call, and the next method crashed the program.
TEST_F(ObjectScriptTest, AScriptThatEndsItsObjectReadsItAfterwards) {
  const std::string hooks =
      "function Kill() object.SetHealth(7) object.Die() SetEvent('after', object.GetHealth()) end"
      " function CheckDamage() Kill() end function CheckSplashDamage() Kill() end"
      " function CheckDirectDamage() Kill() end";
  const struct {
    const char* way;
    void (*act)(GameObject& object);
    double after;  // the event "after" the script sets last
  } cases[] = {
      {"Die", [](GameObject& object) { object.DoScript(L"Kill()", L"=test"); }, 7},
      {"its damage hook", [](GameObject& object) { object.CheckDamage(50.0f); }, 7},
      {"a splash's hook",
       [](GameObject& object) { object.CheckSplashDamage(50.0f, -1.0f, {}, math::sphere(math::vec3(), 5.0f)); }, 7},
      {"a hit's hook", [](GameObject& object) { object.CheckDirectDamage(50.0f, 7.62f, -1, math::vec3(), 10.0f); }, 7},
      {"its hook called by its script",
       [](GameObject& object) { object.DoScript(L"CheckDamage() SetEvent('after', object.GetHealth() + 1)", L"=test"); },
       8},
      // Last: the map stays unloaded.
      {"the map unloaded",
       [](GameObject& object) {
         object.GetScriptState().RegisterFunction(L"UnloadTheMap", &UnloadTheMap);
         object.DoScript(L"object.SetHealth(7) UnloadTheMap() SetEvent('after', object.GetHealth())", L"=test");
       },
       7},
  };
  scripts::EventTable& events = scripts::EventTable::Instance();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    events.ClearAll();
    const GameObjectPtr object = sim_.Place(ScriptedDesc(hooks, L"Soldier"));
    ASSERT_TRUE(object->HasScript());
    const std::int64_t before = scripts::MemoryInUse();
    c.act(*object);
    ASSERT_TRUE(events.Find(L"after"));
    EXPECT_EQ(events.Find(L"after")->Value, scripts::LuaValue(c.after));
    EXPECT_FALSE(object->GetScriptState().IsOpen());
    EXPECT_LT(scripts::MemoryInUse(), before);
    // Nothing of the script is called again.
    object->CheckDamage(1.0f);
    object->DoScript(L"SetEvent('again')", L"=test");
    EXPECT_FALSE(events.IsPresent(L"again"));
  }
  events.ClearAll();
  for (const std::string& line : log_.Lines()) EXPECT_EQ(line.find("has left the game"), std::string::npos) << line;
}

TEST_F(ObjectScriptTest, AnObjectMayEndItsLifeFromItsOwnScript) {
  // Only the map holds it: it goes at the flush after its death, with the state its script ran in.
  Place("function Main() object.Die() end");
  ASSERT_EQ(map::GameMap::Instance().GetObjects().Size(), 1u);
  sim_.Run(3);
  EXPECT_EQ(map::GameMap::Instance().GetObjects().Size(), 0u);
}

// ---- Hooks --------------------------------------------------------------------------------------

// A model with two damage zones and a box, for the damage hooks.
models::Model& AddZonesModel(Simulation& sim) {
  models::Model& model = sim.AddModel(L"zones.mdl");
  model.DamageZones.resize(2);
  model.DamageZones[0].Name = L"hull";
  model.DamageZones[0].Box = math::box(math::vec3(1.0f, 2.0f, 3.0f), math::vec3(1.0f, 1.0f, 1.0f));
  model.DamageZones[1].Name = L"turret";
  model.DamageZones[1].Box = math::box(math::vec3(0.0f, 4.0f, 0.0f), math::vec3(1.0f, 1.0f, 1.0f));
  model.Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(2.0f, 1.0f, 3.0f));
  return model;
}

class DamageHookTest : public ObjectScriptTest {
 protected:
  void SetUp() override {
    ObjectScriptTest::SetUp();
    AddZonesModel(sim_);
    descs::BasicDescPtr desc = Simulation::NewDesc(L"Tank");
    auto& objectDesc = dynamic_cast<objects::GameObjectDesc&>(*desc);
    objectDesc.ModelFile = L"zones.mdl";
    objectDesc.LuaScriptName = L"hooks.lua";
    sim_.WriteScript(L"hooks.lua",
                     "calls = {} function R(v) return math.floor(v * 1000 + 0.5) / 1000 end"
                     " local function record(name, ...) local n = select('#', ...) local t = {name = name, n = n}"
                     "   for i = 1, n do t[i] = (select(i, ...)) end calls[#calls + 1] = t end"
                     " function CheckDirectDamage(...) record('direct', ...) end"
                     " function CheckSplashDamage(...) record('splash', ...) end"
                     " function CheckSplashDamageZones(...) record('zones', ...) end"
                     " function CheckDamage(...) record('damage', ...) end"
                     " function CheckCollision(...) record('collision', ...) end"
                     " function OnLoad(...) record('load', ...) end"
                     " function OnUnload(...) record('unload', ...) end");
    sim_.WriteDesc(L"hooked.dsc", *desc);
    // At (10, 0, 20) turned by pi/2: model x goes to world -z.
    object_ = sim_.Place(L"hooked.dsc", math::vec3(10.0f, 0.0f, 20.0f), 1.5707964f);
  }

  // Values of the last call's record c (its arguments at 1..n); R rounds to thousandths.
  std::string Last(const std::wstring& what) { return Results(*object_, L"(function(c) return " + what + L" end)(calls[#calls])"); }

  GameObjectPtr object_;
};

TEST_F(DamageHookTest, DirectDamageGetsTheZoneCentreInWorldSpaceOrThePosition) {
  object_->CheckDirectDamage(30.0f, 7.62f, 0, math::vec3(), 150.0f);
  EXPECT_EQ(Last(L"c.name, c.n, c[1], c[2], c[4], c[5]"), "direct,5,30,7.6199998855591,150,0");
  EXPECT_EQ(Last(L"R(c[3][1]), R(c[3][2]), R(c[3][3])"), "13,2,19");

  object_->CheckDirectDamage(30.0f, -1.0f, 9, math::vec3(), 10.0f);
  EXPECT_EQ(Last(L"c[2], c[5], R(c[3][1]), R(c[3][2]), R(c[3][3])"), "-1,-1,10,0,20");
}

TEST_F(DamageHookTest, SplashWithoutZonesGetsTheBoxCentreAndItsDistanceFactor) {
  struct Case {
    float radius;
    math::vec3 centre;
    const char* factor;
  };
  // The box centre lies at (10, 1, 20) in world space.
  const Case cases[] = {
      {4.0f, math::vec3(10.0f, 1.0f, 20.0f), "1"},   // at the centre
      {4.0f, math::vec3(10.0f, 3.0f, 20.0f), "0.5"},
      {4.0f, math::vec3(10.0f, 5.0f, 20.0f), "0"},   // at the radius
      {4.0f, math::vec3(10.0f, 9.0f, 20.0f), "0"},   // beyond
      {0.0f, math::vec3(10.0f, 1.0f, 20.0f), "0"},   // no sphere
  };
  for (const Case& c : cases) {
    object_->CheckSplashDamage(50.0f, -1.0f, {}, math::sphere(c.centre, c.radius));
    EXPECT_EQ(Last(L"c.name, c.n, c[1], c[2], R(c[4])"), std::string("splash,4,50,nil,") + c.factor) << c.radius;
  }
  object_->CheckSplashDamage(50.0f, 20.0f, {}, math::sphere(math::vec3(), 1.0f));
  EXPECT_EQ(Last(L"c[2], R(c[3][1]), R(c[3][2]), R(c[3][3])"), "20,10,1,20");
}

TEST_F(DamageHookTest, SplashOnZonesGetsATableByZoneIndex) {
  const std::vector<objects::DamageZoneHit> hits = {
      {1, math::vec3(0.0f, 4.0f, 0.0f)}, {0, math::vec3(1.0f, 0.0f, 0.0f)}, {1, math::vec3(0.0f, 2.0f, 0.0f)}};
  object_->CheckSplashDamage(80.0f, 0.0f, hits, math::sphere(math::vec3(10.0f, 0.0f, 20.0f), 4.0f));
  EXPECT_EQ(Last(L"c.name, c.n, c[1], c[2], type(c[3])"), "zones,3,80,nil,table");
  // The later hit of zone 1 replaced the earlier one.
  EXPECT_EQ(Last(L"R(c[3][1].DistanceFactor), R(c[3][1].Point[1]), R(c[3][1].Point[2]), R(c[3][1].Point[3])"), "0.5,10,2,20");
  EXPECT_EQ(Last(L"R(c[3][0].DistanceFactor), R(c[3][0].Point[1]), R(c[3][0].Point[3])"),
            "0.75,10,19");
}

TEST_F(DamageHookTest, DamageCollisionAndCarriageGetTheirArguments) {
  object_->CheckDamage(12.5f);
  EXPECT_EQ(Last(L"c.name, c.n, c[1], R(c[2][1]), R(c[2][2]), R(c[2][3])"), "damage,2,12.5,0,1,0");

  const GameObjectPtr other = sim_.Place(L"Tank.dsc");
  object_->CheckCollision(*other);
  EXPECT_EQ(Last(L"c.name, c.n, type(c[1]), object.GetObjectId(c[1])"), "collision,1,userdata," +
                                                                          std::to_string(other->GetId()));
  object_->OnLoad(math::mat4x4(), *other);
  EXPECT_EQ(Last(L"c.name, object.GetObjectId(c[1])"), "load," + std::to_string(other->GetId()));
  object_->OnUnload(math::mat4x4(), *other);
  EXPECT_EQ(Last(L"c.name, object.GetObjectId(c[1])"), "unload," + std::to_string(other->GetId()));
}

TEST_F(DamageHookTest, WithoutTheirBitsTheHooksAreNotCalled) {
  object_->DoScript(L"CheckDamage = nil CheckCollision = nil", L"=test");
  object_->Start();
  object_->CheckDamage(1.0f);
  object_->CheckCollision(*object_);
  EXPECT_EQ(Results(*object_, L"#calls"), "0");
  // The plain objects of the fixtures have no script at all.
  const GameObjectPtr plain = sim_.Place(L"Tank.dsc");
  plain->CheckSplashDamage(1.0f, 1.0f, {}, math::sphere(math::vec3(), 1.0f));
  plain->CheckDirectDamage(1.0f, 1.0f, 0, math::vec3(), 1.0f);
}

// ---- Saves and debugging ------------------------------------------------------------------------

TEST_F(ObjectScriptTest, PreSaveFillsTheSavedValueAndPostLoadReceivesIt) {
  struct Case {
    const char* script;
    scripts::LuaValue expected;
  };
  scripts::LuaValue::Table table;
  table.SetKeyed(L"hp", scripts::LuaValue(3));
  const Case cases[] = {
      {"function PreSave() return {hp = 3} end", scripts::LuaValue(table)},
      {"function PreSave() end", scripts::LuaValue()},                         // nothing returned: nil
      {"x = 1", scripts::LuaValue(L"before")},                                  // no hook: unchanged
      {"function PreSave() error('no') end", scripts::LuaValue(L"before")},    // a failure: unchanged
      {"function PreSave() local t = {} t.t = t return t end", scripts::LuaValue(L"before")},  // unreadable
  };
  for (const Case& c : cases) {
    const GameObjectPtr object = Place(c.script);
    scripts::LuaValue data(L"before");
    object->CallScriptPreSave(data);
    EXPECT_EQ(data, c.expected) << c.script;
  }

  const GameObjectPtr loaded = Place("function PostLoad(data) got = data.hp end");
  loaded->CallScriptPostLoad(scripts::LuaValue(table));
  EXPECT_EQ(Results(*loaded, L"got"), "3");
}

TEST_F(ObjectScriptTest, DebugCallsTheScriptsDebug) {
  const GameObjectPtr object = Place("function Debug() debugged = (debugged or 0) + 1 end");
  object->CallScriptDebug();
  object->CallScriptDebug();
  EXPECT_EQ(Results(*object, L"debugged"), "2");
}

TEST_F(ObjectScriptTest, AStrictScriptNeverThrowsIntoTheTick) {
  const GameObjectPtr object = Place(
      "ticks = 0 function Main() ticks = ticks + 1 end"
      " setmetatable(_G, {__index = function(t, k) error('undeclared ' .. k) end,"
      "                   __newindex = function(t, k) error('read-only ' .. k) end})");
  sim_.Run(2);
  object->CheckDamage(1.0f);
  scripts::LuaValue data;
  object->CallScriptPreSave(data);
  EXPECT_EQ(Results(*object, L"rawget(_G, 'ticks')"), "2");
  bool reported = false;
  for (const std::string& line : log_.Lines()) reported |= line.find("undeclared CheckDamage") != std::string::npos;
  EXPECT_TRUE(reported);
}

}  // namespace
