// The script table "object", one group of functions at a time: the [obj] argument forms, wrong
// argument types giving nothing, the model functions, the generator, the flags and the notices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Descs/objects/GameObjectDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Scripts/EventTable.h"
#include "Scripts/LuaBind.h"
#include "Scripts/LuaRunScope.h"
#include "support/ScriptTestSupport.h"
#include "support/Simulation.h"

namespace {

using objects::GameObjectPtr;
using objects::PlayerPtr;
using objects::testing::LogCapture;
using objects::testing::RecordingScreen;
using objects::testing::Results;
using objects::testing::Simulation;

// R (position) gives the position rounded to thousandths as "x y z" ("nil" for no position).
constexpr const wchar_t* RoundingScript =
    L"function R(p) if type(p) ~= 'table' then return 'nil' end"
    L" local function r(v) return math.floor(v * 1000 + 0.5) / 1000 end"
    L" return r(p[1]) .. ' ' .. r(p[2]) .. ' ' .. r(p[3]) end";

// A scripted tank "Caller" (id 1) and a plain house "Other" (id 2), each on the map.
class ObjectTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.WriteFixtures();
    descs::BasicDescPtr desc = Simulation::NewDesc(L"Tank");
    auto& tank = dynamic_cast<objects::GameObjectDesc&>(*desc);
    tank.Name = L"Caller";
    tank.TargetType = 3;
    tank.TargetCost = 40;
    tank.Fuel = 80;
    tank.Ammo = 12;
    tank.Health = 250.0f;
    sim_.WriteDesc(L"caller.dsc", *desc);
    caller_ = sim_.Place(L"caller.dsc", math::vec3(1.0f, 2.0f, 3.0f), 0.5f, RoundingScript);
    other_ = sim_.Place(L"House.dsc", math::vec3(-4.0f, 0.0f, 7.0f), -1.0f);
    other_->Name = L"Other";
  }

  std::string Call(const std::wstring& expressions) { return Results(*caller_, expressions); }
  void Run(const std::wstring& statements) { caller_->DoScript(statements, L"=test"); }
  // The global of that name in the caller's state becomes the object's handle.
  void SetHandle(const char* name, const objects::GameObject& object) {
    scripts::PushObjectHandle(caller_->GetScriptState(), &object);
    caller_->GetScriptState().SetGlobal(name);
  }
  static std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

  Simulation sim_;
  GameObjectPtr caller_;
  GameObjectPtr other_;
};

TEST_F(ObjectTableTest, ConstantsAreTheFlagBits) {
  EXPECT_EQ(Call(L"object.FlagSoldier, object.FlagAerial, object.FlagWater, object.FlagTrain, object.FlagVisible,"
                 L" object.FlagVisibleByCamera, object.FlagLogged, object.FlagCargo, object.FlagStrategic"),
            "16,4,8,32,2097152,1048576,524288,8192,65536");
}

TEST_F(ObjectTableTest, QueriesAnswerForTheNamedObjectOrTheCaller) {
  // Each query with no argument, with the other object by handle, by id and by name, and with
  // arguments that name no object (the caller answers).
  const std::vector<std::wstring> arguments = {
      L"",       L"other", L"2", L"'Other'", L"'Nobody'", L"0", L"-3", L"true", L"{}"};
  struct Query {
    const wchar_t* function;
    const char* caller;
    const char* other;
  };
  const Query queries[] = {
      {L"GetObjectId", "1", "2"},
      {L"GetId", "1,0", "2,0"},
      {L"GetObjectName", "Caller", "Other"},
      {L"GetObjectClass", "Tank", "House"},
      {L"GetDescName", "caller.dsc", "House.dsc"},
      {L"GetTargetType", "3", "0"},
      {L"GetTargetCost", "40", "0"},
      {L"GetModelName", "", ""},
      {L"GetPlayerId", "0", "0"},
      {L"GetPlayerName", "Neutral", "Neutral"},
      {L"IsSoldier", "false", "false"},
      {L"IsVisible", "true", "true"},
      {L"IsHumanControlled", "false", "false"},
  };
  SetHandle("other", *other_);
  for (const Query& query : queries) {
    for (const std::wstring& argument : arguments) {
      const std::wstring call = std::wstring(L"object.") + query.function + L"(" + argument + L")";
      const bool namesOther = argument == L"other" || argument == L"2" || argument == L"'Other'";
      EXPECT_EQ(Call(call), namesOther ? query.other : query.caller) << Narrow(call);
    }
  }
}

