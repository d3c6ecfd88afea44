// Script groups and their registry: membership, the script methods and properties, the hooks with their
// arguments, the tick, saved games, and the global functions that reach groups.
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/common/TextConversion.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GroupManager/GroupManager.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Scripts/EventTable.h"
#include "Scripts/GlobalFunctions.h"
#include "Scripts/LuaApi.h"
#include "Scripts/ScriptBudgets.h"
#include "support/Simulation.h"

namespace {

using objects::GameObjectPtr;
using objects::testing::LogCapture;
using objects::testing::Simulation;
using scripts::GroupPtr;

// The value of a script expression in the state, as text.
std::string EvalIn(scripts::LuaState& state, const std::wstring& expression) {
  // The expression's value travels through the Lua global __result, because DoString hands back no
  // value. tostring turns nil and booleans into text as well, so a test can compare "nil" or
  // "true" directly. Only the first value counts when an expression yields several.
  lua_State* L = state.GetState();
  const int top = lua_gettop(L);
  state.DoString(L"__result = tostring(" + expression + L")", L"=eval");
  lua_getglobal(L, "__result");
  const std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<none>";
  // Restoring the height taken on entry drops the fetched value, so repeated evaluations leave the
  // caller's Lua stack as it was. The text was copied into a std::string before that, since Lua
  // owns the characters lua_tostring points at.
  lua_settop(L, top);
  return value;
}

// Places two tanks and a house and keeps a mission script state beside the groups' own states. The
// ids follow the order of placing: tank_ is 1, gunner_ is 2 and house_ is 3, and the expected
// texts below are written with these numbers. The house stands for an object that exists but
// cannot join a group.
class GroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.WriteFixtures();
    // Changing the order of these three placements changes the ids that the scripts and the
    // expected hook texts use. Both tanks come from the same descriptor, and a script that asks
    // for 'Tank' gets this first one.
    tank_ = sim_.Place(L"Tank.dsc", {10, 0, 20});
    gunner_ = sim_.Place(L"Tank.dsc", {30, 0, 40});
    house_ = sim_.Place(L"House.dsc", {50, 0, 50});
    // The state has to exist before the global functions are registered in it. Groups do not run
    // in this state; they have their own, reached with GetScriptState.
    mission_.Create();
    scripts::RegisterGlobalFunctions(mission_);
  }
  void TearDown() override { mission_.Close(); }

  // A registered group running the script, which records what its hooks hear in "heard".
  GroupPtr ScriptedGroup(const std::wstring& name, const std::wstring& script = std::wstring()) {
    // The group is registered before it gets its script, so code that looks it up by name can find
    // it. For a name already taken AddGroup still returns a new group, but the registry keeps the
    // first one.
    GroupPtr group = managers::GroupManager::Instance().AddGroup(name);
    group->SetScript(
        L"heard = ''"
        L" function OnAddUnit(u) heard = heard .. 'add' .. GetObjectId(u) .. ' ' end"
        L" function OnRemoveUnit(u) heard = heard .. 'remove' .. GetObjectId(u) .. ' ' end"
        L" function OnAssignPlayer(p) heard = heard .. 'player' .. p .. ' ' end " +
        script);
    return group;
  }

  std::string Heard(const GroupPtr& group) { return EvalIn(group->GetScriptState(), L"heard"); }
  std::string Eval(const GroupPtr& group, const std::wstring& expression) {
    return EvalIn(group->GetScriptState(), expression);
  }

  // The id is taken from the manager before the player is added, so that scripts can find the
  // player by number as well as by name.
  objects::PlayerPtr AddPlayer(const std::wstring& name) {
    managers::ObjectManager& manager = managers::ObjectManager::Instance();
    objects::PlayerPtr player(new objects::Player(name));
    player->Id = manager.NewPlayerId();
    manager.AddPlayer(player);
    return player;
  }

  LogCapture log_;
  Simulation sim_;
  GameObjectPtr tank_;
  GameObjectPtr gunner_;
  GameObjectPtr house_;
  scripts::LuaState mission_;
};

