// The global function library over recording services: registration, argument rules per function
// group, and what reaches the services, the sound output, the log and _ALERT.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/math/Random.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "ScriptTestUtil.h"
#include "TestObjects.h"
#include "Scripts/GameServices.h"
#include "Scripts/GlobalFunctions.h"
#include "Scripts/LuaText.h"
#include "Scripts/LuaBind.h"
#include "Scripts/ScriptBudgets.h"
#include "Scripts/TerrainTypes.h"

namespace scripts::test {
namespace {


// A counted thing to stand for a player in object userdata.
class PlayerStandIn : public common::basic_counted {};

// Reads just the field that player.by selects, giving texts such as "id:2" or "name:Red". Null
// leaves the switch and shares the last return.
std::wstring Describe(const PlayerRef& player) {
  switch (player.by) {
    case PlayerRef::By::Id: return L"id:" + std::to_wstring(player.id);
    case PlayerRef::By::Name: return L"name:" + player.name;
    case PlayerRef::By::Object: return player.object ? L"object" : L"no object";
    case PlayerRef::By::Null: break;
  }
  return L"null";
}

// %g drops trailing zeros, so whole coordinates come out short, as in "(1,2,3)".
std::wstring Describe(const math::vec3& p) {
  return (common::format(L"(%g,%g,%g)") % p.x % p.y % p.z).str();
}

// Records every call as one line; answers from a small made-up world.
class RecordingServices : public GameServices {
 public:
  // The directory is kept by reference and must outlive the services.
  explicit RecordingServices(TestDirectory& directory) : directory_(directory) {}

  // The object's id becomes x, so a script that reads 9,2,3 proves that object 9 was the one asked
  // for.
  bool GetPosition(ScriptObject& object, math::vec3& position) override {
    position = {static_cast<float>(object.GetObjectId()), 2.0f, 3.0f};
    return true;
  }
  void SetPosition(ScriptObject& object, const math::vec3& position) override {
    Record(L"SetPosition " + std::to_wstring(object.GetObjectId()) + Describe(position));
  }
  // Answers with whatever the test has set. It does not grow as objects are made, so a test places
  // the count on either side of the bound itself.
  std::size_t GetObjectCount() override { return ObjectCount; }
  // Null position and yaw leave no text in the line, which shows whether the script gave them. The
  // line is recorded before the throw, so a failed creation is still heard. The new id is 100 plus
  // the lines recorded so far, this one included: the first call after a clear gives 101.
  ScriptObjectPtr CreateObject(const std::wstring& descName, const math::vec3* position, const float* yaw) override {
    Record(L"CreateObject " + descName + (position ? Describe(*position) : L"") +
           (yaw ? L" yaw " + std::to_wstring(static_cast<int>(*yaw)) : L""));
    if (descName == L"missing.dsc") throw common::failure(L"no such descriptor");
    return directory_.Add(100 + static_cast<int>(Calls.size()), 0);
  }
  ScriptObjectPtr CreateDetonation(const std::wstring& descName, int terrainType, const math::vec3& position,
                                   const float* yaw) override {
    Record(L"CreateDetonation " + descName + L" " + std::to_wstring(terrainType) + Describe(position) +
           (yaw ? L" yaw " + std::to_wstring(static_cast<int>(*yaw)) : L""));
    // A standard exception here and common::failure in CreateObject, so that the library has to
    // cope with both kinds.
    if (descName == L"missing.dsc") throw std::runtime_error("no such descriptor");
    return directory_.Add(200, 1);
  }
  // Size and angle are recorded as they arrive; the -1 and 0 seen in the tables for omitted
  // arguments come from the library, not from here.
  void CreateDecal(const std::wstring& descName, const math::vec3& position, float size, float angle) override {
    Record((common::format(L"CreateDecal %s%s %g %g") % descName % Describe(position) % size % angle).str());
  }
  void DoObjectScript(ScriptObject& object, const std::string& text, const std::wstring& chunkName) override {
    Record(L"DoObjectScript " + std::to_wstring(object.GetObjectId()) + L" " + WideText(text) + L" " + chunkName);
  }
  void AssignPlayer(ScriptObject& object, const PlayerRef& player) override {
    Record(L"AssignPlayer " + std::to_wstring(object.GetObjectId()) + L" " + Describe(player));
  }
  void SetupDieEvent(ScriptObject& object, const std::wstring& eventName) override {
    Record(L"SetupDieEvent " + std::to_wstring(object.GetObjectId()) + L" " + eventName);
  }
  // Hands the script the description itself as a string, so FindPlayer(2) returns "id:2" and needs
  // no line in Calls.
  int PushPlayer(LuaState& state, const PlayerRef& player) override { return state.PushString(Describe(player)); }
  // Only "north" is a known zone, but the question is recorded first, so a refused zone still
  // leaves its line. The answer is deliberately unsorted and holds object 9 twice: the script is
  // expected to see 3 and 9 once each. Both ids must have been added to the directory.
  bool GetZoneObjects(const std::wstring& zoneName, const PlayerRef& player, std::vector<ScriptObjectPtr>& out) override {
    Record(L"GetZoneObjects " + zoneName + L" " + Describe(player));
    if (zoneName != L"north") return false;
    out = {directory_.GetObjectById(9), directory_.GetObjectById(3), directory_.GetObjectById(9)};
    return true;
  }
  void AddGroup(const std::wstring& name) override { Record(L"AddGroup " + name); }
  void AssignScriptToGroup(const std::wstring& name, const std::wstring& script) override {
    // Throws before recording, unlike CreateObject, so an unknown group leaves no line.
    if (name == L"ghost") throw common::failure((common::format(L"Unknown group name(%s)") % name).str());
    Record(L"AssignScriptToGroup " + name + L" " + script);
  }
  void AssignUnitToGroup(const std::wstring& name, ScriptObject& unit) override {
    Record(L"AssignUnitToGroup " + name + L" " + std::to_wstring(unit.GetObjectId()));
  }
  void AssignGroupToPlayer(const std::wstring& name, const PlayerRef& player) override {
    Record(L"AssignGroupToPlayer " + name + L" " + Describe(player));
  }
  // The two heights differ so that a result tells which one was asked for: -5 with ground, 0
  // without.
  bool GetHeight(const math::vec3&, bool ground, float& height) override {
    height = ground ? -5.0f : 0.0f;
    return true;
  }
  // The type is x cut to a whole number, so a script picks the answer by its point: {7.9, 0, 0}
  // gives 7.
  int GetTerrainType(const math::vec3& point) override { return static_cast<int>(point.x); }
  // The map is the square from 0 to 100 in x and z, edges included; y is not looked at. GetMapSize
  // answers 2048 independently of this.
  bool IsInsideMap(const math::vec3& point) override {
    return point.x >= 0 && point.x <= 100 && point.z >= 0 && point.z <= 100;
  }
  bool GetMapSize(float& size) override {
    size = 2048.0f;
    return true;
  }
  // An unknown name throws rather than returning false, so that the test can follow the message to
  // _ALERT.
  bool GetWayPoint(const std::wstring& name, math::vec3& position) override {
    if (name != L"bridge") throw common::failure((common::format(L"Unknown waypoint name(%s)") % name).str());
    position = {1.0f, 2.0f, 3.0f};
    return true;
  }