TEST_F(ObjectTableTest, PlacementDescriptorAndCounters) {
  SetHandle("other", *other_);
  EXPECT_EQ(Call(L"R(object.GetPosition()), R(object.GetPosition(other))"), "1 2 3,-4 0 7");
  EXPECT_EQ(Call(L"object.GetPositionX(), object.GetPositionY(), object.GetPositionZ()"), "1,2,3");
  EXPECT_EQ(Call(L"object.GetAngle(), object.GetAngle(other)"), "0.5,-1");
  EXPECT_EQ(Call(L"object.GetDesc().Name, object.GetDesc(other).Name, object.GetDesc('Nobody').Name"),
            "Caller,House,Caller");
  EXPECT_EQ(Call(L"object.GetHealth(), object.GetFuel(), object.GetAmmo(), object.AirfieldFree()"), "250,80,12,true");
  Call(L"object.SetHealth(5.5)");
  EXPECT_FLOAT_EQ(caller_->GetHealth(), 5.5f);
  // Not a number: nothing changes.
  Call(L"object.SetHealth('x')");
  Call(L"object.SetHealth()");
  EXPECT_FLOAT_EQ(caller_->GetHealth(), 5.5f);
}

TEST_F(ObjectTableTest, FlagTestsAndChanges) {
  SetHandle("other", *other_);
  EXPECT_EQ(Call(L"object.IsFlag(object.FlagVisible), object.IsFlag(object.FlagAerial), object.IsFlag(16, other)"),
            "true,false,false");
  EXPECT_EQ(Call(L"select('#', object.IsFlag('x')), select('#', object.IsFlag())"), "0,0");

  // Which object SetFlag changes for each form of its second argument.
  enum Target { Caller, Other, Neither };
  struct Case {
    const wchar_t* arguments;
    Target target;
  };
  const Case cases[] = {
      {L"16", Caller},           {L"16, nil", Caller},     {L"16, true", Caller},     {L"16, 0", Caller},
      {L"16, other", Other},     {L"16, 2", Other},        {L"16, 'Other'", Other},
      {L"16, 'Nobody'", Neither}, {L"16, 99", Neither},    {L"'16'", Neither},        {L"", Neither},
      {L"16, {}", Caller},       {L"16, -1", Caller},
      {L"4294967312", Caller},  // taken modulo 2^32
  };
  const objects::GameObjectPtr null = objects::GetNullGameObject();
  for (const Case& c : cases) {
    for (const bool set : {true, false}) {
      caller_->SetFlags(objects::flags::Soldier, !set);
      other_->SetFlags(objects::flags::Soldier, !set);
      Call(std::wstring(set ? L"object.SetFlag(" : L"object.ClearFlag(") + c.arguments + L")");
      EXPECT_EQ(caller_->HasFlags(objects::flags::Soldier), set == (c.target == Caller)) << Narrow(c.arguments);
      EXPECT_EQ(other_->HasFlags(objects::flags::Soldier), set == (c.target == Other)) << Narrow(c.arguments);
      // The shared null object stands for every missing object: it never changes.
      EXPECT_EQ(null->GetFlags(), 0u);
    }
  }
  // Every bit of a negative mask.
  Call(L"object.ClearFlag(-1)");
  EXPECT_EQ(caller_->GetFlags(), 0u);
}

TEST_F(ObjectTableTest, EnableLogsSwitchesCommandLogging) {
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"", true}, {L"true", true}, {L"1", true}, {L"'no'", true}, {L"nil", false}, {L"false", false}};
  for (const auto& [argument, on] : cases) {
    caller_->SetFlags(objects::flags::Logged, !on);
    Call(std::wstring(L"object.EnableLogs(") + argument + L")");
    EXPECT_EQ(caller_->HasFlags(objects::flags::Logged), on) << Narrow(argument);
  }
}