// ---- Membership --------------------------------------------------------------------------------------

TEST_F(GroupTest, RepeatedMembersCountTwiceAndLeaveTogether) {
  const GroupPtr group = ScriptedGroup(L"Alpha");
  group->AddUnit(tank_);
  group->AddUnit(tank_);
  group->AddUnit(gunner_);
  // The three ways to ask for the size agree while no member is dying or dead: the tank twice and
  // the gunner once make 3.
  EXPECT_EQ(Eval(group, L"group:GetCount() .. ' ' .. #group:GetUnitList() .. ' ' .. group.UnitListCount"), "3 3 3");
  group->RemoveUnit(tank_);
  // One RemoveUnit takes out both entries of the tank, yet the hook hears it once, as the single
  // "remove1" in the text below shows.
  EXPECT_EQ(group->GetMembers(), std::vector<GameObjectPtr>{gunner_});
  // A unit that is no member: nothing changes, the hook still hears it.
  group->RemoveUnit(house_);
  EXPECT_EQ(Heard(group), "add1 add1 add2 remove1 remove3 ");
}

TEST_F(GroupTest, DeadMembersStayCountedButLeaveTheUnitList) {
  const GroupPtr group = ScriptedGroup(L"Alpha");
  group->AddUnit(tank_);
  group->AddUnit(gunner_);
  // The list handed to scripts is closed up when a member is left out: with the tank dying, entry
  // 1 is the gunner, id 2, and the length is 1. The count still includes the tank, so a script
  // must not use GetCount as the bound for walking the unit list.
  tank_->SetFlags(objects::flags::Dying);
  EXPECT_EQ(Eval(group, L"GetObjectId(group:GetUnitList()[1]) .. ' ' .. #group.UnitList .. ' ' .. group:GetCount()"),
            "2 1 2");
  // Both flags hide a unit: the tank is only Dying, the gunner is Dead, and the list is empty
  // while both are still members.
  gunner_->SetFlags(objects::flags::Dead);
  EXPECT_EQ(Eval(group, L"#group:GetUnitList() .. ' ' .. group:GetCount()"), "0 2");
}

TEST_F(GroupTest, ScriptMethodsCheckTheirArguments) {
  const GroupPtr group = ScriptedGroup(L"Alpha");
  struct Case {
    const wchar_t* script;
    const char* error;  // the end of the alert, or "" for none
  };
  // A missing argument to AddUnit is passed over silently, while an id or name that leads to no
  // unit raises an alert. The calls written with a dot pass their own first argument in place of
  // the group, which is how a wrong or nil self is tested. The last three show that the built-in
  // properties can be read but not assigned.
  const Case cases[] = {
      {L"group:AddUnit()", ""},
      {L"group:AddUnit('Tank')", ""},
      {L"group:AddUnit(3)", "Incorrect argument"},  // the house
      {L"group:AddUnit('nobody')", "Incorrect argument"},
      {L"group:AssignToPlayer()", "Incorrect argument"},
      {L"group:AssignToPlayer(true)", "Incorrect argument"},
      {L"group.GetCount({})", "incorrect object"},
      {L"group.GetCount(nil)", "incorrect object"},
      {L"group.Name = 'other'", "write protected value(Name)"},
      {L"group.UnitList = {}", "write protected value(UnitList)"},
      {L"group.UnitListCount = 0", "write protected value(UnitListCount)"},
  };
  for (const Case& c : cases) {
    // The log grows through the whole test, so each case is measured against the length just
    // before it. That way a case that raises two alerts, or none, is caught at its own script.
    const std::size_t before = log_.Lines().size();
    group->GetScriptState().DoString(c.script, L"=method");
    const std::vector<std::string> lines = log_.Lines();
    if (c.error[0] == '\0') {
      EXPECT_EQ(lines.size(), before) << common::WideToNarrow(c.script);
    } else {
      ASSERT_EQ(lines.size(), before + 1) << common::WideToNarrow(c.script);
      const std::string& line = lines.back();
      // Searching backwards from position 0 can only match at the start, so this tests for a
      // prefix. The leading "=" of the chunk name makes Lua print "method" as it stands, followed
      // by the line number.
      EXPECT_EQ(line.rfind("method:1: ", 0), 0u) << line;
      EXPECT_EQ(line.substr(line.size() - std::string(c.error).size()), c.error) << line;
    }
  }
  // Of all the cases only AddUnit('Tank') changed the group. The refused calls left no partial
  // member behind.
  EXPECT_EQ(group->GetMembers(), std::vector<GameObjectPtr>{tank_});
}