  // The lines in the order of the calls. Tests read and clear it directly, and RunTable empties it
  // before each case.
  std::vector<std::wstring> Calls;
  std::size_t ObjectCount = 0;

 private:
  void Record(const std::wstring& line) { Calls.push_back(line); }
  TestDirectory& directory_;
};

// Keeps its lines apart from those of the game services, so the sound table compares sound calls
// alone.
class RecordingSound : public SoundOutput {
 public:
  void PlayAt(const math::vec3& position, const std::wstring& name) override {
    Calls.push_back(L"PlayAt " + name + Describe(position));
  }
  void PlayInterfaceSound(const std::wstring& name) override { Calls.push_back(L"PlayInterfaceSound " + name); }
  // Scripts name no slot; recording it shows which one the library picked.
  void PlayMusic(int slot, const std::wstring& file) override {
    Calls.push_back(L"PlayMusic " + std::to_wstring(slot) + L" " + file);
  }
  std::vector<std::wstring> Calls;
};

// One case of a table: a script, then what the services (or the sound) heard and the global "result".
struct LibraryCase {
  // Runs after "result = nil", in the same state as the cases before it, so other globals a case
  // sets stay visible to later ones.
  const wchar_t* script;
  // Compared whole and in order; an empty list demands that nothing was heard.
  std::vector<std::wstring> calls;
  // The text of the global "result" afterwards, "nil" when the script leaves it alone.
  const char* result;
};

// Installs a directory, services and sound of its own for a test and takes them out again
// afterwards. Scripts run through Eval, and what they caused is read from the recorders, the log
// file or Alerts().
class GlobalLibraryTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // This must come after the base set-up, whose state it needs, and before _ALERT is defined
    // below, which it would otherwise overwrite.
    RegisterGlobalFunctions(state);
    // The recording _ALERT again: the library brought its own.
    ASSERT_TRUE(state.DoString(L"function _ALERT(m) alerts[#alerts + 1] = tostring(m) end", L"=setup"));
    SetObjectDirectory(&directory);
    SetGameServices(&services);
    SetSoundOutput(&sound);
    // Two objects with 0 as second argument and one with 4: the group test relies on the
    // difference, as Tank and Gunner can join a group and House cannot.
    directory.Add(3, 0, L"Tank");
    directory.Add(9, 0, L"Gunner");
    directory.Add(12, 4, L"House");
    debug::LogFile& log = debug::LogFile::Instance();
    log.Reset();
    log.Open(folder.Path("script.log"));
    log.SetFlags(debug::LogFile::FileOutput);
  }
  void TearDown() override {
    // The installed pointers lead to members of this fixture, so they are cleared before those
    // members are destroyed; a later test would otherwise reach dead objects.
    SetGameServices(nullptr);
    SetSoundOutput(nullptr);
    SetObjectDirectory(nullptr);
    debug::LogFile::Instance().Reset();
  }