// What a script sets on an object through the table is in every tick's check (the scripts' changes);
// what it reads adds nothing, and nor does a draw of the object's own generator, which the objects'
// check reads.
TEST_F(ObjectTableTest, WhatAScriptSetsOnAnObjectIsInTheCheck) {
  SetHandle("other", *other_);
  const auto after = [&](const wchar_t* call) {
    scripts::ResetScriptChanges();
    Run(call);
    return scripts::LuaState::ChangesDigest();
  };
  // Die last: the object's script goes with it.
  const std::pair<const wchar_t*, bool> calls[] = {
      {L"object.SetFlag(16)", true},       {L"object.SetFlag(16, other)", true}, {L"object.ClearFlag(16)", true},
      {L"object.EnableLogs(false)", true}, {L"object.SetHealth(10)", true},      {L"object.IsFlag(16)", false},
      {L"object.GetHealth()", false},      {L"object.GetPosition(other)", false}, {L"object.Random(1)", false},
      {L"object.RandomInt(3)", false},     {L"object.GetObjectName()", false},   {L"object.Die()", true},
  };
  // The same call with another value, or on another object, is another change.
  EXPECT_EQ(after(L"object.EnableLogs(true)"), after(L"object.EnableLogs(true)"));
  EXPECT_NE(after(L"object.EnableLogs(true)"), after(L"object.EnableLogs(false)"));
  EXPECT_NE(after(L"object.SetFlag(16)"), after(L"object.SetFlag(16, other)"));
  for (const auto& [call, changes] : calls) EXPECT_EQ(after(call) != 0, changes) << Narrow(call);
  scripts::ResetScriptChanges();
}

TEST_F(ObjectTableTest, HumanPlayerIsTheCurrentPlayerAloneAndTheHumanMarkInANetworkGame) {
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  std::vector<PlayerPtr> players;
  for (const wchar_t* name : {L"Player", L"Enemy"}) {
    PlayerPtr player(new objects::Player(name));
    player->Id = manager.NewPlayerId();
    manager.AddPlayer(player);
    players.push_back(player);
  }
  caller_->SetPlayer(players[0]);
  other_->SetPlayer(players[1]);
  manager.SetCurrentPlayer(players[0]);
  SetHandle("other", *other_);
  struct Case {
    bool network;
    bool firstHuman;
    bool secondHuman;
    const char* answers;
  };
  const Case cases[] = {
      {false, false, false, "true,false"}, {false, true, true, "true,false"},
      {true, false, false, "false,false"}, {true, true, true, "true,true"}, {true, false, true, "false,true"},
  };
  for (const Case& c : cases) {
    manager.SetNetworkGame(c.network);
    players[0]->IsHumanControlled = c.firstHuman;
    players[1]->IsHumanControlled = c.secondHuman;
    EXPECT_EQ(Call(L"object.IsHumanPlayer(), object.IsHumanPlayer(other)"), c.answers) << c.network;
  }
  EXPECT_EQ(Call(L"object.GetPlayerName(), object.GetPlayerName(other), object.GetId(other)"), "Player,Enemy,2,2");
}