TEST_F(GroupTest, OwnFieldsAreStoredInTheGroupsTable) {
  const GroupPtr group = ScriptedGroup(L"Alpha");
  group->GetScriptState().DoString(L"group.Foo = 5", L"=fields");
  // Foo is read once through the group's normal lookup and once with rawget, which skips
  // metamethods, so the value really lies in the table. An unknown field reads as nil without an
  // error, and Name is still answered beside the script's own fields.
  EXPECT_EQ(Eval(group, L"group.Foo .. ' ' .. tostring(group.Bar) .. ' ' .. group.Name .. ' ' .. rawget(group, 'Foo')"),
            "5 nil Alpha 5");
}

TEST_F(GroupTest, AssignToPlayerGivesEveryMemberAndTellsTheScript) {
  const objects::PlayerPtr red = AddPlayer(L"Red");
  const GroupPtr group = ScriptedGroup(L"Alpha");
  group->AddUnit(tank_);
  group->AddUnit(gunner_);
  group->GetScriptState().DoString(L"group:AssignToPlayer('Red')", L"=assign");
  EXPECT_EQ(tank_->GetOwnerPlayer(), red);
  EXPECT_EQ(gunner_->GetOwnerPlayer(), red);
  // A name that no player has is not an error here: the units go to the null player, and the hook
  // hears id 0. That differs from a missing or boolean argument, which the method refuses with an
  // alert.
  group->GetScriptState().DoString(L"group:AssignToPlayer('Nobody')", L"=assign");
  EXPECT_EQ(tank_->GetOwnerPlayer(), objects::GetNullPlayer());
  // The player may also be given by id. The hook runs once for each assignment and not once for
  // each member, so three calls give three "player" entries for two units.
  group->GetScriptState().DoString(L"group:AssignToPlayer(" + std::to_wstring(red->Id) + L")", L"=assign");
  EXPECT_EQ(gunner_->GetOwnerPlayer(), red);
  EXPECT_EQ(Heard(group), "add1 add2 player1 player0 player1 ");
}

TEST_F(GroupTest, CentreIsTheMeanOfTheMembersAndAnEmptyGroupHasNone) {
  const GroupPtr group = ScriptedGroup(L"Alpha");
  // select('#', ...) counts the returned values, which tells "returns nothing" apart from "returns
  // nil". A script that takes the centre of an empty group therefore gets nil in its variable.
  EXPECT_EQ(Eval(group, L"select('#', group:GetCenterPosition())"), "0");
  group->AddUnit(tank_);
  group->AddUnit(gunner_);
  group->AddUnit(gunner_);
  // A repeated member weighs as often as it is listed: x is (10 + 30 + 30) / 3 = 23.33 and z is
  // (20 + 40 + 40) / 3 = 33.33. The further digits come from a float printed as a Lua number,
  // which is a double.
  EXPECT_EQ(Eval(group, L"table.concat(group:GetCenterPosition(), ',')"), "23.333333969116,0,33.333335876465");
}