  // heard must be the recorder's own list, not a copy, since it is emptied here and filled while
  // the script runs. Setting result to nil first keeps one case's answer from passing for the next
  // one's. The script text is added to each failure because all cases share these lines.
  void RunTable(const std::vector<LibraryCase>& cases, std::vector<std::wstring>& heard) {
    for (const LibraryCase& c : cases) {
      heard.clear();
      EXPECT_EQ(Eval(std::wstring(L"result = nil ") + c.script), c.result) << common::WideToNarrow(c.script);
      EXPECT_EQ(heard, c.calls) << common::WideToNarrow(c.script);
    }
  }

  std::string LogText() const { return folder.Read("script.log"); }

  testing_support::TempFolder folder;
  // Declared before services, whose constructor takes a reference to it: members are built in this
  // order and destroyed in reverse.
  TestDirectory directory;
  RecordingServices services{directory};
  RecordingSound sound;
};

// The names are compared with their order, so adding, removing or moving a library function means
// changing this list too. The second half checks that every listed name is then a function in a
// fresh state.
TEST(GlobalLibrary, RegistersTheFunctionsInTheLibrarysOrderThenTheTerrains) {
  const std::vector<std::wstring> expected = {
      L"_ALERT", L"log", L"EnumerateFiles", L"IsFileExists", L"ScreenLog", L"ScreenError", L"ScreenWarning",
      L"ScreenLogUser", L"EnableScreenLog", L"ShowScreenLog", L"SetupScreenLog", L"AssignPlayer", L"GetObjectId",
      L"GetPosition", L"SetPosition", L"CreateDecal", L"CreateObject", L"CreateDetonation", L"SetEvent",
      L"GetEvent", L"ClearEvent", L"IsEventPresent", L"SetupDieEvent", L"GetTerrainPoint", L"GetTerrainType",
      L"PlaySound", L"PlaySound2D", L"PlayMusic", L"GetGameTime", L"GetGameEpoch", L"GetRandomRadiusPoint",
      L"LoadFromXml", L"SaveToXml", L"CalcDistance", L"GetRandomNumber", L"GetRandomNumberh", L"DoObjectScript",
      L"AssignUnitToGroup", L"AssignGroupToPlayer", L"AddGroup", L"AssignScriptToGroup", L"GetWayPoint",
      L"GetMapSize", L"GetZoneObjects", L"FindPlayer"};
  std::vector<std::wstring> names;
  for (const GlobalFunction* f = GlobalFunctionsBegin(); f != GlobalFunctionsEnd(); ++f) names.push_back(f->name);
  EXPECT_EQ(names, expected);

  LuaState state(true);
  // A value already on the stack shows that registration neither consumes nor leaves anything.
  state.PushString(L"kept");
  RegisterGlobalFunctions(state);
  EXPECT_EQ(state.GetTop(), 1);
  for (const std::wstring& name : expected) {
    state.GetGlobalW(name);
    EXPECT_TRUE(state.IsFunction(-1)) << common::WideToNarrow(name.c_str());
    state.Pop();
  }
}

// The count of 17 is the fifteen types plus Air and AirStrip, which are second names for existing
// numbers: Air equals Heavy_going at 1 and AirStrip equals Asphalt at 2. Dynamic is the last type,
// 14 when counting from 0.
TEST(GlobalLibrary, TerrainsHoldsTheFifteenTypesAndTheTwoAirNames) {
  LuaState state(true);
  RegisterGlobalFunctions(state);
  ASSERT_TRUE(state.DoString(
      L"n = 0 for k, v in pairs(terrains) do n = n + 1 end"
      L" result = n .. ' ' .. terrains.Air .. ' ' .. terrains.AirStrip .. ' ' .. terrains.Dynamic"
      L" .. ' ' .. tostring(terrains.Air == terrains.Heavy_going) .. ' ' .. tostring(terrains.AirStrip == terrains.Asphalt)",
      L"=t"));
  state.GetGlobal("result");
  EXPECT_EQ(state.ToString(-1), L"17 1 2 14 true true");
  state.Pop();
  for (int i = 0; i < TerrainTypeCount; ++i) {
    state.GetGlobal("terrains");
    // A name's place in TerrainTypeNames is the number scripts see, so reordering that array
    // changes what scripts get.
    state.GetFieldW(-1, TerrainTypeNames[i]);
    EXPECT_EQ(state.ToInteger(-1), i) << common::WideToNarrow(TerrainTypeNames[i]);
    // Drops the field and the table under it together.
    state.SetTop(0);
  }
}

// The directory stays installed, so object 3 can still be found and the missing services are the
// reason for the empty answers. A call must give no value at all, not nil, and raise no alert.
TEST_F(GlobalLibraryTest, WithoutServicesTheGameFunctionsGiveNothing) {
  SetGameServices(nullptr);
  SetSoundOutput(nullptr);
  const wchar_t* const calls[] = {
      L"AssignPlayer(3, 1)", L"GetPosition(3)", L"SetPosition(3, {1, 2, 3})", L"CreateDecal('d.dsc')",
      L"CreateObject('t.dsc')", L"CreateDetonation('d.dsc', 1, {0, 0, 0})", L"SetupDieEvent(3, 'x')",
      L"GetTerrainPoint({1, 2, 3})", L"GetTerrainType({1, 2, 3})", L"PlaySound('s')", L"PlaySound2D('s')",
      L"PlayMusic('m')", L"GetRandomRadiusPoint({1, 2, 3}, 5)", L"DoObjectScript(3, 'x = 1')",
      L"AssignUnitToGroup('g', 3)", L"AssignGroupToPlayer('g', 1)", L"AddGroup('g')",
      L"AssignScriptToGroup('g', 'x')", L"GetWayPoint('w')", L"GetMapSize()", L"GetZoneObjects('z', 1)",
      L"FindPlayer(1)"};
  for (const wchar_t* call : calls) {
    EXPECT_EQ(Eval(std::wstring(L"result = select('#', ") + call + L")"), "0") << common::WideToNarrow(call);
  }
  EXPECT_TRUE(Alerts().empty());
  // The recorder still exists but is no longer installed, so a line here would mean that the
  // library had kept the old pointer.
  EXPECT_TRUE(services.Calls.empty());
}

