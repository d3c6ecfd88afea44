/*
 * Runs the goals of a mission and the Lua class through which scripts see them. Loading a record,
 * or a direct call of SetupScript, builds a private script state with the goal as a global;
 * Initialize then draws the first run time and notes which hooks the script has, and Tick uses
 * both. The script changes State through the bound functions, and Tick reads it to decide whether
 * "Main" still runs. OnGetPosition's answer is kept in Position and HasPosition, so GetPosition
 * needs no script call. Shutdown closes the state and lets go of the player.
 */
#include "GameComponents/ObjectManager/MissionObjective.h"

#include <cmath>

#include <boost/serialization/split_member.hpp>

#include "Foundation/common/Format.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/managers/TimeManager.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "GameComponents/ObjectManager/ScriptCalls.h"
#include "Scripts/GlobalFunctions.h"
#include "Scripts/LuaBind.h"
#include "Scripts/ScriptGlobals.h"

namespace scripts {

namespace {

const wchar_t* const ClassName = L"MissionObjective";

// Argument 1 is the object itself. The counted pointer returned keeps the objective alive until
// the bound function is done with it.
MissionObjectivePtr Self(LuaState& state) { return CheckObject<MissionObjective>(state, 1, ClassName); }

// Takes whole numbers from 0 to 3 only: 2 passes, 1.5 fails the floor test, 4 the range, and a NaN
// equals nothing. Both setters ask this before they convert, so the conversion loses nothing.
bool IsState(LuaState& state, int index) {
  if (!state.IsNumber(index)) return false;
  const double value = state.ToNumber(index);
  return value == std::floor(value) && value >= MissionObjective::Active && value <= MissionObjective::Failed;
}

int PushPlayer(LuaState& state, const MissionObjective& objective) {
  if (!objective.Player) return state.PushNil();
  return objective.Player->PushToScript(state);
}

// ---- The script class "MissionObjective" ----------------------------------------------------------

int LuaGetValue(LuaState& state) {
  const MissionObjectivePtr objective = Self(state);
  // A key that is no string becomes the empty one, matches none of the names and ends in no
  // result.
  const std::wstring key = state.IsString(2) ? state.ToString(2) : std::wstring();
  if (key == L"Name") return state.PushString(objective->Name);
  if (key == L"Id") return state.PushInteger(objective->Id);
  if (key == L"State") return state.PushInteger(objective->State);
  if (key == L"Type") return state.PushInteger(objective->Type);
  if (key == L"Player") return PushPlayer(state, *objective);
  return 0;
}

int LuaSetValue(LuaState& state) {
  const MissionObjectivePtr objective = Self(state);
  const std::wstring key = state.IsString(2) ? state.ToString(2) : std::wstring();
  // The identity of an objective is fixed for scripts; of the fields readable here, only State can
  // be assigned.
  if (key == L"Name" || key == L"Id" || key == L"Type" || key == L"Player") RaiseWriteProtected(state, 2);
  if (key == L"State") {
    // The store below relies on Error not returning; otherwise a value outside the four states
    // would reach State.
    if (!IsState(state, 3)) state.Error("Incorrect parameter");
    objective->State = state.ToInteger(3);
    // False tells that the assignment was handled here, true that the key is none of the
    // objective's own.
    return state.PushBoolean(false);
  }
  return state.PushBoolean(true);
}

// The next value of the objective's generator, after checking the range argument.
int NextValue(LuaState& state, MissionObjective& objective) {
  // The check comes before the draw, so a call with a bad range leaves the generator where it was.
  if (!state.IsNumber(2)) state.Error("Incorrect range");
  return objective.Random.Next();
}

int LuaRandom(LuaState& state) {
  const MissionObjectivePtr objective = Self(state);
  const float g = static_cast<float>(NextValue(state, *objective));
  const float r = static_cast<float>(state.ToNumber(2));
  // The factor is 2/32767: a draw of 0 gives -r and one of 32767 gives r. With r = 10, a draw of
  // 16384 lands just above 0.
  return state.PushNumber((g * 6.1037019e-05f - 1.0f) * r);
}

int LuaRandomHalf(LuaState& state) {
  const MissionObjectivePtr objective = Self(state);
  const float g = static_cast<float>(NextValue(state, *objective));
  const float r = static_cast<float>(state.ToNumber(2));
  // Here the factor is 1/32767, so draws from 0 to 32767 spread from 0 to r, without the negative
  // half.
  return state.PushNumber(g * r * 3.0518509e-05f);
}

int LuaRandomInt(LuaState& state) {
  const MissionObjectivePtr objective = Self(state);
  // Tests the range itself instead of using NextValue, because a range of 0 must return before
  // anything is drawn.
  if (!state.IsNumber(2)) state.Error("Incorrect range");
  const std::int32_t n = state.ToInteger(2);
  // No value lies in an empty range: nothing is drawn and nothing returned.
  if (n == 0) return 0;
  // The remainder lies below n: a draw of 17 with n = 5 gives 2. It takes its sign from the draw,
  // not from n.
  return state.PushInteger(objective->Random.Next() % n);
}

int LuaGetType(LuaState& state) { return state.PushInteger(Self(state)->Type); }
int LuaGetState(LuaState& state) { return state.PushInteger(Self(state)->State); }
int LuaGetId(LuaState& state) { return state.PushInteger(Self(state)->Id); }
int LuaGetName(LuaState& state) { return state.PushString(Self(state)->Name); }
int LuaGetPlayer(LuaState& state) { return PushPlayer(state, *Self(state)); }

int LuaGetPlayerId(LuaState& state) {
  const MissionObjectivePtr objective = Self(state);
  // NewPlayerId counts from 1, so 0 is no number it hands out.
  return state.PushInteger(objective->Player ? objective->Player->Id : 0);
}

int LuaSetState(LuaState& state) {
  const MissionObjectivePtr objective = Self(state);
  // The new state is argument 2 here, while an assignment to the field has the key there and the
  // value third.
  if (!IsState(state, 2)) state.Error("Incorrect argument");
  objective->State = state.ToInteger(2);
  return 0;
}

// What sets the objective's state or draws from its generator is marked: every call is in every tick's
// check.
void FillStatic(LuaState& state) {
  state.SetFunctionField("__GetValue", &LuaGetValue);
  state.SetFunctionField("__SetValue", &LuaSetValue, Effect::Changes);
  state.SetFunctionField("Random", &LuaRandom, Effect::Changes);
  state.SetFunctionField("RandomHalf", &LuaRandomHalf, Effect::Changes);
  state.SetFunctionField("RandomInt", &LuaRandomInt, Effect::Changes);
  state.SetFunctionField("GetType", &LuaGetType);
  state.SetFunctionField("GetState", &LuaGetState);
  state.SetFunctionField("SetState", &LuaSetState, Effect::Changes);
  state.SetFunctionField("GetPlayer", &LuaGetPlayer);
  state.SetFunctionField("GetPlayerId", &LuaGetPlayerId);
  state.SetFunctionField("GetId", &LuaGetId);
  state.SetFunctionField("GetName", &LuaGetName);
  const std::pair<const char*, std::int32_t> constants[] = {
      {"Null", 0}, {"Active", MissionObjective::Active}, {"Disabled", MissionObjective::Disabled},
      {"Completed", MissionObjective::Completed}, {"Failed", MissionObjective::Failed}};
  for (const auto& [name, value] : constants) {
    // The class table lies on top when this runs; the pushed value moves it to -2, where SetField
    // looks for it.
    state.PushInteger(value);
    state.SetField(-2, name);
  }
}

}  // namespace

MissionObjective::MissionObjective() : Player(managers::ObjectManager::Instance().GetNullPlayer()) {}

MissionObjective::~MissionObjective() = default;

void MissionObjective::SetupScript() {
  // The old state goes first, even when Script is empty, so a second set-up never leaves an
  // earlier script running.
  ScriptState.Close();
  if (Script.empty()) return;
  const std::wstring chunk = (common::format(L"MissionObjective(%s)") % Name).str();
  try {
    ScriptState.Create();
    RegisterGlobalFunctions(ScriptState);
    // The global must exist before the chunk runs, since code at its top level may already use
    // "objective".
    PushToScript(ScriptState);
    ScriptState.SetGlobal("objective");
    ScriptState.DoString(Script, chunk);
    // Drops whatever the chunk left on the stack, so later calls start from an empty one.
    ScriptState.SetTop(0);
  } catch (...) {
    LogScriptSetupFailure(chunk);
    ScriptState.Close();
  }
}

void MissionObjective::Initialize() {
  // The phase lies in 0 to Timeout - 1; the test also keeps a Timeout of 0 from being a divisor.
  NextRun = Timeout >= 1 ? Random.Next() % Timeout : 0;
  HasPosition = false;
  if (!ScriptState.IsOpen()) return;
  CallGlobalFunction(ScriptState, "Initialize");
  // Hooks are looked up after the script's "Initialize", so functions it defines there count too.
  // A "Main" first defined later is not noticed.
  Hooks = 0;
  if (HasGlobalFunction(ScriptState, "Main")) Hooks |= HookMain;
  if (HasGlobalFunction(ScriptState, "OnGetPosition")) Hooks |= HookGetPosition;
  UpdatePosition();
}

void MissionObjective::Tick(std::int32_t tick) {
  if (tick >= NextRun) {
    // The schedule moves on even while the objective is not active, so it keeps its phase. With
    // Timeout 30 and a first run at 7 the next are 37 and 67; with Timeout 0 NextRun stays put and
    // every tick qualifies.
    NextRun += Timeout;
    if (State == Active && ScriptState.IsOpen() && (Hooks & HookMain)) CallGlobalFunction(ScriptState, "Main");
  }
  UpdatePosition();
}

void MissionObjective::UpdatePosition() {
  // Cleared first, so a missing hook, a failed call or an answer that is no position leaves none,
  // not the one before.
  HasPosition = false;
  if (!ScriptState.IsOpen() || !(Hooks & HookGetPosition)) return;
  const int top = ScriptState.GetTop();
  GetGlobalGuarded(ScriptState, "OnGetPosition");
  // The type is tested again because the script may have put something else into this global since
  // the hooks were noted.
  if (ScriptState.IsFunction(-1) && ScriptState.Call(0, 1, "OnGetPosition")) {
    HasPosition = ReadPosition(ScriptState, -1, Position) != 0;
  }
  // Restores the stack height on every outcome, so calls made each tick do not pile up values.
  ScriptState.SetTop(top);
}

bool MissionObjective::GetPosition(math::vec3& position) const {
  if (HasPosition) position = Position;
  return HasPosition;
}

void MissionObjective::Shutdown() {
  ScriptState.Close();
  HasPosition = false;
  State = Disabled;
  Player = managers::ObjectManager::Instance().GetNullPlayer();
}

void MissionObjective::SetPlayer(const objects::PlayerPtr& player) { Player = player; }

int MissionObjective::PushToScript(LuaState& state) {
  // The count lives in the object, so a pointer made from "this" shares ownership with the others.
  return PushObjectTable(state, MissionObjectivePtr(this), ClassName, &FillStatic);
}

// ---- Archive ----------------------------------------------------------------------------------------

template <class Archive>
void MissionObjective::save(Archive& ar, unsigned /*version*/) const {
  using boost::serialization::make_nvp;
  // The order here must match load. Player, NextRun and the generator are not written: the owner
  // sets the player again, and Initialize draws the run time anew.
  ar << make_nvp("Type", Type);
  ar << make_nvp("State", State);
  ar << make_nvp("Id", Id);
  ar << make_nvp("Name", Name);
  ar << make_nvp("Text", Text);
  ar << make_nvp("Script", Script);
  const float seconds = static_cast<float>(Timeout) * managers::TimeManager::SecondsPerTick;
  ar << make_nvp("Timeout", seconds);
  ar << make_nvp("IconId", IconId);
  ar << make_nvp("BriefText", BriefText);
}

template <class Archive>
void MissionObjective::load(Archive& ar, unsigned version) {
  using boost::serialization::make_nvp;
  common::CheckClassVersion(version, 3, "scripts::MissionObjective");
  ar >> make_nvp("Type", Type);
  ar >> make_nvp("State", State);
  ar >> make_nvp("Id", Id);
  ar >> make_nvp("Name", Name);
  // A record of version 0 ends after "Name"; text, script and timeout then keep what the object
  // held.
  if (version >= 1) {
    ar >> make_nvp("Text", Text);
    ar >> make_nvp("Script", Script);
    float seconds = 0.0f;
    ar >> make_nvp("Timeout", seconds);
    // The bound of 2.0e9 lies below the largest int32, 2147483647, so the cast back to ticks
    // cannot overflow.
    const float ticks = seconds * managers::TimeManager::TicksPerSecond;
    // A timeout no mission uses (negative, past the tick counter, not a number) runs every tick.
    Timeout = ticks >= 0.0f && ticks < 2.0e9f ? static_cast<std::int32_t>(ticks) : 0;
  }
  IconId = 0;
  if (version >= 2) ar >> make_nvp("IconId", IconId);
  if (version >= 3) ar >> make_nvp("BriefText", BriefText);
  // Comes last because the set-up needs both Script and Name, the latter for the chunk's name.
  SetupScript();
}

template <class Archive>
void MissionObjective::serialize(Archive& ar, unsigned version) {
  boost::serialization::split_member(ar, *this, version);
}

}  // namespace scripts

// The archive templates are defined in this source, so each archive type used elsewhere needs its
// line below to link.
#define OBJECTIVES_INSTANTIATE(Archive) template void scripts::MissionObjective::serialize(Archive&, unsigned);

OBJECTIVES_INSTANTIATE(boost::archive::xml_woarchive)
OBJECTIVES_INSTANTIATE(common::xml_wiarchive)
OBJECTIVES_INSTANTIATE(boost::archive::binary_oarchive)
OBJECTIVES_INSTANTIATE(common::binary_iarchive)