TEST_F(GroupTest, EmptyingTheScriptKeepsTheStateRunning) {
  const GroupPtr group = ScriptedGroup(L"Alpha", L"ticks = 0 function Main() ticks = ticks + 1 end");
  // An empty text clears the stored Script but does not close the state, so the Main defined
  // earlier still runs on the next RunMain and ticks becomes 1.
  group->SetScript(L"");
  managers::GroupManager::Instance().RunMain();
  EXPECT_EQ(Eval(group, L"ticks"), "1");
  EXPECT_TRUE(group->Script.empty());
}

// A group whose Main gives it a new script runs the old one to the end of the call. There the group's
// methods and properties refuse as an object's do once its host has let go of the state (they answered,
// or said "incorrect object"); the new script, and every other state that holds the group's table,
// reach the group as ever.
TEST_F(GroupTest, AGroupsMethodsRefuseInTheScriptItHasReplaced) {
  // Main replaces its own script first and only then tries the group, so the calls run in the
  // state that has just been let go. Each call sits in a function of its own under pcall: a
  // refusal is logged as text and the loop goes on to the next one. Assigning a new field,
  // group.Mine, is refused as well.
  const GroupPtr group = ScriptedGroup(
      L"Alpha",
      L"function Main() AssignScriptToGroup('Alpha', 'x = 1')"
      L" for _, call in ipairs({function() return group:GetCount() end, function() return group.Name end,"
      L"   function() group.Mine = 1 end, function() group:AddUnit(1) end, function() return group:GetUnitList() end,"
      L"   function() group:AssignToPlayer(1) end, function() return group:GetCenterPosition() end}) do"
      L"   log(tostring(select(2, pcall(call))))"
      L" end end");
  group->AddUnit(tank_);
  managers::GroupManager::Instance().RunMain();
  const std::vector<std::string> lines = log_.Lines();
  const char* const refused[] = {"GetCount", "Name", "Mine", "AddUnit", "GetUnitList", "AssignToPlayer",
                                 "GetCenterPosition"};
  ASSERT_GE(lines.size(), std::size(refused));
  for (std::size_t i = 0; i < std::size(refused); ++i) {
    // The refusals are the last seven log lines, in the order of the calls, so the index counts
    // from the end and whatever was logged earlier does not matter.
    const std::string& line = lines[lines.size() - std::size(refused) + i];
    EXPECT_NE(line.find(std::string("group.") + refused[i] + ": its object has left the game"), std::string::npos)
        << line;
  }
  // GetScriptState now gives the new state. The count of 1 shows that the member survived the
  // change of script and that the refused AddUnit did not add it a second time.
  EXPECT_EQ(Eval(group, L"group:GetCount()"), "1");
  // PushToLua leaves the group's table on the mission state's stack, and SetGlobal gives it a name
  // there, so the same group answers in a second state.
  group->PushToLua(mission_);
  mission_.SetGlobal("alpha");
  EXPECT_EQ(EvalIn(mission_, L"alpha:GetCount() .. alpha.Name"), "1Alpha");
}