// Bad arguments make these functions do nothing, without an error. An object may be given by name
// or id in most of them, but SetupDieEvent ignores the name 'Tank' and also the unknown id 42. A
// number written as a string is refused, as in SetPosition('Tank', '1', 2, 3), while fractions are
// cut: 2.9 becomes player 2 and 3.7 terrain 3.
TEST_F(GlobalLibraryTest, ObjectFunctions) {
  // Positions may be a table or three numbers. Without one, CreateDecal does not take 4 and 5 for
  // size and angle but falls back to the origin, -1 and 0. CreateDetonation insists on a position
  // argument, yet reads 'here' as the origin. DoObjectScript names a chunk "?" when none is given.
  // Ids such as 101 follow from the list being emptied before each case.
  RunTable(
      {
          {L"result = GetObjectId('Tank')", {}, "3"},
          {L"result = GetObjectId(9)", {}, "9"},
          {L"result = select('#', GetObjectId('nobody'))", {}, "0"},
          {L"result = select('#', GetObjectId())", {}, "0"},
          {L"local p = GetPosition(9) result = p[1] .. ',' .. p[2] .. ',' .. p[3]", {}, "9,2,3"},
          {L"result = select('#', GetPosition(0))", {}, "0"},
          {L"SetPosition('Tank', 1, 2, 3)", {L"SetPosition 3(1,2,3)"}, "nil"},
          {L"SetPosition('Tank', '1', 2, 3) SetPosition('nobody', {1, 2, 3})", {}, "nil"},
          {L"CreateDecal('crater.dsc')", {L"CreateDecal crater.dsc(0,0,0) -1 0"}, "nil"},
          {L"CreateDecal('crater.dsc', {1, 2, 3}, 4, 5)", {L"CreateDecal crater.dsc(1,2,3) 4 5"}, "nil"},
          {L"CreateDecal('crater.dsc', 4, 5)", {L"CreateDecal crater.dsc(0,0,0) -1 0"}, "nil"},
          {L"CreateDecal('') CreateDecal(7)", {}, "nil"},
          {L"result = GetObjectId(CreateObject('tank.dsc', {1, 2, 3}, 2))", {L"CreateObject tank.dsc(1,2,3) yaw 2"}, "101"},
          {L"CreateObject('tank.dsc', 1, 2, 3, 1) CreateObject('tank.dsc')",
           {L"CreateObject tank.dsc(1,2,3) yaw 1", L"CreateObject tank.dsc"}, "nil"},
          {L"CreateObject('tank.dsc', 'yaw', 1) CreateObject('') CreateObject(5)", {L"CreateObject tank.dsc"}, "nil"},
          {L"result = GetObjectId(CreateDetonation('boom.dsc', 3.7, {1, 2, 3}, -1))",
           {L"CreateDetonation boom.dsc 3(1,2,3) yaw -1"}, "200"},
          {L"CreateDetonation('boom.dsc', 3, 'here')", {L"CreateDetonation boom.dsc 3(0,0,0)"}, "nil"},
          {L"CreateDetonation('boom.dsc', 3) CreateDetonation('boom.dsc', '3', {1, 2, 3})", {}, "nil"},
          {L"SetupDieEvent(3, 'TankDied') SetupDieEvent(GetObjectId('Gunner'), 'GunnerDied')",
           {L"SetupDieEvent 3 TankDied", L"SetupDieEvent 9 GunnerDied"}, "nil"},
          {L"SetupDieEvent('Tank', 'ByName') SetupDieEvent(3) SetupDieEvent(42, 'x')", {}, "nil"},
          {L"DoObjectScript('Tank', 'x = 1') DoObjectScript(9, 'y = 2', 'chunk')",
           {L"DoObjectScript 3 x = 1 ?", L"DoObjectScript 9 y = 2 chunk"}, "nil"},
          {L"DoObjectScript('Tank', '') DoObjectScript('Tank') DoObjectScript('nobody', 'x')", {}, "nil"},
          {L"AssignPlayer('Tank', 'Red') AssignPlayer(12, 2.9)", {L"AssignPlayer 3 name:Red", L"AssignPlayer 12 id:2"}, "nil"},
          {L"AssignPlayer('Tank', true) AssignPlayer('Tank')", {}, "nil"},
      },
      services.Calls);
  EXPECT_TRUE(Alerts().empty());
}

