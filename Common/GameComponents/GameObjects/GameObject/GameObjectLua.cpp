// The script table "object": what an object's script uses to ask about and act on its own object and,
// for most queries, on another one. RegisterScriptFunctions binds every function to the object in the
// object's own state.
//
// [obj] below is an optional object at argument 1 (a handle, an id of 1 or more, or a name); when it
// is absent or names no object, the calling object answers. Functions that need the model give nothing
// when the object has none; a missing or mistyped argument gives nothing.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Scripts/GlobalFunctions.h"
#include "Scripts/LazyFields.h"
#include "Scripts/LuaBind.h"
#include "Scripts/LuaText.h"

namespace objects {

namespace {

using scripts::LuaState;
using Function = int (*)(GameObject& self, LuaState& state);

// ---- Arguments ------------------------------------------------------------------------------------

// The object named at the index, else the calling object. The bindings' directory holds game objects
// only.
GameObject& ObjectArgument(GameObject& self, LuaState& state, int index = 1) {
  if (state.GetTop() < index) return self;
  return *static_cast<GameObject*>(scripts::GetObject(state, index, &self));
}

// A flag mask: any number, taken modulo 2^32 (so -1 is every bit), NaN and infinities as no bit.
std::uint32_t FlagMask(double value) {
  if (!std::isfinite(value)) return 0;
  const double word = std::fmod(std::trunc(value), 4294967296.0);
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(word));
}

math::vec3 ToWorld(const GameObject& object, const math::vec3& point) {
  return math::Transform(point, object.CurrentState().Matrix);
}

math::vec3 WorldPosition(const GameObject& object) { return object.CurrentState().Matrix.GetTranslation(); }

// The frame group an argument names: an index, or a name looked up in the model; -1 for anything else.
int FrameGroupArgument(const GameObject& self, LuaState& state, int index) {
  if (state.IsNumber(index)) return state.ToInteger(index);
  if (state.IsString(index)) return self.GetModel().GetFrameGroupId(state.ToString(index));
  return -1;
}

// Whether the object's model has the frame group: the model fails on any other index, a script call
// with one changes nothing.
bool IsFrameGroup(const GameObject& self, int group) {
  const models::ModelPtr& model = self.GetModel().GetModel();
  return model && group >= 0 && static_cast<std::size_t>(group) < model->Groups.size();
}

// ---- Queries of an object ([obj]) -------------------------------------------------------------------

int Debug(GameObject& self, LuaState&) {
  self.GetDebugText();
  return 0;
}

int IsHumanPlayer(GameObject& self, LuaState& state) {
  const GameObject& object = ObjectArgument(self, state);
  const PlayerPtr owner = object.GetOwnerPlayer();
  const managers::ObjectManager& manager = managers::ObjectManager::Instance();
  // The current player is this machine's: in a network game the answer would differ between peers
  // and split the simulation. The human-controlled mark is the same on every machine; alone, the
  // mission's player is this machine's.
  if (manager.IsNetworkGame()) return state.PushBoolean(owner->IsHumanControlled);
  return state.PushBoolean(owner == manager.GetMissionPlayer());
}

int IsHumanControlled(GameObject& self, LuaState& state) {
  return state.PushBoolean(ObjectArgument(self, state).GetOwnerPlayer()->IsHumanControlled);
}

// Scripts read the flags as every machine has them (GameObject::GetSharedFlags): whether an object is
// drawn, in the camera, selected or hovered differs from machine to machine and between a game and
// its playback, and a script that read this machine's answer would play another game than the others.
template <std::uint32_t Bit>
int IsFlagSet(GameObject& self, LuaState& state) {
  return state.PushBoolean((ObjectArgument(self, state).GetSharedFlags() & Bit) != 0);
}

int IsFlag(GameObject& self, LuaState& state) {
  if (!state.IsNumber(1)) return 0;
  const std::uint32_t mask = FlagMask(state.ToNumber(1));
  return state.PushBoolean((ObjectArgument(self, state, 2).GetSharedFlags() & mask) != 0);
}

// The object whose flags SetFlag and ClearFlag change: a handle, or an id of 1 or more, or a name, taken
// as the lookup answers (no object when it finds none); any other argument, or none, the caller.
GameObject* FlagTarget(GameObject& self, LuaState& state) {
  auto* object = static_cast<GameObject*>(scripts::GetObjectRaw(state, 2, &self));
  // The shared null object stands for every object that is not there: it must never change.
  return object->GetObjectId() != 0 ? object : nullptr;
}

template <bool On>
int ChangeFlag(GameObject& self, LuaState& state) {
  if (!state.IsNumber(1)) return 0;
  const std::uint32_t mask = FlagMask(state.ToNumber(1));
  if (GameObject* object = FlagTarget(self, state)) object->SetFlags(mask, On);
  return 0;
}

int EnableLogs(GameObject& self, LuaState& state) {
  self.SetFlags(flags::Logged, state.GetTop() == 0 || state.ToBoolean(1));
  return 0;
}

int GetId(GameObject& self, LuaState& state) {
  const GameObject& object = ObjectArgument(self, state);
  state.PushInteger(object.GetId());
  return 1 + state.PushInteger(object.GetOwnerId());
}

int GetObjectId(GameObject& self, LuaState& state) { return state.PushInteger(ObjectArgument(self, state).GetId()); }

int GetObjectName(GameObject& self, LuaState& state) { return state.PushString(ObjectArgument(self, state).Name); }

int GetObjectClass(GameObject& self, LuaState& state) {
  return state.PushString(ObjectArgument(self, state).GetObjectTypeName());
}

int GetTargetType(GameObject& self, LuaState& state) {
  const GameObjectDescPtr& desc = ObjectArgument(self, state).GetDesc();
  return desc ? state.PushInteger(desc->TargetType) : 0;
}

int GetTargetCost(GameObject& self, LuaState& state) {
  return state.PushInteger(ObjectArgument(self, state).GetTargetCost());
}

int GetModelName(GameObject& self, LuaState& state) {
  const GameObjectDescPtr& desc = ObjectArgument(self, state).GetDesc();
  return desc ? state.PushString(desc->ModelFile) : 0;
}

int GetPlayerId(GameObject& self, LuaState& state) { return state.PushInteger(ObjectArgument(self, state).GetOwnerId()); }

int GetPlayerName(GameObject& self, LuaState& state) {
  return state.PushString(ObjectArgument(self, state).GetOwnerPlayer()->Name);
}

int GetDescName(GameObject& self, LuaState& state) { return state.PushString(ObjectArgument(self, state).DescName); }

int GetDesc(GameObject& self, LuaState& state) {
  const GameObject& object = ObjectArgument(self, state);
  return object.GetDesc() ? object.GetDesc()->ToLua(state, object.DescName) : 0;
}

int GetPosition(GameObject& self, LuaState& state) {
  return scripts::PushPosition(state, WorldPosition(ObjectArgument(self, state)));
}

int GetPositionX(GameObject& self, LuaState& state) { return state.PushNumber(WorldPosition(self).x); }
int GetPositionY(GameObject& self, LuaState& state) { return state.PushNumber(WorldPosition(self).y); }
int GetPositionZ(GameObject& self, LuaState& state) { return state.PushNumber(WorldPosition(self).z); }

int GetAngle(GameObject& self, LuaState& state) { return state.PushNumber(ObjectArgument(self, state).CurrentState().Yaw); }

// ---- The model ------------------------------------------------------------------------------------

int GetFrameGroupId(GameObject& self, LuaState& state) {
  if (!self.GetModel().IsValid() || !state.IsString(1)) return 0;
  return state.PushInteger(self.GetModel().GetFrameGroupId(state.ToString(1)));
}

int GetDamageZoneId(GameObject& self, LuaState& state) {
  if (!self.GetModel().IsValid() || !state.IsString(1)) return 0;
  return state.PushInteger(self.GetModel().GetDamageZoneId(state.ToString(1)));
}

int GetLocatorId(GameObject& self, LuaState& state) {
  if (state.GetTop() == 0) return 0;
  if (!self.GetModel().IsValid() || !state.IsString(1)) return state.PushInteger(-1);
  return state.PushInteger(self.GetModel().GetLocatorId(state.ToString(1)));
}

int GetLocatorPosition(GameObject& self, LuaState& state) {
  const ModelInstance& model = self.GetModel();
  if (!model.IsValid() || !state.IsNumber(1)) return 0;
  const int locator = state.ToInteger(1);
  if (!model.IsValidLocator(locator)) return 0;
  math::vec3 position;
  model.GetLocatorPosition(position, locator);
  return scripts::PushPosition(state, ToWorld(self, position));
}

int ActivateDamageZone(GameObject& self, LuaState& state) {
  if (!self.GetModel().IsValid() || !state.IsBoolean(1) || !state.IsNumber(2)) return 0;
  self.GetModel().ActivateDamageZone(state.ToInteger(2), state.ToBoolean(1));
  return 0;
}

int GetDamageZoneCenter(GameObject& self, LuaState& state) {
  if (!state.IsNumber(1)) return 0;
  math::vec3 centre;
  if (!self.GetDamageZoneCenter(state.ToInteger(1), centre)) return 0;
  return scripts::PushPosition(state, ToWorld(self, centre));
}

int SetGroupDamage(GameObject& self, LuaState& state) {
  if (!self.GetModel().IsValid() || !state.IsNumber(1)) return 0;
  const int group = FrameGroupArgument(self, state, 2);
  if (IsFrameGroup(self, group)) self.GetModel().SetGroupDamage(group, static_cast<float>(state.ToNumber(1)));
  return 0;
}

int GetGroupDamage(GameObject& self, LuaState& state) {
  if (!self.GetModel().IsValid() || !state.IsNumber(1)) return 0;
  const int group = state.ToInteger(1);
  return state.PushNumber(IsFrameGroup(self, group) ? self.GetModel().GetGroupDamage(group) : 0.0f);
}

int SetGroupVisible(GameObject& self, LuaState& state) {
  if (!self.GetModel().IsValid() || state.GetTop() < 2 || !state.IsBoolean(1)) return 0;
  const int group = FrameGroupArgument(self, state, 2);
  if (IsFrameGroup(self, group)) self.GetModel().SetGroupVisible(group, state.ToBoolean(1));
  return 0;
}

int GetGroupVisible(GameObject& self, LuaState& state) {
  if (!self.GetModel().IsValid() || !state.IsNumber(1)) return 0;
  const int group = state.ToInteger(1);
  return state.PushBoolean(IsFrameGroup(self, group) && self.GetModel().GetGroupVisible(group));
}

// ---- Life and counters ------------------------------------------------------------------------------

int Die(GameObject& self, LuaState&) {
  if (!self.IsDyingOrDead()) self.Die();
  return 0;
}

int GetHealth(GameObject& self, LuaState& state) { return state.PushNumber(self.GetHealth()); }

int SetHealth(GameObject& self, LuaState& state) {
  if (state.IsNumber(1)) self.SetHealth(static_cast<float>(state.ToNumber(1)));
  return 0;
}

int GetFuel(GameObject& self, LuaState& state) { return state.PushNumber(self.GetFuel()); }
int GetAmmo(GameObject& self, LuaState& state) { return state.PushInteger(self.GetAmmo()); }

int AirfieldFree(GameObject&, LuaState& state) { return state.PushBoolean(true); }

// ---- The object's generator: one draw per call that has its number ---------------------------------

int Random(GameObject& self, LuaState& state) {
  if (!state.IsNumber(1)) return 0;
  return state.PushNumber(self.RandomSymmetric(static_cast<float>(state.ToNumber(1))));
}

int RandomHalf(GameObject& self, LuaState& state) {
  if (!state.IsNumber(1)) return 0;
  return state.PushNumber(self.Random(static_cast<float>(state.ToNumber(1))));
}

int RandomInt(GameObject& self, LuaState& state) {
  if (!state.IsNumber(1)) return 0;
  // 1 to |n|; for 0 there is no such number.
  const std::int64_t n = std::llabs(static_cast<std::int64_t>(state.ToInteger(1)));
  if (n == 0) return 0;
  return state.PushInteger(static_cast<std::int32_t>(self.GetRandomGenerator().Next() % n + 1));
}

// ---- Obsolete functions: a notice instead ---------------------------------------------------------

template <const wchar_t* Notice>
int Obsolete(GameObject&, LuaState& state) {
  scripts::ScriptWarning(state, Notice);
  return 0;
}

constexpr wchar_t StartSmokesNotice[] = L"StartSmokes: OBSOLETE!";
constexpr wchar_t DoExplosionNotice[] = L"object.DoExplosion: OBSOLETE! Use Effect object";
constexpr wchar_t PlaySoundNotice[] = L"object.PlaySound: OBSOLETE! Use Effect object";
constexpr wchar_t StopSoundNotice[] = L"object.StopSound: OBSOLETE! Use Effect object";

// ---- The table ------------------------------------------------------------------------------------

// The method closures carry the object; each call finds its arguments in the object's own state.
template <Function F>
int Method(void* object, LuaState& state) {
  auto& self = *static_cast<GameObject*>(object);
  return F(self, state);
}

struct MethodEntry {
  const wchar_t* name;
  scripts::ObjectMethod method;
  // What the object's state, its place, owner, orders and generator, the objects' check reads as it
  // stands; what a method changes beyond that is marked (scripts::Effect::Changes), and every call of
  // one is in every tick's check.
  scripts::Effect effect = scripts::Effect::Reads;
};

// In the table's row order.
const MethodEntry Methods[] = {
    {L"Debug", &Method<&Debug>},
    {L"IsHumanPlayer", &Method<&IsHumanPlayer>},
    {L"IsHumanControlled", &Method<&IsHumanControlled>},
    {L"IsSoldier", &Method<&IsFlagSet<flags::Soldier>>},
    {L"IsArial", &Method<&IsFlagSet<flags::Aerial>>},
    {L"IsWater", &Method<&IsFlagSet<flags::Water>>},
    {L"IsVisible", &Method<&IsFlagSet<flags::Visible>>},
    {L"IsVisibleByCamera", &Method<&IsFlagSet<flags::VisibleByCamera>>},
    {L"IsFlag", &Method<&IsFlag>},
    {L"SetFlag", &Method<&ChangeFlag<true>>, scripts::Effect::Changes},
    {L"ClearFlag", &Method<&ChangeFlag<false>>, scripts::Effect::Changes},
    {L"EnableLogs", &Method<&EnableLogs>, scripts::Effect::Changes},
    {L"GetId", &Method<&GetId>},
    {L"GetObjectId", &Method<&GetObjectId>},
    {L"GetObjectName", &Method<&GetObjectName>},
    {L"GetObjectClass", &Method<&GetObjectClass>},
    {L"GetTargetType", &Method<&GetTargetType>},
    {L"GetTargetCost", &Method<&GetTargetCost>},
    {L"GetModelName", &Method<&GetModelName>},
    {L"GetPlayerId", &Method<&GetPlayerId>},
    {L"GetPlayerName", &Method<&GetPlayerName>},
    {L"GetDescName", &Method<&GetDescName>},
    {L"GetDesc", &Method<&GetDesc>},
    {L"GetPosition", &Method<&GetPosition>},
    {L"GetPositionX", &Method<&GetPositionX>},
    {L"GetPositionY", &Method<&GetPositionY>},
    {L"GetPositionZ", &Method<&GetPositionZ>},
    {L"GetAngle", &Method<&GetAngle>},
    {L"GetFrameGroupId", &Method<&GetFrameGroupId>},
    {L"GetDamageZoneId", &Method<&GetDamageZoneId>},
    {L"GetLocatorId", &Method<&GetLocatorId>},
    {L"GetLocatorPosition", &Method<&GetLocatorPosition>},
    {L"Die", &Method<&Die>, scripts::Effect::Changes},
    {L"GetHealth", &Method<&GetHealth>},
    {L"SetHealth", &Method<&SetHealth>, scripts::Effect::Changes},
    {L"GetFuel", &Method<&GetFuel>},
    {L"GetAmmo", &Method<&GetAmmo>},
    {L"ActivateDamageZone", &Method<&ActivateDamageZone>, scripts::Effect::Changes},
    {L"GetDamageZoneCenter", &Method<&GetDamageZoneCenter>},
    {L"SetGroupDamage", &Method<&SetGroupDamage>, scripts::Effect::Changes},
    {L"GetGroupDamage", &Method<&GetGroupDamage>},
    {L"SetGroupVisible", &Method<&SetGroupVisible>, scripts::Effect::Changes},
    {L"GetGroupVisible", &Method<&GetGroupVisible>},
    {L"AirfieldFree", &Method<&AirfieldFree>},
    {L"Random", &Method<&Random>},
    {L"RandomHalf", &Method<&RandomHalf>},
    {L"RandomInt", &Method<&RandomInt>},
    {L"StartSmokes", &Method<&Obsolete<StartSmokesNotice>>},
    {L"DoExplosion", &Method<&Obsolete<DoExplosionNotice>>},
    {L"PlaySound", &Method<&Obsolete<PlaySoundNotice>>},
    {L"StopSound", &Method<&Obsolete<StopSoundNotice>>},
};

struct Constant {
  const char* name;
  std::uint32_t value;
};

// The object flag bits scripts name, in the table's order.
constexpr Constant FlagConstants[] = {
    {"FlagSoldier", flags::Soldier},
    {"FlagAerial", flags::Aerial},
    {"FlagWater", flags::Water},
    {"FlagTrain", flags::Train},
    {"FlagVisible", flags::Visible},
    {"FlagVisibleByCamera", flags::VisibleByCamera},
    {"FlagLogged", flags::Logged},
    {"FlagCargo", flags::Cargo},
    {"FlagStrategic", flags::Strategic},
};

// The descriptor as the script's object.desc, made when first read.
void MakeDescField(scripts::LuaState& state, int, void* context) {
  const auto& object = *static_cast<const GameObject*>(context);
  const int top = state.GetTop();
  if (!object.GetDesc() || object.GetDesc()->ToLua(state, object.DescName) != 1) {
    state.SetTop(top);
    state.PushNil();
  }
}

// The table "object": the methods, the flag constants, the descriptor; each made on first use.
const scripts::LazyFieldSet& ObjectFields() {
  static const scripts::LazyFieldSet set = [] {
    std::vector<scripts::LazyField> fields;
    for (const MethodEntry& entry : Methods) {
      const std::string name = scripts::NarrowText(entry.name);
      fields.push_back({name, scripts::MethodField{entry.method, "object." + name, entry.effect}});
    }
    for (const Constant& constant : FlagConstants) {
      fields.push_back({constant.name, scripts::NumberField{static_cast<double>(constant.value)}});
    }
    fields.push_back({"desc", scripts::CustomField{&MakeDescField}});
    return scripts::LazyFieldSet(std::move(fields));
  }();
  return set;
}

}  // namespace

void GameObject::RegisterScriptFunctions() {
  scripts::LuaState& state = scriptState_;
  scripts::RegisterGlobalFunctions(state);
  scripts::PushLazyTable(state.GetState(), ObjectFields(), this);
  state.SetGlobal("object");
}

}  // namespace objects