// What a group's old script does after it gave the group a new script is charged to its call as before:
// the state it runs in grew uncharged, and a string grown by concatenation ran for minutes in one call.
TEST_F(GroupTest, AScriptItHasReplacedIsChargedAsBefore) {
  // The budget is shared by all script states. 200000 instructions over 5000 passes is 40 for
  // each, more than the loop body runs by itself, so a script that stops early was charged for
  // more than its own instructions.
  scripts::SetInstructionBudget(200000);
  const auto grow = [](const std::wstring& name) {
    // Each pass lengthens the string by ten characters and then records its number in an event.
    // The event table outlives the stopped call, so the last number stored tells how far the
    // script came.
    return L" local s = '' for i = 1, 5000 do s = s .. 'xxxxxxxxxx' SetEvent('" + name + L"', i) end";
  };
  ScriptedGroup(L"Alpha", L"function Main()" + grow(L"Alpha") + L" end");
  ScriptedGroup(L"Beta", L"function Main() AssignScriptToGroup('Beta', 'x = 1')" + grow(L"Beta") + L" end");
  managers::GroupManager::Instance().RunMain();
  // Put back before the first assertion, because a failed ASSERT leaves the test at once and would
  // otherwise hand the small budget on to later tests.
  scripts::SetInstructionBudget(scripts::DefaultInstructionBudget);
  scripts::EventTable& events = scripts::EventTable::Instance();
  ASSERT_TRUE(events.Find(L"Alpha") && events.Find(L"Beta"));
  // The events hold the last pass each script finished. Alpha keeps its script and Beta replaces
  // it first, so Beta may reach at most as far as Alpha but must have run at least one pass after
  // the change.
  const double living = *events.Find(L"Alpha")->Value.Get<double>();
  const double replaced = *events.Find(L"Beta")->Value.Get<double>();
  EXPECT_LT(living, 5000);
  EXPECT_GT(replaced, 0);
  // The new state is made in the call, on its budget.
  EXPECT_LE(replaced, living);
  for (const std::string name : {"Group(Alpha)", "Group(Beta)"}) {
    EXPECT_TRUE(log_.Contains(name + ": \"Main\" stopped after more than 200000 instructions"))
        << testing::PrintToString(log_.Lines());
  }
  // The event table is a single shared instance, so leftovers would be seen by later tests that
  // read events.
  events.ClearAll();
}

TEST_F(GroupTest, ScriptErrorsNameTheGroupsChunk) {
  const GroupPtr group = ScriptedGroup(L"Alpha", L"Main = 5 function Initialize() error('boom') end");
  // RunMain comes first so that a Main holding a number is known not to stop the InitializeAll
  // that follows.
  managers::GroupManager::Instance().RunMain();  // a Main that is no function: passed over
  managers::GroupManager::Instance().InitializeAll();
  // Lua prints a chunk name that starts with neither "=" nor "@" as [string "..."], which is why
  // the group's name appears in this form.
  EXPECT_TRUE(log_.Contains("[string \"Group(Alpha)\"]:1: boom")) << testing::PrintToString(log_.Lines());
  // A script that does not compile is reported in the log and SetScript returns normally, so the
  // test can go on to read the last line.
  managers::GroupManager::Instance().AddGroup(L"Broken")->SetScript(L"this is no script");
  EXPECT_NE(log_.Lines().back().find("Group(Broken)"), std::string::npos) << log_.Lines().back();
}

// ---- The registry ----------------------------------------------------------------------------------

TEST_F(GroupTest, RegistryRunsGroupsInNameOrderCapitalsFirst) {
  managers::GroupManager& groups = managers::GroupManager::Instance();
  mission_.DoString(L"order = ''", L"=m");
  // The names are added out of order on purpose. The registry runs them by character code, A, B,
  // a, b, and not in the order of adding or by alphabet without regard to case.
  for (const wchar_t* name : {L"b", L"A", L"a", L"B"}) {
    // Each group reports to the mission through an event.
    ScriptedGroup(name, L"function Main() local o = GetEvent('order') or '' SetEvent('order', o .. group.Name) end"
                        L" function Initialize() SetEvent('init', (GetEvent('init') or '') .. group.Name) end");
  }
  groups.InitializeAll();
  groups.RunMain();
  // The groups run in separate states and can build a common text only through the events.
  // GetEvent gives nil for an event not set yet, hence the "or ''" in their scripts.
  EXPECT_EQ(EvalIn(mission_, L"GetEvent('init') .. ' ' .. GetEvent('order')"), "ABab ABab");
  scripts::EventTable::Instance().ClearAll();
}