// Both kinds of exception end inside the library: the script goes on with no value, and the
// failure shows in the log, not in _ALERT.
TEST_F(GlobalLibraryTest, FailedCreationsAreLoggedAndGiveNothing) {
  EXPECT_EQ(Eval(L"result = select('#', CreateObject('missing.dsc', {1, 2, 3}))"), "0");
  EXPECT_EQ(Eval(L"result = select('#', CreateDetonation('missing.dsc', 1, {1, 2, 3}))"), "0");
  EXPECT_TRUE(Alerts().empty());
  EXPECT_EQ(LogText(),
            " Lua::CreateObject: Unable to create object(missing.dsc)\n"
            " Lua::CreateDetonation: Unable to create object(missing.dsc)\n");
}

// Scripts make objects only while the game holds fewer than they may make it hold: past that
// CreateObject and CreateDetonation are script errors, and nothing is made. Each object made costs
// its making: a loop of them stops, however few instructions it runs.
TEST_F(GlobalLibraryTest, ScriptsMakeObjectsOnlyWhileTheGameHoldsFewerThanTheBound) {
  // One below the bound is still allowed, and the id 101 shows that this was the first call
  // recorded.
  services.ObjectCount = MaxObjectsForScripts - 1;
  EXPECT_EQ(Eval(L"result = GetObjectId(CreateObject('tank.dsc'))"), "101");
  services.ObjectCount = MaxObjectsForScripts;
  for (const wchar_t* call : {L"CreateObject('tank.dsc')", L"CreateDetonation('boom.dsc', 1, {1, 2, 3})"}) {
    // pcall catches the error so that its message can be compared here instead of going to _ALERT.
    const std::string message = Eval(std::wstring(L"local ok, m = pcall(") + L"function() return " + call + L" end) result = m");
    EXPECT_NE(message.find("refused, the game holds 16384 objects, the most scripts may make it hold"), std::string::npos)
        << message;
  }
  // The one line is the creation that was allowed; the refused ones stopped before reaching the
  // services.
  EXPECT_EQ(services.Calls.size(), 1u);
  // Far below the bound again, so that the loop is stopped by its budget and not by the number of
  // objects.
  services.ObjectCount = 0;
  services.Calls.clear();
  SetInstructionBudget(200000);
  EXPECT_FALSE(state.DoString(L"while true do CreateObject('tank.dsc') end", L"=make"));
  // If a creation uses up CreationCost of the budget, no more than the budget divided by that cost
  // can have taken place.
  EXPECT_LE(services.Calls.size(), 200000u / CreationCost);
  // The budget is set without naming a state, so it is put back for the tests that follow.
  SetInstructionBudget(DefaultInstructionBudget);
}

// The services answer the north zone with 9, 3, 9, and the script must get "2:3,9": sorted by id,
// without the repeat. A missing player or a zone name that is no string gives nothing, whereas a
// player argument of the wrong form is an error, as checked further down.
TEST_F(GlobalLibraryTest, PlayerAndZoneFunctions) {
  RunTable(
      {
          {L"result = FindPlayer(2)", {}, "id:2"},
          {L"result = FindPlayer('Blue')", {}, "name:Blue"},
          {L"local t = GetZoneObjects('north', 1) result = #t .. ':' .. GetObjectId(t[1]) .. ',' .. GetObjectId(t[2])",
           {L"GetZoneObjects north id:1"}, "2:3,9"},
          {L"result = select('#', GetZoneObjects('south', 'Red'))", {L"GetZoneObjects south name:Red"}, "0"},
          {L"result = select('#', GetZoneObjects('north'))", {}, "0"},
          {L"result = select('#', GetZoneObjects(5, 1))", {}, "0"},
      },
      services.Calls);
  EXPECT_TRUE(Alerts().empty());

  // Arguments of no player form are the script's error, raised where it called.
  const wchar_t* const refused[] = {L"FindPlayer()", L"FindPlayer(true)", L"GetZoneObjects('north', {})",
                                    L"GetZoneObjects('north', CreateObject('tank.dsc'))",
                                    L"GetZoneObjects('north', ForeignUserdata(true))"};
  for (const wchar_t* call : refused) {
    // Building the argument of the fourth call makes an object and leaves a CreateObject line;
    // this drops it before the fifth.
    services.Calls.clear();
    EXPECT_FALSE(state.DoString(call, L"=zone")) << common::WideToNarrow(call);
  }
  const auto alerts = Alerts();
  ASSERT_EQ(alerts.size(), 5u);
  EXPECT_EQ(alerts[0], "zone:1: Incorrect argument");
  EXPECT_EQ(alerts[1], "zone:1: Incorrect argument");
  // FindPlayer complains of the argument and GetZoneObjects of the player, so the first two
  // messages differ from the other three.
  for (int i = 2; i < 5; ++i) EXPECT_EQ(alerts[i], "zone:1: Incorrect player");
  EXPECT_EQ(services.Calls, std::vector<std::wstring>{});
}

// Both userdata hold the same C++ class and differ only in the type name they were pushed with, so
// it is the name that decides whether one counts as a player.
TEST_F(GlobalLibraryTest, ZoneObjectsTakeAPlayersOwnReferenceOnly) {
  state.PushObject(new PlayerStandIn, L"Player");
  state.SetGlobal("player");
  state.PushObject(new PlayerStandIn, L"Group");
  state.SetGlobal("group");
  EXPECT_EQ(Eval(L"result = #GetZoneObjects('north', player)"), "2");
  EXPECT_EQ(services.Calls, std::vector<std::wstring>{L"GetZoneObjects north object"});
  // Refused as a script error, with the position of the call in the message, not as an empty
  // result.
  EXPECT_FALSE(state.DoString(L"GetZoneObjects('north', group)", L"=zone"));
  EXPECT_EQ(Alerts(), std::vector<std::string>{"zone:1: Incorrect player"});
}