// What only one machine has (whether an object is drawn for its player, in its camera, selected,
// hovered, its player's own) reads on every machine as the mission's player has it: the host's in a
// network game, whose joiner plays the other side and draws, selects and looks otherwise; and the
// object's state check, which the scripts' answers follow, is the same on both. Alone, the mission's
// player is this machine's: the answers are this machine's own.
TEST_F(ObjectTableTest, WhatOnlyOneMachineHasReadsAsTheMissionsPlayerHasIt) {
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  std::vector<PlayerPtr> players;
  for (const auto& [name, alliance] : {std::pair<const wchar_t*, int>{L"Player", 1}, {L"Enemy", 2}}) {
    PlayerPtr player(new objects::Player(name));
    player->Id = manager.NewPlayerId();
    player->AllianceId = alliance;
    manager.AddPlayer(player);
    players.push_back(player);
  }
  caller_->SetPlayer(players[0]);
  other_->SetPlayer(players[1]);
  SetHandle("other", *other_);
  const std::wstring reads =
      L"object.IsVisible(), object.IsVisible(other), object.IsVisibleByCamera(), object.IsVisibleByCamera(other),"
      L" object.IsFlag(object.FlagVisible), object.IsFlag(0x4000), object.IsFlag(0x20000), object.IsFlag(0x8000),"
      L" object.IsFlag(0x8000, other), object.IsHumanPlayer(), object.IsHumanPlayer(other)";
  // The host's player is the mission's; each machine draws, selects and looks as its own player does.
  struct Machine {
    const char* what;
    int local;
    bool selects;   // the caller selected and hovered, the other in the camera
    bool drawsOwn;  // this machine draws the caller (its own side)
  };
  const Machine machines[] = {{"the host", 0, false, true}, {"the joiner", 1, true, false}};
  std::vector<std::string> answers;
  std::vector<std::uint64_t> checks;
  for (const Machine& machine : machines) {
    SCOPED_TRACE(machine.what);
    manager.SetCurrentPlayer(players[0]);
    manager.SetLocalPlayer(players[static_cast<std::size_t>(machine.local)]);
    for (const GameObjectPtr& object : {caller_, other_}) {
      object->SetFlags(objects::flags::Selected | objects::flags::Hovered, false);
      object->UpdatePlayerRelation();
    }
    if (machine.selects) {
      caller_->Select();
      caller_->SetFlags(objects::flags::Hovered);
      other_->EnterCameraView();
    }
    EXPECT_EQ(caller_->HasFlags(objects::flags::Visible), machine.drawsOwn);
    EXPECT_EQ(other_->HasFlags(objects::flags::Visible), !machine.drawsOwn);
    answers.push_back(Call(reads));
    objects::StateWriter check;
    caller_->WriteStateCheck(check);
    other_->WriteStateCheck(check);
    checks.push_back(check.Digest());
    if (machine.selects) other_->LeaveCameraView();
  }
  // The caller the mission's player's own, drawn and controlled; the other its enemy's, hidden.
  EXPECT_EQ(answers[0], "true,false,true,false,true,false,false,true,false,true,false");
  EXPECT_EQ(answers[1], answers[0]);
  EXPECT_EQ(checks[1], checks[0]);

  // On the joiner, whose own the other is, the mission's player's side sees it: it is drawn for that
  // player for 30 ticks (as the host draws it), and for the joiner's own as it always is.
  other_->MarkSeen(players[0], false, true);
  EXPECT_EQ(Call(L"object.IsVisible(other), object.IsVisibleByCamera(other)"), "true,true");
  for (int tick = 1; tick <= 30; ++tick) other_->Live(tick);
  EXPECT_EQ(Call(L"object.IsVisible(other)"), "false");
  EXPECT_TRUE(other_->HasFlags(objects::flags::Visible));
  // A script's own marks read back as it set them, on every machine.
  Call(L"object.SetFlag(object.FlagVisible, other)");
  EXPECT_EQ(Call(L"object.IsVisible(other), object.IsFlag(object.FlagVisible, other)"), "true,true");
  EXPECT_TRUE(other_->HasFlags(objects::flags::Visible));
}

TEST_F(ObjectTableTest, DieWorksOnceAndLeavesDyingObjectsAlone) {
  LogCapture log;
  scripts::EventTable::Instance().Set(L"log.object.Die", nullptr);
  // Another object's script holds the caller's handle, to call Die on it once it is dying.
  const GameObjectPtr witness = sim_.Place(L"caller.dsc", math::vec3(5.0f, 2.0f, 3.0f), 0.5f, RoundingScript);
  scripts::PushObjectHandle(witness->GetScriptState(), caller_.get());
  witness->GetScriptState().SetGlobal("victim");
  // The caller dies by its own script: its state, out of the game with it, goes once the call returns.
  Call(L"object.Die()");
  EXPECT_TRUE(caller_->IsDyingOrDead());
  EXPECT_FALSE(caller_->GetScriptState().IsOpen());
  EXPECT_EQ(Results(*witness, L"object.Die(victim)"), "");
  // A script that goes on after killing its own object still runs to its end.
  const GameObjectPtr rash = sim_.Place(L"caller.dsc", math::vec3(7.0f, 2.0f, 3.0f), 0.5f, RoundingScript);
  rash->DoScript(L"object.Die() rashHealth = object.GetHealth() rashId = object.GetId()", L"=test");
  EXPECT_TRUE(rash->IsDyingOrDead());
  int deaths = 0;
  for (const std::string& line : log.Lines()) deaths += line == "ObjectDie: 1,\"Caller\"" ? 1 : 0;
  EXPECT_EQ(deaths, 1);
}