TEST_F(GroupTest, RegistryKeepsTheFirstGroupOfANameAndRefusesUnknownNames) {
  managers::GroupManager& groups = managers::GroupManager::Instance();
  const GroupPtr first = groups.AddGroup(L"Alpha");
  first->AddUnit(tank_);
  const GroupPtr second = groups.AddGroup(L"Alpha");
  // The second group is a real object but not the registered one. Whoever needs the group the
  // scripts will find must call GetGroup and not rely on what AddGroup returned.
  EXPECT_NE(first, second);
  EXPECT_EQ(groups.GetGroup(L"Alpha"), first);
  try {
    groups.GetGroup(L"Omega");
    FAIL() << "no failure";
  } catch (const common::failure& e) {
    const std::wstring message = e.message();
    const std::wstring expected = L"Unknown group name(Omega)";
    ASSERT_GE(message.size(), expected.size());
    // Only the end of the message is compared, so text placed in front of it does not matter. The
    // size check before it keeps the subtraction from wrapping around.
    EXPECT_EQ(message.substr(message.size() - expected.size()), expected) << common::WideToNarrow(message.c_str());
  }
  groups.Clear();
  EXPECT_THROW(groups.GetGroup(L"Alpha"), common::failure);
}

TEST_F(GroupTest, ClearingClosesEveryStateSoGroupsGo) {
  scripts::Group* raw = nullptr;
  {
    const GroupPtr group = ScriptedGroup(L"Alpha");
    raw = group.get();
    EXPECT_TRUE(raw->HasScriptState());
  }
  // Held by the registry and by its own state's "group".
  EXPECT_EQ(managers::GroupManager::Instance().GetGroup(L"Alpha").get(), raw);
  // This reference keeps the group alive through Clear, so its state can be examined afterwards.
  // Clear has to close the state itself, because the group's table inside that state holds the
  // group and the two would otherwise keep each other alive.
  const GroupPtr held = managers::GroupManager::Instance().GetGroup(L"Alpha");
  managers::GroupManager::Instance().Clear();
  EXPECT_FALSE(held->HasScriptState());
  EXPECT_TRUE(managers::GroupManager::Instance().GetGroups().empty());
}

// ---- The global functions ------------------------------------------------------------------------

TEST_F(GroupTest, GlobalFunctionsMakeScriptFillAndAssignGroups) {
  const objects::PlayerPtr red = AddPlayer(L"Red");
  // Adding a name twice does not stop the chunk, and ok holds the result of the first call. Id 3
  // is the house: it is left out and the chunk runs on to the gunner, so the hook counts 2 units.
  ASSERT_TRUE(mission_.DoString(
      L"ok = AddGroup('Alpha') AddGroup('Alpha')"
      L" AssignScriptToGroup('Alpha', \"count = 0 function OnAddUnit(u) count = count + 1 end\")"
      L" AssignUnitToGroup('Alpha', 'Tank') AssignUnitToGroup('Alpha', 3) AssignUnitToGroup('Alpha', 2)"
      L" AssignGroupToPlayer('Alpha', 'Red')",
      L"=mission"));
  const GroupPtr group = managers::GroupManager::Instance().GetGroup(L"Alpha");
  EXPECT_EQ(group->GetMembers(), (std::vector<GameObjectPtr>{tank_, gunner_}));
  EXPECT_EQ(Eval(group, L"count"), "2");
  EXPECT_EQ(tank_->GetOwnerPlayer(), red);
  // The global function takes false to mean no player, whereas the group's own method refuses a
  // boolean.
  mission_.DoString(L"AssignGroupToPlayer('Alpha', false)", L"=mission");
  EXPECT_EQ(gunner_->GetOwnerPlayer(), objects::GetNullPlayer());
  EXPECT_EQ(EvalIn(mission_, L"ok"), "true");

  mission_.DoString(L"AssignUnitToGroup('Ghost', 1)", L"=mission");
  // An unknown group is reported in the log under the name of the function that was called, with
  // the registry's own message inside it.
  EXPECT_NE(log_.Lines().back().find("AssignUnitToGroup: Error in Lua("), std::string::npos) << log_.Lines().back();
  EXPECT_NE(log_.Lines().back().find("Unknown group name(Ghost)"), std::string::npos) << log_.Lines().back();
}