// The script text given to a group is passed on as it is and not run here. House is refused as a
// unit, like an unknown name. A player argument of true becomes the null player for a group,
// although AssignPlayer ignores it; leaving the argument out does nothing in either.
TEST_F(GlobalLibraryTest, GroupFunctions) {
  RunTable(
      {
          {L"result = AddGroup('Alpha')", {L"AddGroup Alpha"}, "true"},
          {L"result = select('#', AddGroup(1))", {}, "0"},
          {L"AssignScriptToGroup('Alpha', 'function Main() end')", {L"AssignScriptToGroup Alpha function Main() end"}, "nil"},
          {L"AssignScriptToGroup('Alpha') AssignScriptToGroup('Alpha', 3)", {}, "nil"},
          {L"AssignUnitToGroup('Alpha', 'Tank') AssignUnitToGroup('Alpha', 9)",
           {L"AssignUnitToGroup Alpha 3", L"AssignUnitToGroup Alpha 9"}, "nil"},
          {L"AssignUnitToGroup('Alpha', 'House') AssignUnitToGroup('Alpha', 'nobody') AssignUnitToGroup('Alpha')", {}, "nil"},
          {L"AssignGroupToPlayer('Alpha', 'Red') AssignGroupToPlayer('Alpha', 2) AssignGroupToPlayer('Alpha', true)",
           {L"AssignGroupToPlayer Alpha name:Red", L"AssignGroupToPlayer Alpha id:2", L"AssignGroupToPlayer Alpha null"},
           "nil"},
          {L"AssignGroupToPlayer('Alpha')", {}, "nil"},
      },
      services.Calls);
  EXPECT_TRUE(Alerts().empty());

  // An unknown group is the registry's failure, reported under the function's name.
  EXPECT_EQ(Eval(L"result = select('#', AssignScriptToGroup('ghost', 'x'))"), "0");
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0], "AssignScriptToGroup: Error in Lua(Unknown group name(ghost))");
}

// GetTerrainPoint keeps x and z and replaces y with the height: 0 by default, -5 when the flag
// after the point is true. CalcDistance takes a table and three numbers mixed: the square root of
// 9 + 16 + 144 is 13. A table with a string among its coordinates is no point. The services record
// none of these questions, so the lists stay empty.
TEST_F(GlobalLibraryTest, MapFunctions) {
  RunTable(
      {
          {L"local p = GetTerrainPoint({1, 2, 3}) result = p[1] .. ',' .. p[2] .. ',' .. p[3]", {}, "1,0,3"},
          {L"local p = GetTerrainPoint(1, 2, 3, true) result = p[2]", {}, "-5"},
          {L"local p = GetTerrainPoint({1, 2, 3}, false) result = p[2]", {}, "0"},
          {L"result = select('#', GetTerrainPoint('here'))", {}, "0"},
          {L"result = GetTerrainType({7.9, 0, 0})", {}, "7"},
          {L"result = select('#', GetTerrainType())", {}, "0"},
          {L"local p = GetWayPoint('bridge') result = p[1] .. ',' .. p[2] .. ',' .. p[3]", {}, "1,2,3"},
          {L"result = select('#', GetWayPoint(1))", {}, "0"},
          {L"result = GetMapSize()", {}, "2048"},
          {L"result = CalcDistance({0, 0, 0}, 3, 4, 12)", {}, "13"},
          {L"result = select('#', CalcDistance({0, 0, 0}))", {}, "0"},
          {L"result = select('#', CalcDistance({0, 0, 0}, {1, 'y', 1}))", {}, "0"},
      },
      services.Calls);
  EXPECT_TRUE(Alerts().empty());

  EXPECT_EQ(Eval(L"result = select('#', GetWayPoint('nowhere'))"), "0");
  EXPECT_EQ(Alerts(), std::vector<std::string>{"GetWayPoint: Error in Lua(Unknown waypoint name(nowhere))"});
}

// The centre's y of 7 must not survive: the result has the map height, 0. The radius of 1e9 checks
// that the search gives up when no point falls on the map, as an endless search would hang the
// test.
TEST_F(GlobalLibraryTest, RandomRadiusPointsStayInsideTheMap) {
  math::ResetRandom();
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(Eval(L"local p = GetRandomRadiusPoint({50, 7, 50}, 20)"
                   L" result = tostring(p[1] >= 0 and p[1] <= 100 and p[3] >= 0 and p[3] <= 100 and p[2] == 0"
                   L" and (p[1] - 50) ^ 2 + (p[3] - 50) ^ 2 <= (11 * 20) ^ 2)"),
              "true");
  }
  // Outside the map, without a radius, or a radius that always leaves the map: nothing.
  EXPECT_EQ(Eval(L"result = select('#', GetRandomRadiusPoint({500, 0, 0}, 1))"), "0");
  EXPECT_EQ(Eval(L"result = select('#', GetRandomRadiusPoint({50, 0, 50}))"), "0");
  EXPECT_EQ(Eval(L"result = select('#', GetRandomRadiusPoint({0, 0, 0}, 1e9))"), "0");
  // Every call gave its notice first.
  const std::string log = LogText();
  std::size_t notices = 0;
  // Stepping on by one character from each match finds the next one. The 50 calls of the loop and
  // the three refused ones make 53.
  for (std::size_t at = log.find("Lua::GetRandomRadiusPoint: Obsolete, do not use!"); at != std::string::npos;
       at = log.find("Lua::GetRandomRadiusPoint", at + 1)) {
    ++notices;
  }
  EXPECT_EQ(notices, 53u);
}