// ---- The generator ------------------------------------------------------------------------------

TEST_F(ObjectTableTest, RandomFunctionsDrawOnceFromTheObjectsGenerator) {
  struct Case {
    const wchar_t* call;
    double (*expected)(int r);  // null: the call gives nothing and draws nothing
  };
  const Case cases[] = {
      {L"object.Random(10)", [](int r) { return double((float(r) * (2.0f / 32767.0f) - 1.0f) * 10.0f); }},
      {L"object.Random(0)", [](int) { return 0.0; }},
      {L"object.RandomHalf(4)", [](int r) { return double(float(r) * 4.0f * (1.0f / 32767.0f)); }},
      {L"object.RandomInt(1)", [](int) { return 1.0; }},
      {L"object.RandomInt(6)", [](int r) { return double(r % 6 + 1); }},
      {L"object.RandomInt(-3)", [](int r) { return double(r % 3 + 1); }},
      {L"object.RandomInt(2.9)", [](int r) { return double(r % 2 + 1); }},
      {L"object.RandomInt(0)", nullptr},
      {L"object.RandomInt(0.5)", nullptr},
      {L"object.Random('x')", nullptr},
      {L"object.RandomHalf()", nullptr},
  };
  for (int round = 0; round < 20; ++round) {
    for (const Case& c : cases) {
      math::RandomGenerator expected = caller_->GetRandomGenerator();
      const std::uint32_t calls = expected.GetCalls();
      const std::string result = Call(c.call);
      if (c.expected == nullptr) {
        EXPECT_EQ(result, "") << Narrow(c.call);
        EXPECT_EQ(caller_->GetRandomGenerator().GetCalls(), calls) << Narrow(c.call);
        continue;
      }
      // The script sees the single-precision result; its text carries enough digits to give it back.
      EXPECT_EQ(static_cast<float>(std::stod(result)), static_cast<float>(c.expected(expected.Next())))
          << Narrow(c.call);
      EXPECT_EQ(caller_->GetRandomGenerator().GetCalls(), calls + 1) << Narrow(c.call);
    }
  }
}

// ---- Notices and debug text -----------------------------------------------------------------------

TEST_F(ObjectTableTest, ObsoleteFunctionsShowANoticeAndDoNothingElse) {
  RecordingScreen screen;
  EXPECT_EQ(Call(L"select('#', object.PlaySound('a'))"), "0");
  Run(L"object.StopSound('a') object.DoExplosion() object.StartSmokes(1)");
  const std::vector<std::wstring> expected = {
      L"warning:object.PlaySound: OBSOLETE! Use Effect object", L"warning:object.StopSound: OBSOLETE! Use Effect object",
      L"warning:object.DoExplosion: OBSOLETE! Use Effect object", L"warning:StartSmokes: OBSOLETE!"};
  EXPECT_EQ(screen.Lines, expected);
  // A script's own ScreenWarning hears them.
  Run(L"function ScreenWarning(text) heard = text end object.PlaySound('b')");
  EXPECT_EQ(Call(L"heard"), "object.PlaySound: OBSOLETE! Use Effect object");
}

TEST_F(ObjectTableTest, DebugShowsTheObjectsDebugText) {
  RecordingScreen screen;
  caller_->SetFlags(0xFFFFFFFFu, false);
  caller_->SetFlags(0x1234u);
  Call(L"object.Debug()");
  const std::vector<std::wstring> expected = {L"error:GameObjectId : 1", L"error:PlayerId : 0",
                                              L"error:GameObjectFlags: 0x00001234"};
  // The caller is a unit: its own lines follow the object's.
  ASSERT_GE(screen.Lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::wstring>(screen.Lines.begin(), screen.Lines.begin() + 3), expected);
}

// ---- The model ------------------------------------------------------------------------------------