// ---- The tick --------------------------------------------------------------------------------------

TEST_F(GroupTest, MissionStartInitialisesAndEveryTickRunsMain) {
  const GroupPtr group = ScriptedGroup(L"Alpha", L"log = '' function Initialize() log = log .. 'I' end"
                                                 L" function Main() log = log .. GetGameTime() .. ';' end");
  sim_.Start();
  sim_.Run(3);
  // Initialize runs once, before the first Main. The clock has already advanced when Main runs, so
  // the first tick reads 0.1 and not 0, and the extra digits are those of a float widened to a
  // double.
  EXPECT_EQ(Eval(group, L"log"), "I0.10000000149012;0.20000000298023;0.30000001192093;");
}

// ---- Saved games ------------------------------------------------------------------------------------

class GroupSaveTest : public GroupTest {
 protected:
  // The archive is closed before the bytes are taken, so that everything it still holds has
  // reached the buffer.
  std::string Save() {
    std::stringbuf bytes;
    common::ArchiveFile<boost::archive::binary_oarchive> file(bytes, L"memory");
    managers::GroupManager::Instance().Save(file.archive);
    file.Close();
    return bytes.str();
  }
  // Loading adds to the groups already registered and does not clear them first, so the tests call
  // Clear themselves when they want only the saved ones.
  void Load(const std::string& saved) {
    std::stringbuf bytes(saved);
    common::ArchiveFile<common::binary_iarchive> file(bytes, L"memory");
    managers::GroupManager::Instance().Load(file.archive);
    file.Close();
  }
};

TEST_F(GroupSaveTest, ThreeGroupsComeBackWithTheirUnitsDataAndScripts) {
  // PreSave runs while saving and its result is stored with the group; PostLoad receives it after
  // loading. Here the 7 must travel through the saved bytes to come back as restored.
  const GroupPtr alpha = ScriptedGroup(L"Alpha", L"function PreSave() return {n = 7} end"
                                                 L" function PostLoad(d) restored = d.n end");
  alpha->AddUnit(tank_);
  alpha->AddUnit(gunner_);
  alpha->AddUnit(tank_);
  managers::GroupManager::Instance().AddGroup(L"Bravo")->AddUnit(gunner_);  // no script
  const GroupPtr charlie = ScriptedGroup(L"Charlie", L"function PreSave() error('refused') end");
  // Charlie's PreSave raises an error, so this value, set by hand, shows what is kept when no new
  // data can be had.
  charlie->LuaData = scripts::LuaValue(std::wstring(L"former"));
  const std::string saved = Save();

  // Clearing closes the old states and empties the registry, so what is found after Load comes
  // from the bytes alone.
  managers::GroupManager::Instance().Clear();
  Load(saved);

  const auto& groups = managers::GroupManager::Instance().GetGroups();
  ASSERT_EQ(groups.size(), 3u);
  // Units come back through their group links, in the order of the saved ids: the tank's second entry
  // moved it to the end, and the gunner ended in the last group that listed it, which took it from
  // Alpha (whose state, running again by then, heard it leave).
  const GroupPtr a = groups.at(L"Alpha");
  EXPECT_EQ(a->GetMembers(), (std::vector<GameObjectPtr>{tank_}));
  EXPECT_EQ(Eval(a, L"restored"), "7");
  EXPECT_EQ(Eval(a, L"heard"), "remove2 ");
  const GroupPtr b = groups.at(L"Bravo");
  EXPECT_EQ(b->GetMembers(), std::vector<GameObjectPtr>{gunner_});
  // The unit's link and the group's member list must name each other. The gunner was in two lists
  // when saved but has one link, so it can end in only one group.
  EXPECT_EQ(dynamic_cast<objects::Unit&>(*tank_).GetGroup(), a);
  EXPECT_EQ(dynamic_cast<objects::Unit&>(*gunner_).GetGroup(), b);
  EXPECT_FALSE(b->HasScriptState());
  const GroupPtr c = groups.at(L"Charlie");
  EXPECT_TRUE(c->GetMembers().empty());
  EXPECT_TRUE(c->HasScriptState());
  // A PreSave that failed kept the value it had.
  EXPECT_EQ(c->LuaData, scripts::LuaValue(std::wstring(L"former")));
}