// The table is checked against the sound recorder instead of the services. PlaySound without a
// position plays at the origin, PlayMusic uses slot 1, and empty names or a number in place of a
// name play nothing.
TEST_F(GlobalLibraryTest, SoundFunctions) {
  RunTable(
      {
          {L"PlaySound('shot')", {L"PlayAt shot(0,0,0)"}, "nil"},
          {L"PlaySound('shot', {1, 2, 3}) PlaySound('shot', 4, 5, 6)", {L"PlayAt shot(1,2,3)", L"PlayAt shot(4,5,6)"}, "nil"},
          {L"PlaySound('') PlaySound(3) PlaySound2D('') PlayMusic('')", {}, "nil"},
          {L"PlaySound2D('click')", {L"PlayInterfaceSound click"}, "nil"},
          {L"PlayMusic('speech.ogg')", {L"PlayMusic 1 speech.ogg"}, "nil"},
      },
      sound.Calls);
}

// The clock runs on with real time, ahead of the simulation on a machine that is behind: a script sees
// the tick being simulated, the same on every machine and in a replay.
TEST_F(GlobalLibraryTest, GameTimeAndEpochAreTheSimulatedTickNotTheClock) {
  managers::TimeManager& time = managers::TimeManager::Instance();
  time.Reset();
  // The two ticks are set far apart so that the answers show which one was used: 42 executed ticks
  // give 4.2, a tenth per tick, where 500 would give 50.
  time.SetTick(500);
  time.SetExecutedTick(42);
  EXPECT_EQ(Eval(L"result = math.abs(GetGameTime() - 4.2) < 1e-6"), "true");
  EXPECT_EQ(Eval(L"result = GetGameEpoch()"), "42");
  // The time manager is shared by the process, so the ticks set here must not reach later tests.
  time.Reset();
}

// Without an argument GetRandomNumber stays between -0.99 and 1, and an argument scales both ends:
// 10 gives -9.9 to 10. GetRandomNumberh stays between 0 and 0.99. The 1e-9 leaves room for
// rounding, and ok stays false once a single round has failed.
TEST_F(GlobalLibraryTest, ObsoleteRandomNumbersStayInTheirRangesAndLogTheirNotices) {
  math::ResetRandom();
  EXPECT_EQ(Eval(L"ok = true for i = 1, 300 do"
                 L" local a, b, c = GetRandomNumber(), GetRandomNumberh(), GetRandomNumber(10)"
                 L" ok = ok and a >= -0.99 - 1e-9 and a <= 1.0 + 1e-9 and b >= 0 and b <= 0.99 + 1e-9"
                 L" and c >= -9.9 - 1e-9 and c <= 10 + 1e-9 end result = ok"),
            "true");
  const std::string log = LogText();
  // rfind with position 0 can match only at the start, so this compares the first two notices, in
  // the order of the calls, and ignores the rest.
  EXPECT_EQ(log.rfind(" Lua::GetRandomNumber: Obsolete, do not use!\n Lua::GetRandomNumberh: Obsolete, do not use!\n", 0), 0u);
}

// Files below a temporary folder mounted as "Data", the whole machine as "FS".
class GlobalFileFunctionsTest : public ScriptTest {
 protected:
  // Builds the folders before the state. Data holds one file at the top and one in Sub, while
  // secret.txt lies next to Data, where just the FS mount or a way out of Data could reach it.
  void SetUp() override {
    auto root = poly::CreateRootContext();
    root->Mount(L"Data/", poly::PolyContext_Impl_CRT::Create(temp.Root() + L"Data/"));
    root->Mount(L"FS/", poly::PolyContext_Impl_CRT::Create(L""));
    temp.Write("Data/top.txt", "x");
    temp.Write("Data/Sub/inner.txt", "y");
    temp.Write("outside/secret.txt", "z");
    // A link inside Data that leads out of it. It comes after the writes, since the folder that
    // holds it must exist.
    std::filesystem::create_directory_symlink(temp / "outside", temp / "Data/Link");
    ScriptTest::SetUp();
    RegisterGlobalFunctions(state);
    ASSERT_TRUE(state.DoString(L"function _ALERT(m) alerts[#alerts + 1] = tostring(m) end", L"=setup"));
  }

  testing_support::TempFolder temp;
};