class ObjectModelTableTest : public ObjectTableTest {
 protected:
  void SetUp() override {
    ObjectTableTest::SetUp();
    models::Model& model = sim_.AddModel(L"parts.mdl");
    model.Locators.resize(1);
    model.Locators[0].Name = L"gun";
    model.Locators[0].Transform = math::mat4x4::Translation(math::vec3(0.0f, 1.0f, 2.0f));
    model.Groups = {{L"wheels", {0, 1}}, {L"crown", {2}}};
    model.Frames.resize(3);
    model.DamageZones.resize(1);
    model.DamageZones[0].Name = L"hull";
    model.DamageZones[0].Box = math::box(math::vec3(1.0f, 0.0f, 0.0f), math::vec3(1.0f, 1.0f, 1.0f));
    descs::BasicDescPtr desc = Simulation::NewDesc(L"Tank");
    dynamic_cast<objects::GameObjectDesc&>(*desc).ModelFile = L"parts.mdl";
    sim_.WriteDesc(L"modelled.dsc", *desc);
    plain_ = caller_;
    caller_ = sim_.Place(L"modelled.dsc", math::vec3(10.0f, 0.0f, 0.0f), 0.0f, RoundingScript);
  }

  GameObjectPtr plain_;
};

TEST_F(ObjectModelTableTest, LookupsAndPositionsInWorldSpace) {
  struct Case {
    const wchar_t* call;
    const char* withModel;
    const char* withoutModel;
  };
  const Case cases[] = {
      {L"object.GetFrameGroupId('crown')", "1", ""},
      {L"object.GetFrameGroupId('none')", "-1", ""},
      {L"object.GetFrameGroupId(5)", "", ""},
      {L"object.GetDamageZoneId('HULL')", "0", ""},
      {L"object.GetDamageZoneId()", "", ""},
      {L"object.GetLocatorId('gun')", "0", "-1"},
      {L"object.GetLocatorId(5)", "-1", "-1"},
      {L"object.GetLocatorId()", "", ""},
      {L"R(object.GetLocatorPosition(0))", "10 1 2", "nil"},
      {L"object.GetLocatorPosition(1)", "", ""},
      {L"object.GetLocatorPosition('0')", "", ""},
      {L"R(object.GetDamageZoneCenter(0))", "11 0 0", "nil"},
      {L"object.GetDamageZoneCenter(3)", "", ""},
      {L"object.GetGroupVisible(0), object.GetGroupDamage(1)", "true,0", "nil"},
      {L"object.GetGroupVisible(7), object.GetGroupDamage(7)", "false,0", "nil"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.call), c.withModel) << Narrow(c.call);
    EXPECT_EQ(Results(*plain_, c.call), c.withoutModel) << Narrow(c.call);
  }
}

TEST_F(ObjectModelTableTest, GroupsAndZonesChangeTheModelState) {
  const objects::ModelInstance& model = caller_->GetModel();
  Call(L"object.SetGroupVisible(false, 'wheels')");
  EXPECT_EQ(Call(L"object.GetGroupVisible(0), object.GetGroupVisible(1)"), "false,true");
  Call(L"object.SetGroupVisible(true)");  // too few arguments
  Call(L"object.SetGroupVisible(1, 0)");  // not a boolean
  EXPECT_FALSE(model.GetState().FrameStates[0].Visible);
  Call(L"object.SetGroupVisible(true, 0)");
  EXPECT_TRUE(model.GetState().FrameStates[1].Visible);

  Run(L"object.SetGroupDamage(0.5, 'crown') object.SetGroupDamage(0.25, 0) object.SetGroupDamage(0.9, true)");
  EXPECT_EQ(Call(L"object.GetGroupDamage(1), object.GetGroupDamage(0)"), "0.5,0.25");
  EXPECT_FLOAT_EQ(model.GetState().FrameStates[1].Damage, 0.25f);

  Call(L"object.ActivateDamageZone(0, false)");  // arguments the wrong way round
  EXPECT_EQ(model.GetState().ZoneActive[0], 1);
  Call(L"object.ActivateDamageZone(false, 0)");
  EXPECT_EQ(model.GetState().ZoneActive[0], 0);
  // The model's changes leave the object's changed mark alone.
  caller_->SetFlags(objects::flags::Changed, false);
  Run(L"object.SetGroupVisible(false, 1) object.ActivateDamageZone(true, 0)");
  EXPECT_FALSE(caller_->HasFlags(objects::flags::Changed));
}

}  // namespace