TEST_F(GroupSaveTest, UnitsGoneSinceTheSaveAreDroppedAndTakenNamesKeepTheirGroup) {
  const GroupPtr alpha = ScriptedGroup(L"Alpha");
  alpha->AddUnit(tank_);
  alpha->AddUnit(gunner_);
  const std::string saved = Save();
  managers::GroupManager::Instance().Clear();
  // RemoveObject alone is not relied on: the flush completes the removal, so the saved id of the
  // tank leads to no object when the group is loaded.
  map::GameMap::Instance().RemoveObject(tank_);
  map::GameMap::Instance().FlushRemovedObjects();
  const GroupPtr kept = managers::GroupManager::Instance().AddGroup(L"Alpha");
  Load(saved);
  EXPECT_EQ(managers::GroupManager::Instance().GetGroup(L"Alpha"), kept);
  // The saved members are not poured into the group that already holds the name; it stays empty,
  // as it was before the load.
  EXPECT_TRUE(kept->GetMembers().empty());

  managers::GroupManager::Instance().Clear();
  Load(saved);
  EXPECT_EQ(managers::GroupManager::Instance().GetGroup(L"Alpha")->GetMembers(), std::vector<GameObjectPtr>{gunner_});
}

TEST_F(GroupSaveTest, LinkedUnitsLeaveAtDeathAndKeepAClearedGroupAlive) {
  const GroupPtr alpha = ScriptedGroup(L"Alpha");
  alpha->AddUnit(tank_);
  alpha->AddUnit(gunner_);
  const std::string saved = Save();
  managers::GroupManager::Instance().Clear();
  // The trip through save and load gives the units their links to the restored group, which the
  // rest of the test depends on.
  Load(saved);
  const GroupPtr restored = managers::GroupManager::Instance().GetGroup(L"Alpha");
  restored->GetScriptState().DoString(L"heard = ''", L"=reset");
  // Releasing the links takes the unit out of the group, runs the hook and empties the unit's own
  // link, so neither side still points at the other.
  tank_->ReleaseLinks();
  EXPECT_EQ(restored->GetMembers(), std::vector<GameObjectPtr>{gunner_});
  EXPECT_EQ(Heard(restored), "remove1 ");
  EXPECT_FALSE(dynamic_cast<objects::Unit&>(*tank_).GetGroup());

  managers::GroupManager::Instance().Clear();
  // After Clear the registry no longer knows the group, but the gunner's link still holds it. Code
  // that follows such a link must expect a group without a script state.
  const GroupPtr& link = dynamic_cast<objects::Unit&>(*gunner_).GetGroup();
  ASSERT_EQ(link, restored);
  EXPECT_FALSE(link->HasScriptState());
  EXPECT_THROW(managers::GroupManager::Instance().GetGroup(L"Alpha"), common::failure);
}

TEST_F(GroupSaveTest, ADamagedRecordEndsTheLoadWithAnError) {
  ScriptedGroup(L"Alpha")->AddUnit(tank_);
  std::string saved = Save();
  // Three bytes are cut from the end, so the record starts well and runs out only late in the
  // load. The type of the error is left open.
  saved.resize(saved.size() - 3);
  managers::GroupManager::Instance().Clear();
  EXPECT_ANY_THROW(Load(saved));
}

}  // namespace