// The second argument is the folder to look in. A folder or a missing file answers false, while an
// empty or non-string argument gives no value at all, and neither case raises an alert.
TEST_F(GlobalFileFunctionsTest, IsFileExistsTellsFilesFromFolders) {
  const std::pair<const wchar_t*, const char*> cases[] = {
      {L"IsFileExists('Data/top.txt')", "true"},
      {L"IsFileExists('top.txt', 'Data')", "true"},
      {L"IsFileExists('inner.txt', 'Data/Sub')", "true"},
      {L"IsFileExists('Data/Sub')", "false"},
      {L"IsFileExists('Data/none.txt')", "false"},
  };
  for (const auto& [call, expected] : cases) {
    EXPECT_EQ(Eval(std::wstring(L"result = ") + call), expected) << common::WideToNarrow(call);
  }
  const wchar_t* const nothing[] = {L"IsFileExists('')", L"IsFileExists('top.txt', '')", L"IsFileExists(1)",
                                    L"IsFileExists('top.txt', 1)"};
  for (const wchar_t* call : nothing) {
    EXPECT_EQ(Eval(std::wstring(L"result = select('#', ") + call + L")"), "0") << common::WideToNarrow(call);
  }
  EXPECT_TRUE(Alerts().empty());
}

// Tries the ways out of the mounts: a '..' step, the link, an absolute path behind FS, and listing
// FS or the parent of Data. A missing folder is refused in the same manner. The calls return
// nothing and leave one alert apiece, so the script itself goes on.
TEST_F(GlobalFileFunctionsTest, ScriptPathsStayInsideTheMounts) {
  const std::wstring absolute = common::NarrowToWide((temp / "outside/secret.txt").string().c_str());
  const std::wstring calls[] = {
      L"IsFileExists('Data/../outside/secret.txt')", L"IsFileExists('secret.txt', 'Data/Link')",
      L"IsFileExists([[FS" + absolute + L"]])", L"IsFileExists('x', 'Data/Missing')", L"EnumerateFiles('FS')",
      L"EnumerateFiles('Data/..')"};
  for (const std::wstring& call : calls) {
    EXPECT_EQ(Eval(L"result = select('#', " + call + L")"), "0") << common::WideToNarrow(call.c_str());
  }
  const auto alerts = Alerts();
  ASSERT_EQ(alerts.size(), 6u);
  // Checks the start of the message only. The first four alerts come from IsFileExists, so index 4
  // is the first from EnumerateFiles.
  EXPECT_EQ(alerts[0].rfind("IsFileExists: ", 0), 0u) << alerts[0];
  EXPECT_EQ(alerts[4].rfind("EnumerateFiles: ", 0), 0u) << alerts[4];
}

// Names are relative to the listed folder, with the prefix and a slash in front when one is given.
// The results are sorted in the script because the order on disk is not fixed. The absence of
// secret.txt shows that Data/Link was not entered.
TEST_F(GlobalFileFunctionsTest, EnumerateFilesListsDepthFirstWithThePrefixAndFollowsNoLinks) {
  EXPECT_EQ(Eval(L"local t = EnumerateFiles('Data/Sub', 'pre') result = #t .. ' ' .. t[1]"), "1 pre/inner.txt");
  EXPECT_EQ(Eval(L"local t = EnumerateFiles('Data') table.sort(t) result = table.concat(t, ';')"), "Sub/inner.txt;top.txt");
  // A number is not taken as a prefix: the names come back as if it had been left out.
  EXPECT_EQ(Eval(L"local t = EnumerateFiles('Data', 3) table.sort(t) result = table.concat(t, ';')"),
            "Sub/inner.txt;top.txt");
  // The root without a folder: the mounts inside, never the whole machine.
  EXPECT_EQ(Eval(L"local t = EnumerateFiles() table.sort(t) result = table.concat(t, ';')"),
            "Data/Sub/inner.txt;Data/top.txt");
  EXPECT_TRUE(Alerts().empty());
}

// A listing enters no folder deeper than scripts may write, and lists at most so many entries: a
// chain of thousands of folders, or a folder of thousands of files, costs no more than the bound.
TEST_F(GlobalFileFunctionsTest, ListingsAreBoundedInDepthAndEntries) {
  std::string deep = "Data/Deep";
  for (int i = 0; i < 20; ++i) {
    deep += "/d";
    // At i == 10 the path has eleven folders below Deep, which is still listed. The file written
    // after the loop lies under twenty and must not appear.
    if (i == 10) temp.Write(deep + "/reached.txt", "x");
  }
  temp.Write(deep + "/beyond.txt", "x");
  EXPECT_EQ(Eval(L"local t = EnumerateFiles('Data/Deep') result = #t .. ' ' .. t[1]"),
            "1 d/d/d/d/d/d/d/d/d/d/d/reached.txt");
  // 4100 files are just over the bound of 4096, so the listing has to be refused.
  for (int i = 0; i < 4100; ++i) temp.Write("Data/Many/f" + std::to_string(i), "");
  EXPECT_EQ(Eval(L"local ok, m = pcall(EnumerateFiles, 'Data/Many') result = m"),
            "EnumerateFiles: refused, more than 4096 files and folders to list");
  // The repeated text makes a path of 20 components, over the 16 allowed, and is refused for its
  // length.
  EXPECT_NE(Eval(L"local ok, m = pcall(EnumerateFiles, ('Data/'):rep(20)) result = m").find("has more than 16 components"),
            std::string::npos);
}

}  // namespace
}  // namespace scripts::test
